// The command lines of the commands for scripts: operands, options per command, escapes, and
// the usage errors.
#include "script/script_options.h"

#include <gtest/gtest.h>

#include "script/script_commands.h"
#include "script/script_json.h"

namespace tav {
namespace {

// The whole word must match, case included. A path such as ./receive or a device name in the first
// place is therefore not taken for a command.
TEST(ScriptOptions, CommandWordsAreTheSeven) {
  for (const char* w : {"receive", "send", "query", "block", "capture", "reset", "run"})
    EXPECT_TRUE(IsScriptCommand(w)) << w;
  for (const char* w : {"./receive", "Receive", "/dev/ttyUSB0", "--help", ""})
    EXPECT_FALSE(IsScriptCommand(w)) << w;
}

// Options may stand before, between or after the operands, with the value after a space or after
// '='. Of the words that are no option, the first after the command is the device and the rest are
// operands in their order.
TEST(ScriptOptions, OperandsAndOptionsAnywhere) {
  const ScriptOptions o = ParseScriptOptions(
      {"receive", "-q", "rfc2217://h:4001", "0", "--timeout=1.5", "16", "m.bin"});
  // An empty error means the line was accepted. The ASSERT stops here otherwise, since the fields
  // below would tell nothing about a refused line.
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.device, "rfc2217://h:4001");
  EXPECT_EQ(o.operands, (std::vector<std::string>{"0", "16", "m.bin"}));
  EXPECT_EQ(o.timeout, 1.5);
  const ScriptOptions c = ParseScriptOptions(
      {"capture", "/dev/x", "--send", "E8704.\\r", "--until=done\\x0d\\n", "--seconds", "4"});
  // The arguments hold a backslash and a letter, as a shell passes them on. The parser turns them
  // into bytes, so the eight characters \x0d\n after "done"... become CR and LF.
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.send, "E8704.\r");
  EXPECT_EQ(c.until, "done\r\n");
  EXPECT_EQ(c.seconds, 4);
  // Help is granted even though block's device and operand are absent.
  EXPECT_TRUE(ParseScriptOptions({"block", "--help"}).help);
  // After "--" nothing is read as an option, so "-1" is the first operand after the device d.
  EXPECT_EQ(ParseScriptOptions({"send", "d", "--", "-1", "f"}).operands[0], "-1");
}

TEST(ScriptOptions, UsageErrorsSayWhat) {
  // Options are checked per command: query refuses --format, which block knows and checks for its
  // value. An empty value and an absent one are different errors, as --until "" and the bare
  // --send show.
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
    // The message is looked for inside the error, so the text around it may change without
    // breaking the test.
    EXPECT_NE(o.error.find(message), std::string::npos) << args[0] << ": " << o.error;
  }
}

TEST(ScriptOptions, CEscapes) {
  // A hex escape may have one digit, and ends at the first character that is no hex digit, as at
  // the '[' after \x1b. Octal \101 is 64 + 1 = 65, 'A'. The \0 result needs its length given, or
  // the expected string would end before the NUL.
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
  // Three ways to fail: a backslash with nothing after it, \x without a hex digit, and octal 777,
  // which is 511 and does not fit in a byte.
  EXPECT_FALSE(Unescape("ab\\", got, why));
  EXPECT_FALSE(Unescape("\\xg", got, why));
  EXPECT_FALSE(Unescape("\\777", got, why));
}

TEST(ScriptOptions, EveryCommandHasHelpWithTheExitStatuses) {
  // The status lines are expected in every command's help, also where the command has no --until
  // or --fail-on of its own.
  for (const char* w : {"receive", "send", "query", "block", "capture", "reset", "run"}) {
    const std::string help = ScriptUsage(w);
    EXPECT_TRUE(help.starts_with(std::string("Usage: tavterm ") + w)) << help;
    EXPECT_NE(help.find("7 --until's text did not come"), std::string::npos);
    EXPECT_NE(help.find("10 a --fail-on text came"), std::string::npos);
  }
}

TEST(ScriptOptions, StepsOfARunHaveNoDevice) {
  // With false as second argument no device is expected: every word that is no option is an
  // operand, and device stays empty.
  const ScriptOptions o =
      ParseScriptOptions({"capture", "--until", "> ", "--until=ok\\r", "--fail-on", "ERR",
                          "--until-regex", "^v[0-9]+", "--seconds", "5"},
                         false);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.device, "");
  // A repeated --until adds to the list in the order given, and escapes are undone in each text.
  EXPECT_EQ(o.untils, (std::vector<std::string>{"> ", "ok\r"}));
  EXPECT_EQ(o.failOn, std::vector<std::string>{"ERR"});
  EXPECT_EQ(o.untilRegex, "^v[0-9]+");
  // A lone "-" counts as an operand, not as an option, which makes three here.
  EXPECT_EQ(ParseScriptOptions({"receive", "8192", "4096", "-"}, false).operands.size(), 3u);
  // The number sleep takes lands in seconds, the field that capture's --seconds fills.
  EXPECT_EQ(ParseScriptOptions({"sleep", "0.5"}, false).seconds, 0.5);
  const ScriptOptions send = ParseScriptOptions({"send", "8192", "--data", "AAH/"}, false);
  ASSERT_EQ(send.error, "");
  // "AAH/" stands for the 6-bit values 0, 0, 7 and 63, which make the bytes 00 01 FF. The length
  // is given because the first byte is a NUL.
  EXPECT_EQ(send.data, std::string("\x00\x01\xff", 3));
  const ScriptOptions reset = ParseScriptOptions({"reset", "/dev/x", "dtr:5", "break"});
  // A step keeps its own number, and break without one gets 100.
  EXPECT_EQ(board::ResetStepsText(reset.reset), "dtr:5 break:100");
  const ScriptOptions run =
      ParseScriptOptions({"run", "--keep-going", "--reset=rts", "--no-reset", "d", "-"});
  // --reset and --no-reset together are no error, and noReset is set all the same.
  ASSERT_EQ(run.error, "");
  EXPECT_TRUE(run.keepGoing && run.noReset);
  EXPECT_EQ(run.operands, std::vector<std::string>{"-"});
  EXPECT_TRUE(ParseScriptOptions({"receive", "--progress=json", "d", "0", "1", "f"}).progressJson);

  // Without a device the usage text leaves DEVICE out too, so two operands for receive are one too
  // few.
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
      {{"sleep", "soon"}, "sleep: takes a number of seconds"},
      {{"run", "-"}, "no command 'run'"},  // no run inside a run
      {{"receive", "1", "2"}, "receive: takes START COUNT FILE"},
      {{"send", "0", "--data", "A==="}, "--data takes base64"},
      {{"reset", "cts"}, "not 'cts'"},
      {{"capture", "--fail-on", ""}, "--fail-on needs a text"},
      {{"bogus"}, "no command 'bogus'"},
  };
  for (const auto& [args, message] : wrong) {
    const ScriptOptions w = ParseScriptOptions(args, false);
    EXPECT_NE(w.error.find(message), std::string::npos) << args[0] << ": " << w.error;
  }
  // sleep exists only as a step of a run; on a command line with a device it is an unknown
  // command. reset needs at least one step after its device.
  EXPECT_NE(ParseScriptOptions({"sleep", "1"}).error.find("no command 'sleep'"), std::string::npos);
  EXPECT_NE(ParseScriptOptions({"reset", "d"}).error.find("takes DEVICE dtr|rts|break"),
            std::string::npos);
}

TEST(ScriptOptions, StepLinesSplitAsTheShellSplitsThem) {
  // Inside double quotes a backslash goes only before a quote or another backslash; \r keeps its
  // own, so that the option parser can still turn it into a byte. Empty quotes make an empty word,
  // and quoted and bare pieces that touch make one word.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"capture --until '> ' --seconds 5", {"capture", "--until", "> ", "--seconds", "5"}},
      {"  query\tversion  ", {"query", "version"}},
      {"capture --until \"a \\\"b\\\" \\\\ \\r\"", {"capture", "--until", "a \"b\" \\ \\r"}},
      {"send 0 my\\ file", {"send", "0", "my file"}},
      {"capture --until ''", {"capture", "--until", ""}},
      {"x'a'\"b\"c", {"xabc"}},
  };
  for (const auto& [line, words] : cases) {
    std::vector<std::string> got;
    std::string error;
    ASSERT_TRUE(SplitWords(line, got, error)) << line << ": " << error;
    EXPECT_EQ(got, words) << line;
  }
  std::vector<std::string> got;
  std::string error;
  // The error names the kind of quote left open.
  EXPECT_FALSE(SplitWords("capture --until 'open", got, error));
  EXPECT_EQ(error, "an open ' quote");
}

}  // namespace
}  // namespace tav
