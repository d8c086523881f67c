#include "ToolTest.h"

#include <regex>

namespace kovtest {

// A CR is dropped only directly before an LF; a lone one stays, so "a\r\r\nb" becomes "a\r\nb".
std::string WithLineFeeds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

ProcessResult ToolTest::Kovinst(const std::vector<std::string>& args, bool stderr_terminal) const {
  ProcessResult result = RunProcess(KOVINST_EXE, args, stderr_terminal);
  result.out = WithLineFeeds(result.out);
  result.err = WithLineFeeds(result.err);
  return result;
}

void ToolTest::MakeDemo() {
  const ProcessResult result = Kovinst({"--json", "demo", tree_.Path("demo")});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  install_path_ = Json(result)["install_path"].get<std::string>();
  ASSERT_EQ(install_path_, DemoPath("Product/win"));
}

ProcessResult ToolTest::OnDemo(const std::vector<std::string>& args, bool stderr_terminal) const {
  std::vector<std::string> all = {"--install-path", install_path_};
  all.insert(all.end(), args.begin(), args.end());
  return Kovinst(all, stderr_terminal);
}

Files ToolTest::DemoFiles() const {
  Files files;
  const std::string prefix = "demo/";
  for (const std::string& entry : tree_.Snapshot()) {
    // The split is at the first '=', so content may itself contain that character. For an entry
    // without one, npos + 1 wraps to 0 and the value is the whole entry.
    const std::size_t equal = entry.find('=');
    const std::string path = entry.substr(0, equal);
    if (path.compare(0, prefix.size(), prefix) == 0) {
      files[path.substr(prefix.size())] = entry.substr(equal + 1);
    }
  }
  return files;
}

std::string ToolTest::Relative(const std::string& path) const {
  // The separator at the end keeps a sibling such as "demo2" from passing as a path inside "demo".
  const std::string root = tree_.Path("demo") + Sep();
  if (path.compare(0, root.size(), root) != 0) return "<outside the demo: " + path + ">";
  std::string relative = path.substr(root.size());
  for (char& c : relative) c = c == Sep()[0] ? '/' : c;
  return relative;
}

nlohmann::json Json(const ProcessResult& result) {
  try {
    return nlohmann::json::parse(result.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not JSON (" << e.what() << "):\n" << result.out;
    // The failure is already recorded, so an empty object lets the caller continue.
    return nlohmann::json::object();
  }
}

// A final line feed adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void ExpectCleanRun(const ProcessResult& result, const std::string& what) {
  for (const std::string& line : Lines(result.out)) {
    EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos)
        << what << ": an empty line on standard output:\n"
        << result.out;
  }
  EXPECT_FALSE(std::regex_search(result.out + result.err, std::regex("0x[0-9a-fA-F]{6,}")))
      << what << ": something like a pointer:\n"
      << result.out << result.err;
  if (result.exit_status != 1 && result.exit_status != 2) {
    // Nothing, or warnings only (an unsigned payload installed).
    for (const std::string& line : Lines(result.err)) {
      EXPECT_EQ(line.rfind("kovinst: warning: ", 0), 0u) << what << ": " << result.err;
    }
  } else {
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << what << ": standard error:\n" << result.err;
    EXPECT_EQ(lines[0].rfind("kovinst: ", 0), 0u) << what << ": " << lines[0];
    EXPECT_GT(lines[0].size(), 12u) << what << ": " << lines[0];
  }
}

}  // namespace kovtest
