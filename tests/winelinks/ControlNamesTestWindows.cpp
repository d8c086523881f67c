// What a tree made on Linux holds at the transaction's own files and the
// entries, met by the Windows build under Wine: links out of the tree at the
// lock, the record's and PRESENT's temporary names, FIFOs at a control list,
// the record and a backup, and files whose deletion the host refuses while
// Wine's call answers success. The host side makes each of them
// (plant.sh, started through Wine, which runs host programs), and the test
// first checks from the Windows side that it took effect, so that no case
// passes without its fixture. Each run answers as the Linux build does, and
// leaves what a link leads to as it was.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TxnFixture.h"

namespace kovtest {
namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The host's path of the Windows path `path` (Wine's own conversion).
std::string HostPath(const std::string& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)(void)>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return "";
  char* host = convert(Wide(path).c_str());
  if (!host) return "";
  std::string text = host;
  HeapFree(GetProcessHeap(), 0, host);
  return text;
}

// Runs plant.sh on the host, then waits until `done` says it took effect:
// Wine starts a host program without waiting for it or passing its status
// back. False when it never did.
bool Plant(const std::function<bool()>& done, const char* kind, const std::string& at,
           const std::string& target = "") {
  std::wstring command = L"Z:\\bin\\sh \"" + Wide(KOV_PLANT_SCRIPT) + L"\" " + Wide(kind) + L" \"" +
                         Wide(HostPath(at)) + L"\"";
  if (!target.empty()) command += L" \"" + Wide(HostPath(target)) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  for (int waited = 0; waited < 10000; waited += 10) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

// Where the name `path` leads, as the system names it ("" when it does not
// open).
std::string LeadsTo(const std::string& path) {
  HANDLE file =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  wchar_t buffer[2048];
  const DWORD n = GetFinalPathNameByHandleW(file, buffer, 2048, FILE_NAME_NORMALIZED);
  CloseHandle(file);
  std::string text;
  for (DWORD i = 0; i < n && i < 2048; ++i) text += static_cast<char>(buffer[i] & 0x7f);
  return text;
}

bool IsPipe(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool pipe = GetFileType(file) == FILE_TYPE_PIPE;
  CloseHandle(file);
  return pipe;
}

// Whether the host refuses to change `path`: it cannot be written, or its
// folder takes no new name.
bool Refused(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  const std::string probe = path + ".probe";
  file = CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

int RemoveHotfix(KOVInsData& data) {
  char* name = nullptr;
  data.GetHFXLevel(name);
  return data.RemoveHFX();
}

struct Answer {
  int code;
  std::string text;
};

Answer RunOn(InstallTreeBuilder& builder, const std::function<int(KOVInsData&)>& operation) {
  KOVInsData data;
  EXPECT_EQ(0, builder.Init(data));
  data.InitDataMsg();
  Answer run;
  run.code = operation(data);
  char* text = nullptr;
  data.GetDataMsg(text);
  run.text = text ? text : "";
  delete[] text;
  return run;
}

const std::function<int(KOVInsData&)> kCommit = [](KOVInsData& d) { return d.Commit(10); };
const std::function<int(KOVInsData&)> kRollback = [](KOVInsData& d) { return d.Rollback(10); };

TEST(ControlNamesTest, LinksAndFifosAtTheTransactionsNamesAnswerAsOnLinux) {
  enum Kind { kLink, kFifo };
  struct Case {
    const char* what;
    Kind kind;
    std::string at;  // in the tree
    std::function<int(KOVInsData&)> run;
    int code;
    const char* reason;  // in the messages; null: none asked for
  } cases[] = {
      {"a link out at the lock, Commit(10)", kLink, Main("control/.kovlock"), kCommit, -4,
       "Too many levels of symbolic links"},
      {"a link out at the lock, Rollback(10)", kLink, Main("control/.kovlock"), kRollback, -7,
       "Too many levels of symbolic links"},
      {"a link out at the lock, RemoveHFX", kLink, Main("control/.kovlock"), RemoveHotfix, -9,
       "Too many levels of symbolic links"},
      {"a link out at the record's temporary name, Commit(10)", kLink, Main("control/.kovtxn~"),
       kCommit, 0, nullptr},
      {"a link out at the record's temporary name, Rollback(10)", kLink, Main("control/.kovtxn~"),
       kRollback, 0, nullptr},
      {"a link out at the temporary PRESENT, Rollback(10)", kLink, Main("control/.PRESENT~"),
       kRollback, 0, nullptr},
      {"a link out at the temporary PRESENT, RemoveHFX", kLink, Main("control/.PRESENT~"),
       RemoveHotfix, 0, nullptr},
      {"a FIFO as a control list, Commit(10)", kFifo, Main("control/Drafting.SP3"), kCommit, -6,
       "Not a regular file"},
      {"a FIFO as a control list, Rollback(10)", kFifo, Main("control/Drafting.SP3"), kRollback, -9,
       "Not a regular file"},
      {"a FIFO as the record, Commit(10)", kFifo, Main("control/.kovtxn"), kCommit, -4,
       "Not a regular file"},
      {"a FIFO as the record, Rollback(10)", kFifo, Main("control/.kovtxn"), kRollback, -7,
       "Not a regular file"},
      {"a FIFO at the lock, Rollback(10)", kFifo, Main("control/.kovlock"), kRollback, -7,
       "Not a regular file"},
      {"a FIFO at a backup, Commit(10)", kFifo, Main("code/bin/draft.dll.beforeSPK"), kCommit, -13,
       "it is not a regular file"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    TempTree victim;
    victim.Write("outside.txt", "victim");
    InstallTreeBuilder builder(tree);
    builder.Standard();
    const std::string at = tree.Path(c.at);
    // No case passes without its link or FIFO.
    if (c.kind == kLink) {
      ASSERT_TRUE(Plant([&] { return LeadsTo(at).find("outside.txt") != std::string::npos; },
                        "link", at, victim.Path("outside.txt")))
          << c.what;
    } else {
      ASSERT_TRUE(Plant([&] { return IsPipe(at); }, "fifo", at)) << c.what;
    }
    const std::vector<std::string> outside = victim.Snapshot();

    const Answer run = RunOn(builder, c.run);
    EXPECT_EQ(c.code, run.code) << c.what << "\n" << run.text;
    if (c.reason) {
      EXPECT_NE(std::string::npos, run.text.find(c.reason)) << c.what << "\n" << run.text;
    }
    EXPECT_EQ(outside, victim.Snapshot()) << c.what;
    if (c.kind == kLink && c.code == 0) {
      EXPECT_EQ("", LeadsTo(at)) << c.what << ": the link is gone as a name";
    }
    EXPECT_TRUE(Plant([&] { return !IsPipe(at) && LeadsTo(at).empty(); }, "gone", at));
  }
}

TEST(ControlNamesTest, ADeletionTheHostRefusesSilentlyIsAFailedStep) {
  struct Case {
    const char* what;
    std::function<int(KOVInsData&)> run;
    std::string file;               // its deletion refused by the host
    const char* reason;             // why the step failed
    std::vector<std::string> kept;  // what the failed run must keep
  } cases[] = {
      {"Commit(10), a backup",
       kCommit,
       Main("code/bin/design.dll.beforeSPK"),
       "still present: another program holds it open",
       {Main("control/SPK.list"), Main("control/.kovtxn"), Main("LevelSPK.txt.beforeSPK")}},
      // Not deleted, so moved to its .Temp name, which the host refuses too.
      {"Rollback(10), a file the service pack added",
       kRollback,
       Main("code/bin/newtool.exe"),
       "Permission denied",
       {Main("control/SPK.list"), Main("control/.kovtxn"), Main("control/DesignCore.SP3")}},
  };
  for (const Case& c : cases) {
    const Outcome plain = RunOnFreshTree(nullptr, c.run);
    TempTree tree;
    InstallTreeBuilder builder(tree);
    builder.Standard();
    const std::vector<std::string> start = tree.Snapshot();
    const std::string file = tree.Path(c.file);
    ASSERT_TRUE(Plant([&] { return Refused(file); }, "fixed", file)) << c.what;

    const Answer run = RunOn(builder, c.run);
    ASSERT_TRUE(Plant([&] { return !Refused(file); }, "free", file)) << c.what;
    EXPECT_EQ(-13, run.code) << c.what << "\n" << run.text;
    const std::string name = file.substr(file.rfind('\\') + 1);
    EXPECT_NE(std::string::npos, run.text.find("\\" + name + " could not be changed: " + c.reason))
        << c.what << "\n"
        << run.text;
    for (const std::string& kept : c.kept) {
      EXPECT_TRUE(tree.Exists(kept)) << c.what << ": " << kept;
    }

    const Answer again = RunOn(builder, c.run);
    EXPECT_EQ(plain.code, again.code) << c.what << "\n" << again.text;
    EXPECT_EQ(plain.changes, Changes(start, tree.Snapshot())) << c.what;
  }
}

}  // namespace
}  // namespace kovtest
