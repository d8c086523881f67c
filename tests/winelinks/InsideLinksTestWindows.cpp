// Links that stay inside an installation tree, made from the host by the
// fixture step (make-links.sh), seen from the Windows side: a folder linked
// to the control folder, over which a payload would replace a control file,
// and a folder linked to another, which makes two delivered paths one file.
// Both installs are refused before the first change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstallFixture.h"
#include "KOVInsData.h"
#include "KOVInsPayload.h"
#include "TempTree.h"

namespace kovtest {
namespace {

TEST(InsideLinksTest, ADeliveryThroughALinkInsideTheTreeIsRefused) {
  struct Case {
    const char* tree;  // below the links' folder
    const char* link;  // P/win/<link> is the host's link
    Files added;       // delivered
    const char* reason;
  } cases[] = {
      {"inside-0", "docs", {{"docs/Core.toc", "forged"}}, "it is a control folder or lies in one"},
      {"inside-1", "a", {{"a/f.dat", "first"}, {"b/f.dat", "second"}}, "reached through a link"},
  };
  for (const Case& c : cases) {
    TempTree tree(std::string(KOV_WINE_LINKS) + "\\" + c.tree);
    ASSERT_TRUE(tree.Exists(std::string("P/win/") + c.link)) << c.tree;
    const Files old = {{"bin/keep.dll", "kept"}};
    Files now = old;
    for (const auto& file : c.added) now[file.first] = file.second;
    // The payload is made from O, OLD without the links (the maker would
    // deliver what they show), and installed on P.
    for (const char* root : {"O", "P", "N"}) {
      tree.Write(std::string(root) + "/win/control/PRESENT", Present(kPresent));
      for (const char* item : {"Core", "Draw", "Suite"}) {
        tree.Write(std::string(root) + "/win/control/" + item + ".toc", "");
      }
      tree.Write(std::string(root) + "/win/LevelSPK.txt", "1\n");
      for (const auto& file : std::string(root) == "N" ? now : old) {
        tree.Write(std::string(root) + "/win/" + file.first, file.second);
      }
    }
    KOVInsPayloadSpec request;
    request.old_folder = tree.Path("O/win");
    request.new_folder = tree.Path("N/win");
    request.out_folder = tree.Path("PAY");
    request.kind = KOVInsPayload::kServicePack;
    request.level = 2;
    request.name = "SP2";
    request.products = {"Core", "Draw"};
    KOVInsPayloadReport report;
    ASSERT_EQ(0, KOVInsMakePayload(request, &report)) << c.tree << ": " << report.error;

    ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
    ScopedEnv noKeys("KOVTrustedKeys", tree.Path("no-keys").c_str());
    ScopedEnv path("KOVInstallPath", tree.Path("P/win").c_str());
    const std::vector<std::string> before = tree.Snapshot();
    KOVInsData data;
    ASSERT_EQ(0, data.Init(nullptr)) << c.tree;
    data.InitDataMsg();
    data.SetAllowUnsigned(1);
    const int code = data.InstallSP(tree.Path("PAY").c_str(), 10);
    char* text = nullptr;
    data.GetDataMsg(text);
    const std::string messages = text ? text : "";
    delete[] text;
    EXPECT_EQ(-41, code) << c.tree << ": " << messages;
    EXPECT_NE(std::string::npos, messages.find(c.reason)) << c.tree << ": " << messages;
    EXPECT_EQ("", Diff(before, tree.Snapshot())) << c.tree;
    EXPECT_FALSE(tree.Exists("P/win/control/.kovtxn")) << c.tree;
  }
}

}  // namespace
}  // namespace kovtest
