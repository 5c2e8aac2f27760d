// The key decoder fed the raw bytes of real terminals' keys.
#include "term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/pc_keys.h"
#include "ports/keyboard.h"

namespace tav {
namespace {

// An extended key is two bytes, NUL and then the scan code. The NUL is built by count, since a
// string made from the literal "\0" would be empty.
std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// Runs one fresh decoder over the bytes in a single read and collects its keys in order. The
// delay, if asked for, passes after the last byte and before the first key is taken, so it settles
// only what the bytes left open.
std::vector<std::string> Decode(std::string_view bytes, bool timeout = false,
                                KeyDecoder::Encoding enc = KeyDecoder::Encoding::kUtf8) {
  KeyDecoder d(enc);
  d.Feed(bytes);
  if (timeout) d.TimeoutPassed();
  std::vector<std::string> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  return keys;
}

// An empty key list means the bytes must give no key at all. A row that holds a NUL needs the
// string constructor with a length, as Ctrl-Space has.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> keys;
};

TEST(KeyDecoder, TerminalSequencesGiveThePcKeys) {
  const std::vector<Case> cases = {
      {"letter", "a", {"a"}},
      {"Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z", "\x03\x13\x11\x1a", {"\x03", "\x13", "\x11", "\x1a"}},
      {"Enter in nonl mode", "\r", {"\r"}},
      {"Ctrl-J", "\n", {"\n"}},
      {"DEL is Backspace", "\x7f", {"\x08"}},
      {"BS is Backspace", "\x08", {"\x08"}},
      {"Tab", "\t", {"\t"}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"F1-F5 vt",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"F6-F10",
       "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
      {"F11 F12", "\x1b[23~\x1b[24~", {Ext(133), Ext(134)}},
      {"F1 with CSI 1 P", "\x1b[1P", {Ext(59)}},
      {"Shift-F2", "\x1b[1;2Q", {Ext(85)}},
      {"Linux console F1 F5", "\x1b[[A\x1b[[E", {Ext(59), Ext(63)}},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"Ctrl-Up", "\x1b[1;5A", {Ext(141)}},
      {"Home End xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"Home End vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"Ctrl-Del", "\x1b[3;5~", {Ext(147)}},
      {"Shift-Tab", "\x1b[Z", {Ext(15)}},
      {"Alt-A Alt-Q Alt-Z Alt-M",
       "\x1b"
       "a\x1bq\x1bz\x1bm",
       {Ext(30), Ext(16), Ext(44), Ext(50)}},
      {"Alt-Shift-X", "\x1bX", {Ext(45)}},
      {"Alt-1 Alt-0",
       "\x1b"
       "1\x1b"
       "0",
       {Ext(120), Ext(129)}},
      {"ESC then Up", "\x1b\x1b[A", {"\x1b", Ext(72)}},
      {"ESC then F1", "\x1b\x1bOP", {"\x1b", Ext(59)}},
      {"ESC then F5", "\x1b\x1b[15~", {"\x1b", Ext(63)}},
      {"keypad application mode", "\x1bOq\x1bOM", {"1", "\r"}},
      {"unknown CSI dropped whole", "\x1b[99~x", {"x"}},
      {"overlong parameter dropped", "\x1b[99999999999999999999~x", {"x"}},
      {"leading zeros still a key", "\x1b[000000000000003~", {Ext(83)}},
      {"mouse report dropped", "\x1b[<0;12;5Mx", {"x"}},
      {"focus report dropped", "\x1b[Ix", {"x"}},
      {"Alt-Enter", "\x1b\ry", {Ext(28), "y"}},
      {"umlaut", "\xc3\xa4", {"\x84"}},
      {"sharp s and box glyph", "\xc3\x9f\xe2\x94\x80", {"\xe1", "\xc4"}},
      {"character without a PC glyph dropped",
       "\xe2\x82\xac"
       "b",
       {"b"}},
      {"smiley never becomes Ctrl-A", "\xe2\x98\xba", {}},
      {"stray continuation byte dropped", "\x80z", {"z"}},
      {"broken character dropped", "\xc3z", {"z"}},
      {"Ctrl-Space", std::string("\0", 1), {Ext(3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

// Shift, Ctrl and Alt with the extended keys: the PC's own codes, whichever way the terminal
// writes the modifier (xterm's parameter, the old SS3 digit, rxvt's Home and End).
TEST(KeyDecoder, ModifiedExtendedKeysGiveThePcCodes) {
  const struct {
    const char* key;
    const char* plain;  // the terminal's sequence without the modifier's "; m"
    int shift, ctrl, alt;
  } rows[] = {
      {"F1", "\x1b[1P", 84, 94, 104},     {"F4", "\x1b[1S", 87, 97, 107},
      {"F5", "\x1b[15~", 88, 98, 108},    {"F10", "\x1b[21~", 93, 103, 113},
      {"F11", "\x1b[23~", 135, 137, 139}, {"F12", "\x1b[24~", 136, 138, 140},
      {"Home", "\x1b[1H", 71, 119, 151},  {"End", "\x1b[1F", 79, 117, 159},
      {"Up", "\x1b[1A", 72, 141, 152},    {"Down", "\x1b[1B", 80, 145, 160},
      {"Left", "\x1b[1D", 75, 115, 155},  {"Right", "\x1b[1C", 77, 116, 157},
      {"PgUp", "\x1b[5~", -1, 132, 153},  {"PgDn", "\x1b[6~", -1, 118, 161},
      {"Ins", "\x1b[2~", 82, 146, 162},   {"Del", "\x1b[3~", 83, 147, 163},
  };
  for (const auto& r : rows) {
    const std::string plain = r.plain;
    const std::string head = plain.substr(0, plain.size() - 1),
                      final = plain.substr(plain.size() - 1);
    const int want[] = {r.shift, r.ctrl, r.alt, r.ctrl, r.alt};
    const char* mods[] = {"2", "5", "3", "6", "7"};  // Ctrl-Shift is Ctrl, Ctrl-Alt is Alt
    for (int i = 0; i < 5; ++i) {
      if (want[i] < 0) continue;  // Shift-PgUp/PgDn are the history's
      EXPECT_EQ(Decode(head + ";" + mods[i] + final), std::vector<std::string>{Ext(want[i])})
          << r.key << " modifier " << mods[i];
    }
  }
  const std::vector<Case> cases = {
      {"Ctrl-F1 as SS3 with a digit", "\x1bO5P", {Ext(94)}},
      {"Ctrl-Home rxvt", "\x1b[7;5~", {Ext(119)}},
      {"Meta counts as Alt", "\x1b[1;9A", {Ext(152)}},
      {"kitty's F3", "\x1b[13~", {Ext(61)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

// Keys that only xterm's modifyOtherKeys and the kitty keyboard protocol tell apart, and the
// ordinary keys they write in their own way.
TEST(KeyDecoder, ModifyOtherKeysAndKittyKeys) {
  const std::vector<Case> cases = {
      {"Ctrl-Backspace", "\x1b[27;5;127~\x1b[127;5u\x1b[27;5;8~", {"\x7f", "\x7f", "\x7f"}},
      {"Ctrl-Enter", "\x1b[27;5;13~\x1b[13;5u", {"\n", "\n"}},
      {"ESC", "\x1b[27u\x1b[27;1;27~", {"\x1b", "\x1b"}},
      {"Ctrl-letters", "\x1b[27;5;114~\x1b[113;5u\x1b[27;6;72~", {"\x12", "\x11", "\x08"}},
      {"Ctrl-] and Ctrl-@", "\x1b[93;5u\x1b[64;5u\x1b[32;5u", {"\x1d", Ext(3), Ext(3)}},
      {"Shift-letter", "\x1b[27;2;65~\x1b[97;2u", {"A", "a"}},
      {"Alt-letter, Alt-Enter", "\x1b[97;3u\x1b[27;3;13~", {Ext(30), Ext(28)}},
      {"Alt-! is Alt-1", "\x1b[27;4;33~", {Ext(120)}},
      {"Tab, Shift-Tab", "\x1b[9;5u\x1b[9;2u", {"\t", Ext(15)}},
      {"Ctrl-digit keeps the digit", "\x1b[49;5u", {"1"}},
      {"umlaut", "\x1b[228;2u", {"\x84"}},
      {"kitty's keypad",
       "\x1b[57399u\x1b[57413u\x1b[57414u\x1b[57419;5u",
       {"0", "+", "\r", Ext(141)}},
      {"kitty's own other keys dropped", "\x1b[57441ux", {"x"}},
      {"sub-parameters passed over", "\x1b[97:65;5u", {"\x01"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

// xterm keeps Ctrl-Backspace as the byte 8 under modifyOtherKeys; once it has said that
// modifyOtherKeys is in force and its Backspace sends 0x7F, a byte 8 is Ctrl-Backspace.
TEST(KeyDecoder, CtrlBackspaceToldApartOnlyWhereTheTerminalSaysSo) {
  const auto keys = [](char erase, std::string_view answer) {
    KeyDecoder d;
    d.SetBackspaceByte(erase);
    d.Feed(answer);
    d.Feed("\x7f\x08");
    std::vector<std::string> out;
    while (d.HasKey()) out.push_back(d.TakeKey());
    return out;
  };
  const std::vector<std::string> same = {"\x08", "\x08"}, apart = {"\x08", "\x7f"};
  EXPECT_EQ(keys(0x7f, ""), same);
  EXPECT_EQ(keys(0x7f, "\x1b[>4;2m"), apart);
  EXPECT_EQ(keys(0x7f, "\x1b[>4;0m"), same);
  EXPECT_EQ(keys(0x08, "\x1b[>4;2m"), same);
}

TEST(KeyDecoder, KittyAnswerIsNoKeyAndIsTold) {
  KeyDecoder d;
  d.Feed("\x1b[?1ua");
  EXPECT_TRUE(d.TakeKittyAnswer());
  EXPECT_FALSE(d.TakeKittyAnswer());
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), "a");
  EXPECT_FALSE(d.HasKey());
}

// ESC and a character within the delay: Alt with that key as the PC gives it, or the key alone
// where the PC has no Alt code for it; never nothing.
TEST(KeyDecoder, EscAndACharacterAreNeverBothLost) {
  const std::vector<Case> cases = {
      {"Alt-.", "\x1b.", {Ext(52)}},
      {"Alt-[ timed out", "\x1b[", {"["}},
      {"Alt-! is Alt-1", "\x1b!", {Ext(120)}},
      {"Alt-? is Alt-/", "\x1b?", {Ext(53)}},
      {"Alt-blank is the blank", "\x1b ", {" "}},
      {"Ctrl-Alt-R is Alt-R", "\x1b\x12", {Ext(19)}},
      {"Alt-Backspace", "\x1b\x7f", {Ext(14)}},
      {"Alt-umlaut is the umlaut", "\x1b\xc3\xa4", {"\x84"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, true), c.keys) << c.what;
}

// A paste is one key of text, however the reads cut it: its line ends CR, its characters the
// PC's, its control bytes and escape sequences text like the rest.
TEST(KeyDecoder, BracketedPasteIsOneKeyOfText) {
  const std::string bytes = "x\x1b[200~ab\r\ncd\nESC\x1b\x12\x11\x1b[A\xc3\xa4\r\x1b[201~y";
  const std::string text = std::string(kPasteKey) + "ab\rcd\rESC\x1b\x12\x11\x1b[A\x84\r";
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    KeyDecoder d;
    d.Feed(bytes.substr(0, cut));
    EXPECT_FALSE(d.Pending() && cut > 7 && cut < bytes.size() - 7) << "cut at " << cut;
    d.Feed(bytes.substr(cut));
    std::vector<std::string> keys;
    while (d.HasKey()) keys.push_back(d.TakeKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"x", text, "y"})) << "cut at " << cut;
  }
  // The escape delay passing inside a paste changes nothing.
  KeyDecoder d;
  d.Feed("\x1b[200~a\x1b");
  d.TimeoutPassed();
  d.Feed("[201~");
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), std::string(kPasteKey) + "a");
  EXPECT_EQ(Decode("\x1b[201~z"), std::vector<std::string>{"z"});  // an end alone is dropped
}

TEST(KeyDecoder, EscAloneIsEscOnlyAfterTheDelay) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_FALSE(d.HasKey());
  // A lone ESC may still open a sequence, so it is held back, and Pending says that the delay has
  // something to decide.
  EXPECT_TRUE(d.Pending());
  d.TimeoutPassed();
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), "\x1b");
  EXPECT_FALSE(d.Pending());

  EXPECT_EQ(Decode("\x1b\x1b", true), (std::vector<std::string>{"\x1b", "\x1b"}));
  // ESC pressed twice and then a letter: one ESC key, then Alt+letter.
  EXPECT_EQ(Decode("\x1b\x1b"
                   "a"),
            (std::vector<std::string>{"\x1b", Ext(30)}));
}

TEST(KeyDecoder, SequencesSplitOverReadsAreJoined) {
  const std::string bytes = "\x1b[1;5A\x1b[21~\xc3\xb6";
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    KeyDecoder d;
    d.Feed(bytes.substr(0, cut));
    d.Feed(bytes.substr(cut));
    std::vector<std::string> keys;
    while (d.HasKey()) keys.push_back(d.TakeKey());
    EXPECT_EQ(keys, (std::vector<std::string>{Ext(141), Ext(68), "\x94"})) << "cut at " << cut;
  }
}

// ESC and the start of a sequence, then nothing for the delay: the ESC is dropped (never the ESC
// key, which quits) and the bytes after it are typed keys.
TEST(KeyDecoder, UnfinishedSequenceAtTheDelayGivesTheBytesAfterTheEsc) {
  // Only the ESC that opened the sequence is lost. In ESC ESC [ the first ESC was already a key of
  // its own, so it stays.
  const std::vector<Case> cases = {{"CSI", "\x1b[", {"["}},
                                   {"CSI with parameters", "\x1b[1;5", {"[", "1", ";", "5"}},
                                   {"SS3", "\x1bO", {"O"}},
                                   {"Linux console F-key", "\x1b[[", {"[", "["}},
                                   {"ESC key, then ESC [", "\x1b\x1b[", {"\x1b", "["}},
                                   // An unfinished mouse report, then an ESC alone: both had
                                   // their delay.
                                   {"then a lone ESC", "\x1b[Mu\x1b", {"[", "M", "u", "\x1b"}}};
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, true), c.keys) << c.what;
  // The keys typed after it are decoded as ever.
  KeyDecoder d;
  d.Feed("\x1b[");
  d.TimeoutPassed();
  EXPECT_FALSE(d.Pending());
  // The d would end a CSI sequence and be swallowed with it if the old state were left. It has to
  // arrive as a letter.
  d.Feed("d\x1b[A");
  std::vector<std::string> keys;
  while (d.HasKey()) keys.push_back(d.TakeKey());
  EXPECT_EQ(keys, (std::vector<std::string>{"[", "d", Ext(72)}));
}

// A slow link: ESC, then the rest of the key's sequence a moment later, with no delay passed in
// between, is that key and no ESC.
TEST(KeyDecoder, EscFollowedByTheRestBeforeTheDelayIsTheKey) {
  const std::vector<Case> cases = {
      {"Up", "[A", {Ext(72)}}, {"F1", "OP", {Ext(59)}}, {"Ctrl-Up", "[1;5A", {Ext(141)}}};
  for (const Case& c : cases) {
    KeyDecoder d;
    d.Feed("\x1b");
    EXPECT_TRUE(d.Pending());
    for (char b : c.bytes) {
      EXPECT_FALSE(d.HasKey()) << c.what;
      d.Feed(std::string(1, b));
    }
    std::vector<std::string> keys;
    while (d.HasKey()) keys.push_back(d.TakeKey());
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_FALSE(d.Pending()) << c.what;
  }
}

// A typed character split over reads waits for its bytes, however long the delay has passed.
TEST(KeyDecoder, PartialCharacterWaitsThroughTheDelay) {
  KeyDecoder d;
  d.Feed("\xe2\x94");
  EXPECT_FALSE(d.Pending());  // nothing for the escape delay to decide
  // The delay must leave these two bytes in place, because the third completes ─, which is 0xC4 in
  // the PC character set.
  d.TimeoutPassed();
  d.Feed("\x80");
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), "\xc4");
  // Broken off by another key, what came of it is dropped and the key stays.
  EXPECT_EQ(Decode("\xc3\x1b[A"), std::vector<std::string>{Ext(72)});
}

// A unit, a sign or a leading space makes the value invalid and gives the default of 100, as does
// unset or empty. Zero is a valid delay, and a number too large is capped at 10000 instead of
// falling back.
TEST(KeyDecoder, EscapeDelayComesFromEscDelay) {
  const struct {
    const char* value;
    int ms;
  } cases[] = {{nullptr, 100}, {"", 100},   {"250", 250}, {"0", 0},
               {"25ms", 100},  {"-5", 100}, {" 50", 100}, {"99999999999", 10000}};
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeDelayMs(c.value), c.ms) << (c.value ? c.value : "(unset)");
  }
}

// Here each byte is a whole character, so 0xE4 and 0xDF give the keys that UTF-8 needs two bytes
// for.
TEST(KeyDecoder, Latin1TerminalCharacters) {
  EXPECT_EQ(Decode("\xe4\xdf", false, KeyDecoder::Encoding::kLatin1),
            (std::vector<std::string>{"\x84", "\xe1"}));
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

TEST(KeyDecoder, WheelAndShiftPagesScrollTheHistoryAndOtherMouseReportsAreDropped) {
  const std::string up(kWheelUpKey), down(kWheelDownKey);
  const std::vector<Case> cases = {
      {"SGR wheel up", "\x1b[<64;10;5M", {up}},
      {"SGR wheel down", "\x1b[<65;1;1M", {down}},
      {"SGR wheel up with Shift and Ctrl", "\x1b[<84;3;3M", {up}},
      {"SGR click and release", "\x1b[<0;12;7M\x1b[<0;12;7m", {}},
      {"SGR right click, then a letter", "\x1b[<2;1;1Ma", {"a"}},
      {"X10 wheel up, then a letter", "\x1b[M`!!b", {up, "b"}},
      {"X10 click", "\x1b[M !!", {}},
      {"Shift-PgUp", "\x1b[5;2~", {std::string(kPageBackKey)}},
      {"Shift-PgDn", "\x1b[6;2~", {std::string(kPageForwardKey)}},
      {"Ctrl-PgUp is the PC's", "\x1b[5;5~", {Ext(132)}},
      {"PgUp", "\x1b[5~", {Ext(73)}},
      {"three notches", "\x1b[<64;1;1M\x1b[<64;1;1M\x1b[<64;1;1M", {up, up, up}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
  for (const Case& c : cases) {
    for (const std::string& k : c.keys)
      EXPECT_EQ(IsScrollKey(k), k.size() == 2 && k != Ext(73) && k != Ext(132));
  }
  // A report split over reads is one report.
  KeyDecoder d;
  d.Feed("\x1b[<6");
  d.Feed("4;20;");
  EXPECT_FALSE(d.HasKey());
  d.Feed("3M");
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), up);
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

// The terminal key map sends the extended keys as xterm writes them; each reads back as the key.
TEST(TerminalSequence, XtermSequencesOfThePcKeys) {
  const std::vector<std::pair<std::string, std::string>> known = {{Ext(72), "\x1b[A"},
                                                                  {Ext(71), "\x1b[H"},
                                                                  {Ext(79), "\x1b[F"},
                                                                  {Ext(59), "\x1bOP"},
                                                                  {Ext(63), "\x1b[15~"},
                                                                  {Ext(134), "\x1b[24~"},
                                                                  {Ext(115), "\x1b[1;5D"},
                                                                  {Ext(84), "\x1b[1;2P"},
                                                                  {Ext(132), "\x1b[5;5~"},
                                                                  {Ext(119), "\x1b[1;5H"},
                                                                  {Ext(30),
                                                                   "\x1b"
                                                                   "a"},
                                                                  {Ext(15), "\x1b[Z"},
                                                                  {Ext(3), std::string(1, '\0')},
                                                                  {Ext(250), ""},
                                                                  {"a", ""}};
  for (const auto& [key, bytes] : known) EXPECT_EQ(TerminalSequence(key), bytes);
  for (int scan = 1; scan < 256; ++scan) {
    const std::string key = Ext(scan), bytes = TerminalSequence(key);
    if (bytes.empty() || scan == 3 || bytes == "\x1b[") continue;  // Alt-[ starts a CSI
    EXPECT_EQ(Decode(bytes), std::vector<std::string>{key}) << "scan " << scan;
  }
}

}  // namespace
}  // namespace tav
