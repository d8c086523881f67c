// The fixture of the kovinst tests: runs the built tool as a process, on a
// demo tree that it wrote into a temporary folder.
#ifndef KOV_TESTS_TOOL_TOOLTEST_H
#define KOV_TESTS_TOOL_TOOLTEST_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Process.h"
#include "TempTree.h"

namespace kovtest {

// A tree as relative path ('/') -> content.
using Files = std::map<std::string, std::string>;

class ToolTest : public ::testing::Test {
 protected:
  // Runs kovinst with `args`.
  ProcessResult Kovinst(const std::vector<std::string>& args, bool stderr_terminal = false) const;
  // Writes the demo tree to tree_.Path("demo") and checks that this worked.
  void MakeDemo();
  // Runs kovinst on the demo installation: --install-path first, then `args`.
  ProcessResult OnDemo(const std::vector<std::string>& args, bool stderr_terminal = false) const;
  // The demo tree as it is now, below tree_.Path("demo").
  Files DemoFiles() const;
  // A path below the demo folder, in the platform's form ('/' in `relative`).
  std::string DemoPath(const std::string& relative) const { return tree_.Path("demo/" + relative); }
  // The relative path ('/') below the demo folder of a path that the tool printed.
  std::string Relative(const std::string& path) const;

  TempTree tree_;
  std::string install_path_;  // the demo's KOVInstallPath
};

// Standard output parsed as JSON; a failed parse fails the test.
nlohmann::json Json(const ProcessResult& result);

// The checks that hold for every run: no empty line and nothing like a raw
// pointer on standard output; after a failure or bad usage (exit status 1 or
// 2) one line on standard error, beginning with "kovinst: ", else nothing.
void ExpectCleanRun(const ProcessResult& result, const std::string& what);

// `text` with each CR LF made LF: text-mode output and files end their lines
// with CR LF on Windows (and a terminal does the same); the tests compare LF
// lines.
std::string WithLineFeeds(const std::string& text);

// Standard output's lines.
std::vector<std::string> Lines(const std::string& text);

bool Contains(const std::string& text, const std::string& part);

}  // namespace kovtest

#endif  // KOV_TESTS_TOOL_TOOLTEST_H
