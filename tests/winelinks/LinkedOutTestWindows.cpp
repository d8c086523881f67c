// A folder of the tree and the hot-fix level file that are symbolic links out
// of it, made from the host by the fixture step (make-links.sh): Wine's
// Windows side cannot make links, but follows those the host made. Every
// transaction leaves what the links lead to as it was (a level file's link
// goes as the link), and says why it left the linked folder's entries alone.
#include <windows.h>

#include <cctype>
#include <string>

#include "TxnFixture.h"

namespace kovtest {
namespace {

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

// Where the folder `path` leads, lower case ("" when it cannot be opened).
std::string FinalPath(const std::string& path) {
  HANDLE folder =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return "";
  wchar_t buffer[2048];
  const DWORD n = GetFinalPathNameByHandleW(folder, buffer, 2048, FILE_NAME_NORMALIZED);
  CloseHandle(folder);
  std::string text;
  for (DWORD i = 0; i < n && i < 2048; ++i) {
    text += static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i] & 0x7f)));
  }
  return text;
}

TEST(LinkedOutTest, TransactionsLeaveTheFolderALinkLeadsToAlone) {
  struct Case {
    const char* name;
    int (*run)(KOVInsData&);
    bool says;  // the operation reaches the linked folder's entries
  } cases[] = {
      {"Commit(10)", [](KOVInsData& d) { return d.Commit(10); }, true},
      {"Rollback(10)", [](KOVInsData& d) { return d.Rollback(10); }, true},
      {"Rollback(20)", [](KOVInsData& d) { return d.Rollback(20); }, false},
      {"RemoveHFX",
       [](KOVInsData& d) {
         char* name = nullptr;
         d.GetHFXLevel(name);
         return d.RemoveHFX();
       },
       true},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string index = std::to_string(k++);
    const std::string links = KOV_WINE_LINKS;
    TempTree tree(links + "\\tree-" + index);
    TempTree victim(links + "\\victim-" + index);
    // No case passes without its link: the tree's folder leads into the
    // victim folder.
    const std::string leadsTo = FinalPath(tree.Path(Main("code/bin")));
    ASSERT_NE(std::string::npos, leadsTo.find("victim-" + index + "\\bin")) << c.name << leadsTo;
    ASSERT_TRUE(victim.Exists("keep.txt")) << c.name;

    InstallTreeBuilder builder(tree);
    builder.Standard();
    ASSERT_TRUE(victim.Exists("bin/draft.dll")) << c.name;  // written through the links
    ASSERT_EQ("7", victim.Read("level.txt")) << c.name;
    ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
    KOVInsData data;
    ASSERT_EQ(0, builder.Init(data));
    data.InitDataMsg();
    const std::vector<std::string> victimBefore = victim.Snapshot();
    c.run(data);
    char* messages = nullptr;
    data.GetDataMsg(messages);
    const std::string text = messages ? messages : "";
    delete[] messages;

    EXPECT_EQ(victimBefore, victim.Snapshot()) << c.name;
    if (c.says) {
      EXPECT_NE(std::string::npos, text.find("lies out of the installation through a link"))
          << c.name << "\n"
          << text;
    }
  }
}

}  // namespace
}  // namespace kovtest
