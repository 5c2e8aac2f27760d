// The command lines of the commands for scripts: operands, options per command, escapes, and
// the usage errors.
#include "script/script_options.h"

#include <gtest/gtest.h>

#include "script/script_commands.h"

namespace tav {
namespace {

TEST(ScriptOptions, CommandWordsAreTheFive) {
  for (const char* w : {"receive", "send", "query", "block", "capture"})
    EXPECT_TRUE(IsScriptCommand(w)) << w;
  // Only the exact lower-case word is a command, so a path such as ./receive or a device name in
  // first place is not mistaken for one.
  for (const char* w : {"./receive", "Receive", "/dev/ttyUSB0", "--help", ""})
    EXPECT_FALSE(IsScriptCommand(w)) << w;
}

TEST(ScriptOptions, OperandsAndOptionsAnywhere) {
  // The first word that is not an option after the command is the device, and the rest are
  // operands in order. Options may stand between them, with the value after "=" or as the next
  // word.
  const ScriptOptions o = ParseScriptOptions(
      {"receive", "-q", "rfc2217://h:4001", "0", "--timeout=1.5", "16", "m.bin"});
  // After a parse error the other fields mean nothing, so the test stops here.
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.device, "rfc2217://h:4001");
  EXPECT_EQ(o.operands, (std::vector<std::string>{"0", "16", "m.bin"}));
  EXPECT_EQ(o.timeout, 1.5);
  // The doubled backslashes pass the escapes on as typed text, and the parser turns them into
  // bytes: \x0d and \n become CR and LF.
  const ScriptOptions c = ParseScriptOptions(
      {"capture", "/dev/x", "--send", "E8704.\\r", "--until=done\\x0d\\n", "--seconds", "4"});
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.send, "E8704.\r");
  EXPECT_EQ(c.until, "done\r\n");
  EXPECT_EQ(c.seconds, 4);
  EXPECT_TRUE(ParseScriptOptions({"block", "--help"}).help);
  // After "--" a leading dash no longer marks an option, so -1 is an ordinary operand. The d
  // before it is the device.
  EXPECT_EQ(ParseScriptOptions({"send", "d", "--", "-1", "f"}).operands[0], "-1");
}

TEST(ScriptOptions, UsageErrorsSayWhat) {
  // Options belong to a command: --format is known to block but not to query. Some errors depend
  // on two options together, as png output without a file.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"receive", "d", "0", "16"}, "receive: takes DEVICE START COUNT FILE"},
      {{"query", "d", "tables"}, "not 'tables'"},
      {{"query", "d", "version", "--format", "csv"}, "query: unknown option '--format'"},
      {{"block", "d", "0", "--format", "gif"}, "not 'gif'"},
      {{"block", "d", "0", "--format", "png"}, "--format png needs -o FILE"},
      {{"capture", "d", "--seconds", "soon"}, "not 'soon'"},
      {{"capture", "d", "--until", ""}, "--until needs a text"},
      {{"capture", "d", "--send", "a\\q"}, "unknown escape \\q"},
      {{"capture", "d", "--send"}, "--send needs a value"},
      {{"send", "d", "0", "f", "--json"}, "unknown option '--json'"},
  };
  for (const auto& [args, message] : cases) {
    const ScriptOptions o = ParseScriptOptions(args);
    // Only part of the message is compared, so the wording around it may change.
    EXPECT_NE(o.error.find(message), std::string::npos) << args[0] << ": " << o.error;
  }
}

TEST(ScriptOptions, CEscapes) {
  // Octal 101 is 65, the letter A, and the explicit length keeps the zero byte after it. One hex
  // digit is enough for \x.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\\r\\n", "a\r\n"},
      {"\\x1b[0m", "\x1b[0m"},
      {"\\e\\a\\t", "\x1b\a\t"},
      {"\\\\", "\\"},
      {"\\101\\0", std::string("A\0", 2)},
      {"\\x4", "\x04"},
  };
  for (const auto& [text, bytes] : cases) {
    std::string got, why;
    ASSERT_TRUE(Unescape(text, got, why)) << text << ": " << why;
    EXPECT_EQ(got, bytes) << text;
  }
  std::string got, why;
  // Three ways to fail: a backslash with nothing after it, \x without a hex digit, and octal 777 =
  // 511, which does not fit a byte.
  EXPECT_FALSE(Unescape("ab\\", got, why));
  EXPECT_FALSE(Unescape("\\xg", got, why));
  EXPECT_FALSE(Unescape("\\777", got, why));
}

TEST(ScriptOptions, EveryCommandHasHelpWithTheExitStatuses) {
  for (const char* w : {"receive", "send", "query", "block", "capture"}) {
    const std::string help = ScriptUsage(w);
    EXPECT_TRUE(help.starts_with(std::string("Usage: tavterm ") + w)) << help;
    // The line for status 7 is expected in the help of each command, not just in that of capture.
    EXPECT_NE(help.find("7 --until's text did not come"), std::string::npos);
  }
}

}  // namespace
}  // namespace tav
