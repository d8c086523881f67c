// The hostile trees (HostileTreeCases.h) and an installation folder linked
// to another disk, against the DLL under Wine, whose Windows side can make
// neither links nor FIFOs: CTest runs this program twice around the host's
// step (hostile-plant.sh).
//   1. HostileTreeSetUp builds the trees in KOV_WINE_HOSTILE and writes
//      there, as plan*.txt, the links and FIFOs each asks for.
//   2. The host makes them, and lists each it made in planted.txt.
//   3. HostileTreeTest checks that each of a case's links and FIFOs is there,
//      as far as the Windows side can tell, then runs the case as natively.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EndsWithin.h"
#include "HostileTreeCases.h"

namespace kovtest {
namespace {

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

// `path` opened as itself, a folder too, with no access asked.
HANDLE OpenName(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Where `path` leads, lower case, without the "\\?\" lead ("" when it cannot
// be opened).
std::string FinalPath(const std::string& path) {
  HANDLE handle = OpenName(path);
  if (handle == INVALID_HANDLE_VALUE) return "";
  wchar_t buffer[2048];
  const DWORD n = GetFinalPathNameByHandleW(handle, buffer, 2048, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  std::string text;
  for (DWORD i = 0; i < n && i < 2048; ++i) {
    text += static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i] & 0x7f)));
  }
  return text.compare(0, 4, "\\\\?\\") == 0 ? text.substr(4) : text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The folder of one case and operation below KOV_WINE_HOSTILE.
std::string CaseFolder(std::size_t k, int op) {
  return "c" + std::to_string(k) + "-o" + std::to_string(op);
}

// Writes what a case asks of the host as lines of plan.txt (see
// hostile-plant.sh), paths relative to KOV_WINE_HOSTILE.
class PlanningPlanter : public Planter {
 public:
  PlanningPlanter(const std::string& folder, std::string* plan) : folder_(folder), plan_(plan) {}

  void LinkOut(const std::string& at, const std::string& file) override {
    *plan_ += "out " + folder_ + "/tree/" + at + " " + folder_ + "/victim/" + file + "\n";
  }
  void LinkWithin(const std::string& at, const std::string& text) override {
    *plan_ += "within " + folder_ + "/tree/" + at + " " + text + "\n";
  }
  void Fifo(const std::string& at) override { *plan_ += "fifo " + folder_ + "/tree/" + at + "\n"; }

 private:
  std::string folder_;
  std::string* plan_;
};

TEST(HostileTreeSetUp, TreesAreBuiltAndWhatTheHostMakesIsPlanned) {
  const TempTree dir(KOV_WINE_HOSTILE);  // emptied by the host's step before
  std::string plan;
  for (std::size_t k = 0; k < sizeof kCases / sizeof kCases[0]; ++k) {
    for (int op = 0; op < kOperations; ++op) {
      const std::string folder = CaseFolder(k, op);
      dir.MakeFolder(folder + "/tree");
      dir.MakeFolder(folder + "/victim");
      const TempTree tree(dir.Path(folder + "/tree"));
      const TempTree victim(dir.Path(folder + "/victim"));
      victim.Write("keep.txt", "victim");
      InstallTreeBuilder builder(tree);
      builder.Standard();
      tree.Write(Main("NLS.txt"), "en\n");
      PlanningPlanter plant(folder, &plan);
      kCases[k].setUp(Where{tree, victim, plant});
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  dir.Write("plan.txt", plan);
}

// The installation folder (main or SDK) moved to another disk (the victim
// folder) and linked back, for each operation with 1 and 8 jobs.
const char* const kInstallations[] = {InstallTreeBuilder::kMain, InstallTreeBuilder::kSdk};
const int kJobs[] = {1, 8};

std::string LinkedFolder(int installation, int op, int jobs) {
  return "l" + std::to_string(installation) + "-o" + std::to_string(op) + "-j" +
         std::to_string(jobs);
}

TEST(HostileTreeSetUp, LinkedInstallationFoldersAreBuiltAndTheirLinksPlanned) {
  const TempTree dir(KOV_WINE_HOSTILE);
  std::string plan;
  for (int i = 0; i < 2; ++i) {
    for (int op = 0; op < kOperations; ++op) {
      for (int jobs : kJobs) {
        const std::string folder = LinkedFolder(i, op, jobs);
        dir.MakeFolder(folder + "/tree");
        dir.MakeFolder(folder + "/victim");
        const TempTree tree(dir.Path(folder + "/tree"));
        const TempTree disk(dir.Path(folder + "/victim"));
        InstallTreeBuilder builder(tree);
        builder.Standard();
        PlanningPlanter plant(folder, &plan);
        MoveOut(Where{tree, disk, plant}, kInstallations[i], "moved");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  dir.Write("plan-linked.txt", plan);
}

// One line of plan.txt.
struct Planted {
  std::string kind, at, target;
};

std::vector<Planted> PlanOf(const std::string& plan, const std::string& folder) {
  std::vector<Planted> lines;
  std::istringstream in(plan);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Planted p;
    words >> p.kind >> p.at >> p.target;
    if (p.at.compare(0, folder.size() + 1, folder + "/") == 0) lines.push_back(p);
  }
  return lines;
}

// Whether the host made `p`, as far as the Windows side can tell: Wine shows
// a link to an existing file or folder as what it leads to (whose final path
// tells the link), hides a dangling one, and opens a FIFO as a pipe. Each
// fault is a test failure.
bool Made(const TempTree& dir, const Planted& p, const std::string& label) {
  const std::string at = dir.Path(p.at);
  if (p.kind == "fifo") {
    HANDLE handle = OpenName(at);
    const DWORD type = handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(handle);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    EXPECT_EQ(static_cast<DWORD>(FILE_TYPE_PIPE), type) << label << ": " << p.at << " is no FIFO";
    return type == FILE_TYPE_PIPE;
  }
  if (p.kind == "out" && !dir.Exists(p.target)) {
    const bool hidden = GetFileAttributesW(Wide(at).c_str()) == INVALID_FILE_ATTRIBUTES;
    EXPECT_TRUE(hidden) << label << ": " << p.at << " is no dangling link";
    return hidden;
  }
  const std::string target =
      p.kind == "out" ? dir.Path(p.target) : at.substr(0, at.rfind('\\') + 1) + p.target;
  const std::string leadsTo = FinalPath(at);
  const bool made = leadsTo != Lower(at) && leadsTo == FinalPath(target) && !leadsTo.empty();
  EXPECT_TRUE(made) << label << ": " << p.at << " leads to \"" << leadsTo << "\", not to "
                    << target;
  return made;
}

// Opens each FIFO of the case for reading and writing and closes it: an open
// for reading that waits on one returns, so that a hung run ends.
void ReleaseFifos(const TempTree& dir, const std::vector<Planted>& planted) {
  for (const Planted& p : planted) {
    if (p.kind != "fifo") continue;
    HANDLE handle =
        CreateFileW(Wide(dir.Path(p.at)).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
}

bool IsFifo(const std::string& path) {
  HANDLE handle = OpenName(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_PIPE;
}

// Whether the tree's `file` is still there: Wine tells nothing of a FIFO's
// attributes, so one the host made is looked for as a pipe.
bool Kept(const TempTree& tree, const std::string& file, const std::vector<Planted>& planted) {
  for (const Planted& p : planted) {
    if (p.kind == "fifo" && p.at.size() > file.size() &&
        p.at.compare(p.at.size() - file.size() - 1, std::string::npos, "/" + file) == 0) {
      return IsFifo(tree.Path(file));
    }
  }
  return tree.Exists(file);
}

// Whether every link and FIFO of `plan` for `folder` is there: listed in
// planted.txt by the host and seen by Made. Each fault is a test failure.
bool AllMade(const TempTree& dir, const std::string& plan, const std::string& folder,
             const std::string& label) {
  const std::string made = "\n" + dir.Read("planted.txt");
  bool all = true;
  for (const Planted& p : PlanOf(plan, folder)) {
    const std::string line = p.kind + " " + p.at + (p.target.empty() ? "" : " " + p.target);
    const bool listed = made.find("\n" + line + "\n") != std::string::npos;
    EXPECT_TRUE(listed) << label << ": the host did not make " << line;
    all = listed && Made(dir, p, label) && all;
  }
  return all;
}

// The runs change the trees: a test that ran on them once fails, so that a
// repeat without the steps before it is not taken for a run on fresh trees.
void UseOnce(const TempTree& dir, const std::string& test) {
  ASSERT_FALSE(dir.Exists("used-" + test)) << "the trees were used: run the steps before again";
  dir.Write("used-" + test, "");
}

// The cases the Windows build still fails under Wine, with why: each is run
// and its faults shown, and once it passes the test says so, for it to be
// taken off this list.
struct KnownFault {
  const char* what;
  const char* why;
};
const KnownFault kKnownFaults[] = {
    {"a link at the record", "refused, but told as not a regular file"},
};

const char* KnownFaultOf(const char* what) {
  for (const KnownFault& fault : kKnownFaults) {
    if (std::string(fault.what) == what) return fault.why;
  }
  return nullptr;
}

TEST(HostileTreeTest, TransactionsStayInTheTreeAndEnd) {
  const TempTree dir(KOV_WINE_HOSTILE);
  const std::string plan = dir.Read("plan.txt");
  ASSERT_NE("", plan) << "the trees were not built";
  UseOnce(dir, "hostile");
  for (std::size_t k = 0; k < sizeof kCases / sizeof kCases[0]; ++k) {
    const Case& c = kCases[k];
    const char* const knownFault = KnownFaultOf(c.what);
    bool faulty = false;  // in one of the operations
    for (int op = 0; op < kOperations; ++op) {
      const Operation operation = static_cast<Operation>(op);
      const std::string label = std::string(c.what) + ", " + kOperationNames[op];
      const std::string folder = CaseFolder(k, op);
      const TempTree tree(dir.Path(folder + "/tree"));
      const TempTree victim(dir.Path(folder + "/victim"));
      const std::vector<Planted> planted = PlanOf(plan, folder);
      if (!AllMade(dir, plan, folder, label)) continue;  // no case runs without them

      InstallTreeBuilder builder(tree);
      ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
      const std::vector<std::string> victimBefore = victim.Snapshot();
      auto data = std::make_shared<KOVInsData>();
      auto text = std::make_shared<std::string>();
      const bool ended = EndsWithin(
          std::chrono::seconds(60), label,
          [&builder, data, text, operation] {
            builder.Init(*data);
            data->InitDataMsg();
            RunOperation(*data, operation);
            char* messages = nullptr;
            data->GetDataMsg(messages);
            if (messages) *text = messages;
            delete[] messages;
          },
          [&dir, &planted] { ReleaseFifos(dir, planted); });
      if (!ended) continue;
      std::vector<std::string> faults;
      if (victimBefore != victim.Snapshot()) faults.push_back("the victim folder changed");
      for (const std::string& file : c.keep) {
        if (!Kept(tree, file, planted)) faults.push_back(file + " is gone");
      }
      bool says = false;
      for (Operation o : c.says) says = says || o == operation;
      if (says && text->find(c.reason) == std::string::npos) {
        faults.push_back(std::string("no \"") + c.reason + "\" in:\n" + *text);
      }
      faulty = faulty || !faults.empty();
      for (const std::string& fault : faults) {
        if (knownFault) {
          std::printf("known fault (%s): %s: %s\n", knownFault, label.c_str(), fault.c_str());
        } else {
          ADD_FAILURE() << label << ": " << fault;
        }
      }
    }
    if (knownFault && !faulty)
      ADD_FAILURE() << c.what << ": passes now; take it off the known faults";
  }
}

// What `operation` leaves of the standard tree, run on a fresh one.
std::vector<std::string> Uninterrupted(Operation operation) {
  TempTree tree;
  InstallTreeBuilder builder(tree);
  builder.Standard();
  ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
  KOVInsData data;
  EXPECT_EQ(0, builder.Init(data));
  EXPECT_EQ(0, RunOperation(data, operation)) << kOperationNames[operation];
  return tree.Snapshot();
}

// The snapshot of `tree` whose folder `linked` lies in `moved`.
std::vector<std::string> SnapshotThrough(const TempTree& tree, const std::string& linked,
                                         const TempTree& moved) {
  std::vector<std::string> files;
  for (const std::string& file : tree.Snapshot()) {
    if (file.compare(0, linked.size() + 1, linked + "/") != 0) files.push_back(file);
  }
  for (const std::string& file : moved.Snapshot()) files.push_back(linked + "/" + file);
  std::sort(files.begin(), files.end());
  return files;
}

TEST(HostileTreeTest, ALinkedInstallationFolderWorksAsARealOne) {
  const TempTree dir(KOV_WINE_HOSTILE);
  const std::string plan = dir.Read("plan-linked.txt");
  ASSERT_NE("", plan) << "the trees were not built";
  UseOnce(dir, "linked");
  for (int op = 0; op < kOperations; ++op) {
    const Operation operation = static_cast<Operation>(op);
    const std::vector<std::string> expected = Uninterrupted(operation);
    for (int i = 0; i < 2; ++i) {
      for (int jobs : kJobs) {
        const std::string label = std::string(kInstallations[i]) + " linked, " +
                                  kOperationNames[op] + ", jobs " + std::to_string(jobs);
        const std::string folder = LinkedFolder(i, op, jobs);
        if (!AllMade(dir, plan, folder, label)) continue;  // no case runs without its link
        const TempTree tree(dir.Path(folder + "/tree"));
        const TempTree moved(dir.Path(folder + "/victim/moved"));
        InstallTreeBuilder builder(tree);
        ScopedEnv noCatalogs("KOVMsgCatalogPath", tree.Path("no-catalogs").c_str());
        KOVInsData data;
        ASSERT_EQ(0, builder.Init(data)) << label;
        data.InitDataMsg();
        data.SetJobs(jobs);
        const int code = RunOperation(data, operation);
        char* messages = nullptr;
        data.GetDataMsg(messages);
        const std::string text = messages ? messages : "";
        delete[] messages;
        EXPECT_EQ(0, code) << label << "\n" << text;
        EXPECT_EQ(std::string::npos, text.find("left alone")) << label << "\n" << text;
        EXPECT_EQ(expected, SnapshotThrough(tree, kInstallations[i], moved)) << label;
      }
    }
  }
}

}  // namespace
}  // namespace kovtest
