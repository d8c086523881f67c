// The in-memory file system's platform rules, under both platforms' rules on
// any machine: the rules are a value, so the Windows ones are checked here
// too, not only under Wine.
#include "MemoryStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using brimcore::MemoryData;
using brimcore::MemoryRules;
using brimcore::MemoryStore;

// The first value is the separator. The other two are opposite on the two platforms, and the case
// table below holds a separate result for each.
MemoryRules Posix() { return MemoryRules{'/', true, false}; }
MemoryRules Windows() { return MemoryRules{'\\', false, true}; }

// Every change the store reports, one line each.
struct Log : MemoryStore::Observer {
  // In the order the store reported them. A refused call must leave this empty, which the first
  // test checks.
  std::vector<std::string> lines;
  void Wrote(const std::string& path, const MemoryStore::Node&) override {
    lines.push_back("write " + path);
  }
  void Removed(const std::string& path) override { lines.push_back("remove " + path); }
  void Moved(const std::string& from, const std::string& to, bool) override {
    lines.push_back("move " + from + " " + to);
  }
  void CreatedFolder(const std::string& path) override { lines.push_back("mkdir " + path); }
};

// Returns OpenWrite's error before any byte is appended. There is no close step: the bytes go into
// the data OpenWrite hands out, and Held finds them under the path.
int Write(MemoryStore& store, const char* path, const std::string& content) {
  std::shared_ptr<MemoryData> data;
  if (const int error = store.OpenWrite(path, &data)) return error;
  data->Append(content.data(), content.size());
  return 0;
}

// Every path the store holds, with a file's bytes and flag: "t/a=1 ro".
std::vector<std::string> Held(const MemoryStore& store) {
  std::vector<std::string> held;
  store.ForEach([&](const std::string& path, const MemoryStore::Node& node) {
    std::string line = path;
    // Windows paths are turned to '/' so that one set of expected lines serves both platforms.
    for (char& c : line) c = c == '\\' ? '/' : c;
    if (node.kind == MemoryStore::kFile) line += "=" + node.data->Bytes();
    if (node.read_only) line += " ro";
    held.push_back(line);
  });
  return held;
}

// /t holds a, b, the read-only ro, and the folder dir with dir/in.
MemoryStore SmallTree(const MemoryRules& rules) {
  // The order matters: a folder must exist before anything is put into it, or the call gives
  // ENOENT, and ro gets its flag after its content, since the Windows rules refuse to write over a
  // read-only file. Paths use '/' under both rules. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  MemoryStore store(rules);
  EXPECT_EQ(0, store.CreateFolder("/t"));
  EXPECT_EQ(0, store.CreateFolder("/t/dir"));
  EXPECT_EQ(0, Write(store, "/t/a", "1"));
  EXPECT_EQ(0, Write(store, "/t/b", "22"));
  EXPECT_EQ(0, Write(store, "/t/ro", "3"));
  EXPECT_EQ(0, store.SetReadOnly("/t/ro", true));
  EXPECT_EQ(0, Write(store, "/t/dir/in", "4"));
  return store;
}

// Runs each case under both rule sets on its own copy of the small tree. A refused call must leave
// the held paths, bytes and flags as they were and report nothing to the observer; after a success
// the one path named in the case is looked up and compared.
TEST(MemoryStoreTest, FollowsEachPlatformsRulesAndAFailedCallChangesNothing) {
  struct Case {
    const char* what;
    std::function<int(MemoryStore&)> call;
    // The expected error under each platform's rules, 0 for success.
    int posix, windows;
    const char* after;  // a path (with '/') and what it holds after a success, "" for gone
    // The line Held gives for that path without its leading '/', flag included, as in "t/c=3 ro".
    // Not looked at when the call is expected to fail.
    const char* holds;
  } cases[] = {
      {"a rename onto a file", [](MemoryStore& s) { return s.Rename("/t/a", "/t/b"); }, 0, EEXIST,
       "t/b", "t/b=1"},
      {"a rename over a file", [](MemoryStore& s) { return s.RenameOver("/t/a", "/t/b"); }, 0, 0,
       "t/b", "t/b=1"},
      {"a rename onto the same name", [](MemoryStore& s) { return s.Rename("/t/a", "/t//a"); }, 0,
       0, "t/a", "t/a=1"},
      {"a read-only file removed", [](MemoryStore& s) { return s.Remove("/t/ro"); }, 0, EACCES,
       "t/ro", ""},
      {"a read-only file removed after its attributes are reset",
       [](MemoryStore& s) {
         // Resetting clears the read-only flag, so the removal that gives EACCES under the Windows
         // rules in the case before succeeds here.
         const int error = s.ResetAttributes("/t/ro");
         return error != 0 ? error : s.Remove("/t/ro");
       },
       0, 0, "t/ro", ""},
      {"a read-only file written over", [](MemoryStore& s) { return Write(s, "/t/ro", "x"); }, 0,
       EACCES, "t/ro", "t/ro=x"},
      {"a rename over a read-only file",
       [](MemoryStore& s) { return s.RenameOver("/t/a", "/t/ro"); }, 0, EACCES, "t/ro", "t/ro=1"},
      {"a read-only file renamed", [](MemoryStore& s) { return s.Rename("/t/ro", "/t/c"); }, 0, 0,
       "t/c", "t/c=3 ro"},
      {"a folder removed", [](MemoryStore& s) { return s.Remove("/t/dir"); }, EISDIR, EISDIR, "",
       ""},
      {"a rename over a folder", [](MemoryStore& s) { return s.RenameOver("/t/a", "/t/dir"); },
       EISDIR, EISDIR, "", ""},
      {"a folder renamed with its files",
       [](MemoryStore& s) { return s.Rename("/t/dir", "/t/d2"); }, 0, 0, "t/d2/in", "t/d2/in=4"},
      {"a folder renamed onto a file",
       [](MemoryStore& s) { return s.RenameOver("/t/dir", "/t/a"); }, EEXIST, EEXIST, "", ""},
      {"a folder renamed into itself",
       [](MemoryStore& s) { return s.Rename("/t/dir", "/t/dir/sub"); }, EINVAL, EINVAL, "", ""},
      {"a rename into a missing folder",
       [](MemoryStore& s) { return s.Rename("/t/a", "/t/none/a"); }, ENOENT, ENOENT, "", ""},
      {"a missing file renamed", [](MemoryStore& s) { return s.Rename("/t/none", "/t/x"); }, ENOENT,
       ENOENT, "", ""},
      {"a folder created", [](MemoryStore& s) { return s.CreateFolder("/t/new"); }, 0, 0, "t/new",
       "t/new"},
      {"an existing folder created", [](MemoryStore& s) { return s.CreateFolder("/t/dir/"); }, 0, 0,
       "t/dir", "t/dir"},
      {"a folder created where a file is", [](MemoryStore& s) { return s.CreateFolder("/t/a"); },
       EEXIST, EEXIST, "", ""},
      {"a folder created below a file", [](MemoryStore& s) { return s.CreateFolder("/t/a/x"); },
       ENOTDIR, ENOTDIR, "", ""},
      {"a folder created in a missing folder",
       [](MemoryStore& s) { return s.CreateFolder("/t/none/x"); }, ENOENT, ENOENT, "", ""},
      {"a file written below a file", [](MemoryStore& s) { return Write(s, "/t/a/x", "x"); },
       ENOTDIR, ENOTDIR, "", ""},
      {"a file written over a folder", [](MemoryStore& s) { return Write(s, "/t/dir", "x"); },
       EISDIR, EISDIR, "", ""},
      {"a path with doubled separators and dot steps",
       [](MemoryStore& s) { return s.Remove("/t/./dir//in/"); }, 0, 0, "t/dir/in", ""},
  };
  for (const MemoryRules& rules : {Posix(), Windows()}) {
    const bool windows = rules.separator == '\\';
    const MemoryStore start = SmallTree(rules);
    for (const Case& c : cases) {
      const std::string where = std::string(c.what) + (windows ? " (Windows)" : " (POSIX)");
      // A fresh copy for each case, so no case sees what an earlier one changed.
      MemoryStore store = start;
      Log log;
      // Watching begins once the tree is built, so the log holds just what this case's call
      // reports.
      store.Watch(&log);
      const int expected = windows ? c.windows : c.posix;
      ASSERT_EQ(expected, c.call(store)) << where;
      if (expected != 0) {
        EXPECT_EQ(Held(start), Held(store)) << where;
        EXPECT_TRUE(log.lines.empty()) << where;
        continue;
      }
      const std::vector<std::string> held = Held(store);
      std::string found;
      for (const std::string& line : held) {
        // Compares the start of the line with '/' and the wanted path: for "t/b" the first four
        // characters of "/t/b=1" match, and the rest is "=1".
        if (line.compare(0, std::string(c.after).size() + 1, "/" + std::string(c.after)) != 0)
          continue;
        const std::string rest = line.substr(std::string(c.after).size() + 1);
        // The path must end here or go on with its content or flag. For "t/dir" the line
        // "/t/dir/in=4" leaves "/in=4" and is passed over. With no match found stays empty, which
        // is what a removed path expects.
        if (rest.empty() || rest[0] == '=' || rest[0] == ' ') found = line.substr(1);
      }
      EXPECT_EQ(c.holds, found) << where;
      // Compared with a tree built anew, since a write that reached bytes shared with the copy
      // would alter start itself.
      EXPECT_EQ(Held(SmallTree(rules)), Held(start)) << where << ": the copy changed the start";
    }
  }
}

// A copy shares the files' bytes but not their changes: the fault loops
// copy one loaded tree for every run.
TEST(MemoryStoreTest, ACopyIsIndependent) {
  const MemoryStore start = SmallTree(Posix());
  MemoryStore copy = start;
  // The file's bytes may be shared with start at this point, so writing must give the copy data of
  // its own instead of emptying the shared data.
  ASSERT_EQ(0, Write(copy, "/t/a", "changed"));
  ASSERT_EQ(0, copy.Remove("/t/b"));
  ASSERT_EQ(0, copy.Rename("/t/dir", "/t/moved"));
  EXPECT_EQ(Held(SmallTree(Posix())), Held(start));
  // The lines come in ForEach's order, here by ascending path. The renamed folder brings its file
  // along, and ro keeps its flag in the copy.
  EXPECT_EQ(
      (std::vector<std::string>{"/t", "/t/a=changed", "/t/moved", "/t/moved/in=4", "/t/ro=3 ro"}),
      Held(copy));
}

// Parallel file steps call the store from several threads: each thread's
// files, renames and deletions all arrive, and none of another's is lost.
TEST(MemoryStoreTest, CallsFromSeveralThreadsAtOnceAllTakeEffect) {
  MemoryStore store(Posix());
  ASSERT_EQ(0, store.CreateFolder("/t"));
  std::vector<std::thread> threads;
  // Each thread works in its own folder, so the final content does not depend on how the threads
  // interleave; the store itself is what they share.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      const std::string folder = "/t/" + std::to_string(t);
      // Results are not checked inside the threads. A lost or failed call shows up in the folder
      // listings compared after the join.
      store.CreateFolder(folder.c_str());
      for (int i = 0; i < 100; ++i) {
        const std::string file = folder + "/f" + std::to_string(i);
        Write(store, file.c_str(), std::to_string(i));
        store.Rename(file.c_str(), (file + ".done").c_str());
        // Even numbers are deleted, so 50 of the 100 files remain in each folder: f1.done, f3.done
        // and so on up to f99.done.
        if (i % 2 == 0) store.Remove((file + ".done").c_str());
        // Lists the shared parent while other threads may still be adding folders to it. The
        // entries are dropped; the call is there to overlap with the changes.
        std::vector<KOVFolderEntry> entries;
        store.ReadFolder("/t", &entries);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    std::vector<KOVFolderEntry> entries;
    ASSERT_EQ(0, store.ReadFolder(("/t/" + std::to_string(t)).c_str(), &entries));
    std::vector<std::string> names;
    for (const KOVFolderEntry& entry : entries) names.push_back(entry.name);
    std::vector<std::string> expected;
    for (int i = 1; i < 100; i += 2) expected.push_back("f" + std::to_string(i) + ".done");
    std::sort(names.begin(), names.end());
    // The expected names need sorting too: they are made in number order, but as text "f11.done"
    // comes before "f3.done".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names) << "thread " << t;
  }
}

}  // namespace
