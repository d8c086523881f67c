/*
 * Keeps its own copies of names in the order added; a null name becomes an empty one, an index
 * past the end gives null.
 */
#include "KOVINSStockNameInst.h"

KOVINSStockNameInst::KOVINSStockNameInst() = default;
KOVINSStockNameInst::~KOVINSStockNameInst() = default;

unsigned KOVINSStockNameInst::GetNbName() const { return static_cast<unsigned>(names_.size()); }

const char* KOVINSStockNameInst::GetName(unsigned index) const {
  return index < names_.size() ? names_[index].c_str() : nullptr;
}

void KOVINSStockNameInst::AddName(const char* name) { names_.emplace_back(name ? name : ""); }
