// The command line: each form of the device, the listing and echo switches, and the wrong ones.
#include "tavterm/options.h"

#include <gtest/gtest.h>

#include "tavterm/config_file.h"

namespace tav {
namespace {

// Each row is parsed from scratch and must give an empty error as well as the expected values. A
// repeated switch takes its last value, so off then on ends as true, and after "--" a word with a
// leading dash is a device.
TEST(Options, EveryFormOfTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    std::string device;
    // Echo is expected on in each row that does not turn it off, so a changed default shows up
    // here at once.
    bool localEcho, listPorts;
  } cases[] = {
      {{}, "", true, false},
      {{"/dev/ttyUSB0"}, "/dev/ttyUSB0", true, false},
      {{"-p", "/dev/ttyUSB0"}, "/dev/ttyUSB0", true, false},
      {{"-p/dev/ttyACM0"}, "/dev/ttyACM0", true, false},
      {{"--port", "/dev/ttyS1"}, "/dev/ttyS1", true, false},
      {{"--port=/dev/serial/by-id/x"}, "/dev/serial/by-id/x", true, false},
      {{"--local-echo=off", "/dev/ttyUSB0"}, "/dev/ttyUSB0", false, false},
      {{"--local-echo", "off"}, "", false, false},
      {{"--local-echo=off", "--local-echo=on"}, "", true, false},
      {{"-l"}, "", true, true},
      {{"--list-ports"}, "", true, true},
      {{"--", "-odd-name"}, "-odd-name", true, false},
      // The same device twice is one device; a network form is passed through as it is.
      {{"-p", "/dev/ttyUSB0", "/dev/ttyUSB0"}, "/dev/ttyUSB0", true, false},
      {{"rfc2217://127.0.0.1:2000"}, "rfc2217://127.0.0.1:2000", true, false},
  };
  for (const auto& c : cases) {
    const Options o = ParseOptions(c.args);
    // The rows carry no name, so the printed argument list tells which one failed.
    const std::string line = testing::PrintToString(c.args);
    EXPECT_EQ(o.error, "") << line;
    EXPECT_EQ(o.device, c.device) << line;
    EXPECT_EQ(o.localEcho, c.localEcho) << line;
    EXPECT_EQ(o.listPorts, c.listPorts) << line;
  }
}

TEST(Options, MouseIsOnUnlessTurnedOff) {
  EXPECT_TRUE(ParseOptions({}).mouse);
  EXPECT_FALSE(ParseOptions({"--mouse=off"}).mouse);
  EXPECT_FALSE(ParseOptions({"--mouse", "off", "/dev/ttyUSB0"}).mouse);
  EXPECT_TRUE(ParseOptions({"--mouse=off", "--mouse=on"}).mouse);
  // The word after a bare --mouse is used up as its value. Were it left over, "off" would count as
  // a device and clash with the real one.
  EXPECT_EQ(ParseOptions({"--mouse", "off", "/dev/ttyUSB0"}).device, "/dev/ttyUSB0");
}

TEST(Options, ResetAfterTheOpeningOrNone) {
  const Options o = ParseOptions({"--reset", "dtr:200,break", "/dev/ttyUSB0"});
  // Steps are split at the comma and keep their order. A step without :MS gets 100, so
  // "dtr:200,break" becomes "dtr:200 break:100".
  EXPECT_EQ(board::ResetStepsText(o.reset), "dtr:200 break:100");
  EXPECT_EQ(o.device, "/dev/ttyUSB0");
  EXPECT_EQ(board::ResetStepsText(ParseOptions({"--reset=rts"}).reset), "rts:100");
  EXPECT_TRUE(ParseOptions({}).reset.empty());
  // This is a flag of its own, not an empty step list: the list is empty by default too, while
  // noReset is then false.
  EXPECT_TRUE(ParseOptions({"--no-reset"}).noReset);
  EXPECT_FALSE(ParseOptions({}).noReset);
}

// The messages are compared in full, so a change of wording has to be made here as well. A switch
// with its value missing is reported like one with an empty value, and two devices are an error
// just when they differ, whether or not -p introduced the first.
TEST(Options, WrongCommandLinesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-p"}, "-p needs a device"},
      {{"--port"}, "--port needs a device"},
      {{"--port="}, "--port needs a device"},
      {{"--local-echo=maybe"}, "--local-echo takes on or off, not 'maybe'"},
      {{"--local-echo"}, "--local-echo takes on or off, not ''"},
      {{"--mouse=wheel"}, "--mouse takes on or off, not 'wheel'"},
      {{"--reset=cts"},
       "--reset: a reset step is dtr, rts or break with an optional :MS, not "
       "'cts'"},
      {{"/dev/ttyUSB0", "/dev/ttyUSB1"}, "two devices given: '/dev/ttyUSB0' and '/dev/ttyUSB1'"},
      {{"-p", "/dev/ttyUSB0", "/dev/ttyUSB1"},
       "two devices given: '/dev/ttyUSB0' and '/dev/ttyUSB1'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseOptions(c.args).error, c.error) << testing::PrintToString(c.args);
  }
}

TEST(Options, HelpNamesEveryOption) {
  const Options help = ParseOptions({"--help"});
  EXPECT_TRUE(help.help);
  EXPECT_TRUE(ParseOptions({"-h"}).help);
  EXPECT_TRUE(ParseOptions({"--version"}).version);
  const std::string text = UsageText();
  // Each piece is searched for on its own, so the order and layout of the help text may change
  // freely.
  for (const char* option :
       {"[OPTIONS] [DEVICE]", "-p, --port DEVICE", "-l, --list-ports", "--local-echo=on|off",
        "--mouse=on|off", "--reset STEPS", "--no-reset", "--help", "--version", "TAVTERM_COM1",
        "rfc2217://HOST:PORT", "tcp://HOST:PORT", "gensio:STACK"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

// The folders the listing reads move only for the tests.
TEST(Options, ListingFoldersCanBeMoved) {
  const Options o = ParseOptions({"-l", "--dev-dir=/tmp/d", "--sys-dir=/tmp/s"});
  EXPECT_EQ(o.devDir, "/tmp/d");
  EXPECT_EQ(o.sysDir, "/tmp/s");
  EXPECT_EQ(ParseOptions({}).devDir, "/dev");
  EXPECT_EQ(ParseOptions({}).sysDir, "/sys");
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

TEST(Options, KeyMapPasteAndProfile) {
  const Options pc = ParseOptions({});
  EXPECT_FALSE(pc.keyMap.terminal);
  EXPECT_TRUE(pc.pasteText);
  // Both spellings are mixed on purpose: a value joined with "=" and a value as the next word must
  // work side by side.
  const Options o = ParseOptions({"--keys=terminal", "--backspace", "bs", "--enter=crlf",
                                  "--paste=keys", "--profile", "bench", "--no-config"});
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.keyMap.terminal);
  EXPECT_EQ(o.keyMap.backspace, "\x08");
  EXPECT_EQ(o.keyMap.enter, "\r\n");
  EXPECT_FALSE(o.pasteText);
  EXPECT_EQ(o.profile, "bench");
  EXPECT_TRUE(o.noConfig);
  EXPECT_EQ(ParseOptions({"--enter=none"}).keyMap.enter, "");
  EXPECT_EQ(ParseOptions({"--enter=lf"}).keyMap.enter, "\n");
  EXPECT_EQ(ParseOptions({"--keys=pc"}).error, "");
  // Values must match exactly. A trailing carriage return is not trimmed, and the message repeats
  // it as it came.
  EXPECT_EQ(ParseOptions({"--enter=cr\r"}).error, "--enter takes cr, lf, crlf or none, not 'cr\r'");
  EXPECT_EQ(ParseOptions({"--keys=linux"}).error, "--keys takes pc or terminal, not 'linux'");
  EXPECT_EQ(ParseOptions({"--backspace"}).error, "--backspace takes del or bs, not ''");
  EXPECT_EQ(ParseOptions({"--profile"}).error, "--profile needs a name");
}

// A relative first argument is passed over just like a null one, and the path is then built under
// the home folder. Both arguments may be null.
TEST(ConfigFile, PathFollowsXdgConfigHome) {
  EXPECT_EQ(ConfigPath("/x/conf", "/home/u"), "/x/conf/tavterm/config");
  EXPECT_EQ(ConfigPath(nullptr, "/home/u"), "/home/u/.config/tavterm/config");
  EXPECT_EQ(ConfigPath("relative", "/home/u"), "/home/u/.config/tavterm/config");
  EXPECT_EQ(ConfigPath("", nullptr), "");
}

// Lines above the first section hold for each profile, and a section adds its own when it is asked
// for. Names work with or without the leading dashes, and blanks around the value and the quotes
// are taken off.
TEST(ConfigFile, ProfilesAndTheCommandLineOverThem) {
  const std::string text =
      "# the bench\n"
      "keys = terminal\n"
      "local-echo=off\n"
      "\n"
      "[board]\n"
      "  port = \"/dev/ttyUSB0\"  \n"
      "--enter = lf\n"
      "[other]\n"
      "port = /dev/ttyS1\n"
      "paste = keys\n";
  Options o;
  EXPECT_EQ(ReadConfig(text, "F", "", o), "");
  EXPECT_TRUE(o.keyMap.terminal);
  EXPECT_FALSE(o.localEcho);
  EXPECT_EQ(o.device, "");
  // paste = keys stands in [other], so it must not leak into a read that asked for no profile.
  EXPECT_TRUE(o.pasteText);

  Options board;
  EXPECT_EQ(ReadConfig(text, "F", "board", board), "");
  EXPECT_EQ(board.device, "/dev/ttyUSB0");
  EXPECT_EQ(board.keyMap.enter, "\n");
  EXPECT_TRUE(board.pasteText);
  // The command line wins, its device too.
  const Options line = ParseOptions({"--local-echo=on", "/dev/ttyACM0"}, board);
  // The parse starts from the options read from the file. Their device is a default to be
  // replaced, so a different one on the command line is no "two devices" error.
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.device, "/dev/ttyACM0");
  EXPECT_TRUE(line.localEcho);
  // What the command line leaves unsaid keeps the value from the file.
  EXPECT_EQ(line.keyMap.enter, "\n");
  EXPECT_EQ(ParseOptions({}, board).device, "/dev/ttyUSB0");
}

TEST(ConfigFile, ABadLineIsNamedWithTheFileAndItsNumber) {
  const struct {
    std::string text, profile, error;
  } cases[] = {
      {"keys = terminal\nkeyz = pc\n", "", "F:2: unknown option 'keyz'"},
      {"\n[x]\nenter = dos\n", "", "F:3: --enter takes cr, lf, crlf or none, not 'dos'"},
      {"just words\n", "", "F:1: not 'option = value' or [NAME]"},
      {"[]\n", "", "F:1: a section is [NAME]"},
      {"[open\n", "", "F:1: a section is [NAME]"},
      {"help = on\n", "", "F:1: unknown option 'help'"},
      {"port =\n", "", "F:1: port needs a device"},
      {"[a]\nkeys = pc\n", "b", "F: no profile [b]"},
  };
  for (const auto& c : cases) {
    // Fresh options for each row, so settings taken before a bad line cannot carry over into the
    // next.
    Options o;
    EXPECT_EQ(ReadConfig(c.text, "F", c.profile, o), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tav
