// The fixture of the transactions' tests: a fresh installation tree, an
// object initialised on it, the message stream open, and no message catalog
// on the search path, so that every message shows its default text.
#ifndef KOV_TESTS_TRANSACTIONS_TXNFIXTURE_H
#define KOV_TESTS_TRANSACTIONS_TXNFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

// What one operation did to a fresh tree.
struct Outcome {
  int code = 0;
  TreeChanges changes;     // on disk, from Init to the operation's end
  bool collected = false;  // GetDataMsg handed out a text
  std::string text;        // that text
  std::string root;        // the tree's root (the tree itself is gone)

  // A path below the root in the platform's form, as TempTree::Path.
  std::string Path(const std::string& relative) const {
    std::string path = root + Sep() + relative;
    for (char& c : path) {
      if (c == '/') c = Sep()[0];
    }
    return path;
  }
};

// Builds the standard tree, lets `setUp` change it, runs Init, opens the
// message stream when `withStream`, and runs `operation` on the object.
inline Outcome RunOnFreshTree(const std::function<void(const InstallTreeBuilder&)>& setUp,
                              const std::function<int(KOVInsData&)>& operation,
                              bool withStream = true) {
  TempTree tree;
  InstallTreeBuilder builder(tree);
  builder.Standard();
  if (setUp) setUp(builder);
  KOVInsData data;
  Outcome outcome;
  outcome.root = tree.root();
  EXPECT_EQ(0, builder.Init(data));
  if (withStream) data.InitDataMsg();
  std::vector<std::string> start = tree.Snapshot();
  outcome.code = operation(data);
  outcome.changes = Changes(start, tree.Snapshot());
  char* text = nullptr;
  data.GetDataMsg(text);
  outcome.collected = text != nullptr;
  if (text) outcome.text = text;
  delete[] text;
  return outcome;
}

}  // namespace kovtest

#endif  // KOV_TESTS_TRANSACTIONS_TXNFIXTURE_H
