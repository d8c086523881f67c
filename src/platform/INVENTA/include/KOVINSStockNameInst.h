// KOVINSStockNameInst: a list of item names that the table-of-contents library
// fills (KOVINSToc::GetPackageInst). Owned by the caller.
#ifndef KOVINSSTOCKNAMEINST_H
#define KOVINSSTOCKNAMEINST_H

#include <string>
#include <vector>

#include "INVENTA_export.h"

class INVENTA_EXPORT KOVINSStockNameInst {
 public:
  KOVINSStockNameInst();
  ~KOVINSStockNameInst();

  // The number of names held.
  unsigned GetNbName() const;
  // The name at `index` (from 0), or null past the end. Valid while the list
  // lives and is not added to.
  const char* GetName(unsigned index) const;
  // Adds a copy of `name` at the end.
  void AddName(const char* name);

 private:
  std::vector<std::string> names_;
};

#endif  // KOVINSSTOCKNAMEINST_H
