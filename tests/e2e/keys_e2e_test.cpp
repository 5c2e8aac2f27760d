// The keys end to end: the bytes the board receives (tavsim's --record) for keys as xterm and
// tmux send them, in the PC's key map and the terminal's; a bracketed paste; the prefix key;
// what tavterm asks of the terminal for its keys and gives back; the configuration file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/vterm_harness.h"
#include "term/window_title.h"

namespace tav::e2e {
namespace {

namespace fs = std::filesystem;

std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// A tavsim that records what it receives, and a session on it in a terminal.
struct Recorded {
  explicit Recorded(std::vector<std::string> args = {}, std::vector<std::string> envs = {})
      : record((fs::temp_directory_path() /
                ("tav-keys-" + std::to_string(::getpid()) + "-" + std::to_string(Next()) + ".bin"))
                   .string()),
        sim({"--no-pacing", "--record", record}),
        t(Made(sim.Link(), args, envs)) {}
  ~Recorded() { fs::remove(record); }
  static int Next() {
    static int n = 0;
    return n++;
  }
  static Program Made(const std::string& link, const std::vector<std::string>& args,
                      const std::vector<std::string>& envs) {
    Program p = TavtermOn(link);
    for (const std::string& a : args) p.argv.push_back(a);
    for (size_t i = 0; i + 1 < envs.size(); i += 2) p.env.push_back({envs[i], envs[i + 1]});
    return p;
  }
  // Opens the session and waits until the start-up's queries are over.
  void Open() {
    ASSERT_TRUE(OpenSession(t)) << t.ScreenText();
    start = RecordWhenStill(t, record).size();
  }
  // What the board received since Open, once `count` bytes have come (or after 5 s).
  std::string Sent(size_t count) {
    t.WaitUntil([&] { return FileBytes(record).size() >= start + count; });
    t.Pump(200);
    return FileBytes(record).substr(start);
  }
  std::string record;
  Simulator sim;
  Terminal t;
  size_t start = 0;
};

struct KeyCase {
  const char* what;
  std::string typed;  // what the terminal sends
  std::string sent;   // what the board receives
};

// The PC's key map: the keys xterm and tmux send without telling modifiers apart are sent as
// before; those they tell apart are the PC's codes.
TEST(KeysE2E, PcMapSendsThePcCodes) {
  const std::vector<KeyCase> cases = {
      {"letters, Tab, Ctrl-B", "ab\t\x02", "ab\t\x02"},
      {"F1, F12, Up, PgDn, Del", "\x1bOP\x1b[24~\x1b[A\x1b[6~\x1b[3~",
       Ext(59) + Ext(134) + Ext(72) + Ext(81) + Ext(83)},
      {"Alt-A, Shift-Tab, umlaut",
       "\x1b"
       "a\x1b[Z\xc3\xa4",
       Ext(30) + Ext(15) + "\x84"},
      {"Ctrl-Left, Shift-F1, Ctrl-PgUp", "\x1b[1;5D\x1b[1;2P\x1b[5;5~",
       Ext(115) + Ext(84) + Ext(132)},
      {"Alt-Up, Ctrl-F12", "\x1b[1;3A\x1b[24;5~", Ext(152) + Ext(138)},
      {"modifyOtherKeys Ctrl-Enter, Ctrl-Backspace", "\x1b[27;5;13~\x1b[27;5;127~", "\n\x7f"},
      {"kitty Ctrl-Enter, Ctrl-Backspace", "\x1b[13;5u\x1b[127;5u", "\n\x7f"},
      {"an unknown sequence dropped whole", "\x1b[99;9zq", "q"},
      {"Ctrl-] then ESC", "\x1d\x1b", "\x1b"},
      {"Ctrl-] then Ctrl-R, Enter, Backspace", "\x1d\x12\x1d\r\x1d\x7f", "\x12\r\x08"},
  };
  Recorded r;
  r.Open();
  std::string want;
  for (const KeyCase& c : cases) {
    r.t.Send(c.typed);
    want += c.sent;
    EXPECT_EQ(r.Sent(want.size()), want) << c.what;
    r.t.Pump(150);  // past the escape delay, before the next case
  }
}

// A paste: every byte reaches the board with its line ends as CR, none of it runs a command
// (a pasted ESC does not quit), and it is echoed as text, line under line.
TEST(KeysE2E, BracketedPasteReachesTheBoardAsText) {
  std::string text;
  for (int i = 0; i < 32; ++i) {
    std::string line = "L" + std::to_string(100 + i) + ":";
    if (i == 0) line += "\x1b\x12\x11";
    line.resize(63, 'x');
    text += line + "\r";
  }
  ASSERT_EQ(text.size(), 2048u);
  Recorded r;
  r.Open();
  r.t.Send("\x1b[200~" + text + "\x1b[201~");
  EXPECT_EQ(r.Sent(text.size()), text);
  ASSERT_TRUE(r.t.WaitForText("L131:xxx")) << r.t.ScreenText();
  EXPECT_EQ(r.t.RowText(23), PaddedRow("L131:" + std::string(58, 'x')));
  EXPECT_EQ(r.t.RowText(22), PaddedRow("L130:" + std::string(58, 'x')));
  EXPECT_EQ(r.t.ForegroundRow(23).substr(0, 4), "3333");
  r.t.Send("z");  // the session goes on
  EXPECT_EQ(r.Sent(text.size() + 1), text + "z");
}

// With --paste=keys a paste is read as typed keys, as before: its line end is Enter, no byte.
TEST(KeysE2E, PasteAsKeysIsReadAsTyped) {
  Recorded r({"--paste=keys"});
  r.Open();
  EXPECT_EQ(r.t.Output().find(kPasteOn), std::string::npos);
  r.t.Send("ab\rc");
  EXPECT_EQ(r.Sent(3), "abc");
}

// The terminal's key map, as a picocom user types: Backspace 0x7F, Enter as --enter says, ESC
// and the cursor keys to the board, F1 the help box, Ctrl-Q asking on row 25.
TEST(KeysE2E, TerminalMapForLinuxHabits) {
  Recorded r({"--keys=terminal", "--enter=crlf"});
  r.Open();
  Terminal& t = r.t;
  EXPECT_NE(t.RowText(1).find("F1=Hlp"), std::string::npos) << t.RowText(1);
  EXPECT_NE(t.RowText(8).find("terminal keys"), std::string::npos) << t.RowText(8);
  t.Send("ls\x7f\r");
  t.Pump(150);
  t.Send("\x1b");
  t.Pump(150);
  t.Send("\x1b[A\x1b[1;5D\x1b[15~");
  EXPECT_EQ(r.Sent(18), "ls\x7f\r\n\x1b\x1b[A\x1b[1;5D\x1b[15~");
  t.Send("\x1bOP");  // F1: the help box goes
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(2).find("F1") == std::string::npos; }))
      << t.ScreenText();
  t.Send("\x11");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow("Quit tavterm? y/n"); }))
      << t.ScreenText();
  t.Send("n");
  ASSERT_TRUE(t.WaitUntil([&] { return t.RowText(25) == PaddedRow(""); })) << t.ScreenText();
  t.Send("\x11");
  ASSERT_TRUE(t.WaitForText("Quit tavterm? y/n")) << t.ScreenText();
  t.Send("y");
  EXPECT_EQ(t.WaitExit(8000), 0);
  EXPECT_EQ(FileBytes(r.record).substr(r.start), "ls\x7f\r\n\x1b\x1b[A\x1b[1;5D\x1b[15~");
}

// The keys told apart and bracketed paste are asked for at the start; the kitty protocol's flag
// is pushed once the terminal answers its question; all of it is given back around a stop and
// at the end, whichever way out.
TEST(KeysE2E, KeyModesAreAskedForAndGivenBack) {
  Recorded r;
  r.Open();
  Terminal& t = r.t;
  const std::string& out = t.Output();
  ASSERT_NE(out.find(kOtherKeysOn), std::string::npos);
  ASSERT_NE(out.find(kPasteOn), std::string::npos);
  EXPECT_EQ(out.find(kKittyKeysOn), std::string::npos);  // libvterm does not answer the question
  t.Send("\x1b[?0u");                                    // as kitty answers it
  ASSERT_TRUE(t.WaitUntil([&] { return out.find(kKittyKeysOn) != std::string::npos; }));
  const size_t before = out.size();
  t.Send("\x1b[27u");  // kitty's ESC: the quit key
  ASSERT_TRUE(t.WaitForText("Program termination on user request")) << t.ScreenText();
  ASSERT_EQ(t.WaitExit(8000), 0);
  const std::string end = out.substr(before);
  for (const std::string_view back : {kKittyKeysOff, kOtherKeysOff, kPasteOff}) {
    EXPECT_NE(end.find(back), std::string::npos) << back.substr(1);
  }
  ExpectModesRestored(t);
}

// The configuration file's profile chooses the device and the key map; the command line wins;
// a bad line names the file and the line, and the program does not start.
TEST(KeysE2E, ConfigFileProfiles) {
  Simulator sim({"--no-pacing"});
  const std::string home = sim.Dir() + "/conf";
  fs::create_directories(home + "/tavterm");
  WriteFileBytes(home + "/tavterm/config",
                 "local-echo = on\n[bench]\nport = " + sim.Link() + "\nkeys = terminal\n");
  {
    Program p{{TAVTERM_BIN, "--profile", "bench"}, {{"XDG_CONFIG_HOME", home}}, 25, 80, ""};
    Terminal t(p);
    ASSERT_TRUE(WaitForProbeBar(t)) << t.ScreenText();  // no port question: the profile's device
    EXPECT_NE(t.RowText(1).find("F1=Hlp"), std::string::npos) << t.RowText(1);
    t.Signal(SIGTERM);
    t.WaitExit();
  }
  {
    Program p{
        {TAVTERM_BIN, "--profile=bench", "--keys=pc"}, {{"XDG_CONFIG_HOME", home}}, 25, 80, ""};
    Terminal t(p);
    ASSERT_TRUE(WaitForProbeBar(t)) << t.ScreenText();
    EXPECT_NE(t.RowText(1).find("^H=Hlp"), std::string::npos) << t.RowText(1);
    t.Signal(SIGTERM);
    t.WaitExit();
  }
  WriteFileBytes(home + "/tavterm/config", "[bench]\nkeys = linux\n");
  Program p{{TAVTERM_BIN, "--profile", "bench"}, {{"XDG_CONFIG_HOME", home}}, 25, 80, ""};
  Terminal t(p);
  EXPECT_EQ(t.WaitExit(), 2);
  EXPECT_NE(t.Output().find(home + "/tavterm/config:2: --keys takes pc or terminal, not 'linux'"),
            std::string::npos)
      << t.Output();
}

}  // namespace
}  // namespace tav::e2e
