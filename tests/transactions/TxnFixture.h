// The fixture of the transactions' tests: a fresh installation tree, an
// object initialised on it, the message stream open, and no message catalog
// on the search path, so that every message shows its default text.
#ifndef KOV_TESTS_TRANSACTIONS_TXNFIXTURE_H
#define KOV_TESTS_TRANSACTIONS_TXNFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "InstallTreeBuilder.h"
#include "KOVInsData.h"
#include "TempTree.h"

namespace kovtest {

// A file of the main installation or of the SDK, below the tree's root.
inline std::string Main(const std::string& relative) {
  return std::string(InstallTreeBuilder::kMain) + "/" + relative;
}
inline std::string Sdk(const std::string& relative) {
  return std::string(InstallTreeBuilder::kSdk) + "/" + relative;
}
// The C library's text for an errno value.
inline std::string Error(int error) { return std::strerror(error); }

class TxnTest : public ::testing::Test {
 protected:
  TxnTest() : builder(tree), noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str()) {}

  // Runs Init on the tree as built so far and opens the message stream.
  void Start() {
    ASSERT_EQ(0, builder.Init(data));
    data.InitDataMsg();
    before = tree.Snapshot();
  }
  // The standard tree (InstallTreeBuilder::Standard), then Start.
  void StartStandard() {
    builder.Standard();
    Start();
  }

  // The text collected since the last call; the stream stays open.
  std::string Messages() {
    char* text = nullptr;
    data.GetDataMsg(text);
    std::string collected = text ? text : "";
    delete[] text;
    data.InitDataMsg();
    return collected;
  }
  // What changed on disk since Start.
  TreeChanges Changed() const { return Changes(before, tree.Snapshot()); }

  // A path below the tree's root in the platform's form.
  std::string P(const std::string& relative) const { return tree.Path(relative); }

  TempTree tree;
  InstallTreeBuilder builder;
  ScopedEnv noCatalogs;
  KOVInsData data;
  std::vector<std::string> before;
};

}  // namespace kovtest

#endif  // KOV_TESTS_TRANSACTIONS_TXNFIXTURE_H
