// The progress line: on a terminal only, and not with --quiet. (A pseudo
// terminal stands for the terminal; POSIX only.)
#include <regex>

#include "ToolTest.h"

namespace kovtest {
namespace {

class ProgressTest : public ToolTest {};

TEST_F(ProgressTest, ATransactionOnATerminalShowsEntriesDoneOfHowManyAndTheRate) {
  const std::regex line(
      "\r[^\r\n]+: \\d+ (of \\d+ )?entr(y|ies)( \\(\\d+ %\\))?(, \\d+ entries/s)?(, \\d+ s "
      "left)? *\n");
  struct Case {
    const char* command;
    bool quiet;
  } cases[] = {{"rollback", false}, {"commit", true}, {"remove-hotfix", false}};
  for (const Case& c : cases) {
    const std::string demo = std::string("demo-") + c.command;
    ASSERT_EQ(Kovinst({"demo", tree_.Path(demo)}).exit_status, 0);
    std::vector<std::string> args = {"--install-path", tree_.Path(demo + "/Product/win")};
    if (c.quiet) args.push_back("--quiet");
    args.push_back(c.command);
    const ProcessResult result = Kovinst(args, /*stderr_terminal=*/true);
    EXPECT_EQ(result.exit_status, 0) << c.command << result.err;
    EXPECT_EQ(std::regex_search(result.err, line), !c.quiet) << c.command << ": " << result.err;
    if (c.quiet) {
      EXPECT_EQ(result.err, "") << c.command;
      EXPECT_EQ(result.out, "") << "--quiet prints nothing on standard output";
    }
  }
}

}  // namespace
}  // namespace kovtest
