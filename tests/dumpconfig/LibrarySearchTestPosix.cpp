// Finding a library on Linux without loading it: the loader's folders, the
// version from the real file's name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "KOVMachineProbe.h"
#include "TempTree.h"

namespace {

// The ELF identification of this program, so that a fake library looks like
// one of this process's class and machine.
std::string OwnElfHeader() {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string header(64, '\0');
  self.read(&header[0], 64);
  return header;
}

class LibrarySearch : public ::testing::Test {
 protected:
  LibrarySearch() : path_("LD_LIBRARY_PATH", (tree_.Path("a") + ":" + tree_.Path("b")).c_str()) {
    tree_.MakeFolder("a");
    tree_.MakeFolder("b");
  }
  void Library(const std::string& file) const { tree_.Write(file, OwnElfHeader()); }
  void Link(const std::string& target, const std::string& link) const {
    ASSERT_EQ(0, symlink(target.c_str(), tree_.Path(link).c_str())) << link;
  }
  // The path with its symbolic links resolved, as the search gives it.
  std::string Real(const std::string& relative) const {
    char real[4096];
    return realpath(tree_.Path(relative).c_str(), real) != nullptr ? real : "";
  }
  bool Find(const std::string& name, std::string* version, std::string* location) {
    return KOVMachineProbe::Default()->FindLibrary(name, version, location);
  }

  kovtest::TempTree tree_;
  kovtest::ScopedEnv path_;
};

TEST_F(LibrarySearch, VersionFromTheRealFileAfterItsLinks) {
  Library("a/libkovone.so.3.1.4");
  Link("libkovone.so.3.1.4", "a/libkovone.so.3");
  Library("a/libkovtwo-2.31.so");
  Link("libkovtwo-2.31.so", "a/libkovtwo.so.6");
  Library("a/libkovthree-impl.so");
  Link("libkovthree-impl.so", "a/libkovthree.so.7");
  Library("a/libkovfour.so");
  Link("libkovfour.so.2", "a/libkovfive.so");  // a dangling link
  struct Case {
    const char* name;
    bool found;
    const char* version;
    const char* real;
  } cases[] = {
      {"libkovone.so.3", true, "3.1.4", "a/libkovone.so.3.1.4"},
      {"libkovtwo.so.6", true, "2.31", "a/libkovtwo-2.31.so"},
      {"libkovthree.so.7", true, "7", "a/libkovthree-impl.so"},  // the soname's digits
      {"libkovfour.so", true, "", "a/libkovfour.so"},
      {"libkovfive.so", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string version = "untouched", location = "untouched";
    ASSERT_EQ(c.found, Find(c.name, &version, &location)) << c.name;
    if (!c.found) {
      EXPECT_EQ("untouched", version) << c.name;
      continue;
    }
    EXPECT_EQ(c.version, version) << c.name;
    EXPECT_EQ(Real(c.real), location) << c.name;
  }
}

TEST_F(LibrarySearch, FoldersInOrderAndWhatTheLoaderPassesOver) {
  // The first folder holds what the loader would not take: a text file (a
  // linker script), a folder, a library of another class. The second holds
  // the libraries.
  tree_.Write("a/libkovscript.so", "/* GNU ld script */\nINPUT(libkovscript.so.1)\n");
  tree_.MakeFolder("a/libkovfolder.so.1");
  std::string other = OwnElfHeader();
  other[4] = other[4] == 1 ? 2 : 1;  // ELFCLASS32 <-> ELFCLASS64
  tree_.Write("a/libkovother.so.1", other);
  tree_.Write("a/libkovshadow.so.1.0", OwnElfHeader());
  for (const char* file : {"b/libkovscript.so", "b/libkovfolder.so.1", "b/libkovother.so.1",
                           "b/libkovshadow.so.1.0"}) {
    Library(file);
  }
  for (const char* name : {"libkovscript.so", "libkovfolder.so.1", "libkovother.so.1"}) {
    std::string version, location;
    ASSERT_TRUE(Find(name, &version, &location)) << name;
    EXPECT_EQ(Real(std::string("b/") + name), location) << name;
  }
  std::string version, location;
  ASSERT_TRUE(Find("libkovshadow.so.1.0", &version, &location));
  EXPECT_EQ(Real("a/libkovshadow.so.1.0"), location);
  EXPECT_FALSE(Find("libkov-missing.so.1", &version, &location));
}

TEST_F(LibrarySearch, TheSystemCppRuntimeIsFoundByItsLink) {
  std::string version, location;
  ASSERT_TRUE(Find("libstdc++.so.6", &version, &location));
  EXPECT_EQ(0u, version.find("6.")) << version;
  EXPECT_NE(std::string::npos, location.find("libstdc++.so.6." + version.substr(2)))
      << location << " " << version;
}

}  // namespace
