// The fatal path: the banner, the fatal error screen as golden screens, the closing of every
// channel, and the end of the program by ProgramEnd.
#include <gtest/gtest.h>

#include <optional>

#include "error3/failure_handler.h"
#include "error3/golden.h"
#include "fakes/fakes.h"

namespace tav {
namespace {

using test::GoldenRow;

// Disk files that only count how often every channel was closed, and may fail while doing it.
class ClosingFiles : public test::NoFiles {
 public:
  void CloseAll() override {
    ++closeAlls;
    // Raised through the session, this failure reaches the handler while it is still busy with the
    // first one. The count goes up beforehand, so a close that fails is counted too.
    if (session && failOnClose) session->Fail(failOnClose);
  }

  int closeAlls = 0;
  Session* session = nullptr;
  int failOnClose = 0;
};

struct FatalRig {
  FatalRig() : rig(std::make_unique<ClosingFiles>()), handler(rig.s) {
    // Replaces the recording sink that Rig's constructor installed, which would return from a
    // failure instead of ending the program.
    rig.s.failures = &handler;
    files().session = &rig.s;
    rig.port.open = true;
  }
  ClosingFiles& files() { return static_cast<ClosingFiles&>(*rig.files); }
  // Raises the code with `typed` as the keys; returns how the program ended.
  ProgramEnd Fail(int code, const std::string& typed = "\r") {
    // The keys are queued first because the handler reads them before the program ends. Without an
    // Enter among them the fake keyboard runs dry, and its ScriptEnd passes uncaught through this
    // function.
    rig.keyboard.Type(typed);
    try {
      rig.s.Fail(code);
    } catch (const ProgramEnd& end) {
      return end;
    }
    // Reached only when the failure comes back; ADD_FAILURE marks the test as failed without
    // leaving the function, so a value must still be returned.
    ADD_FAILURE() << "failure " << code << " returned";
    return {};
  }

  // Declared before the handler, which is given the rig's session: the rig is built first and
  // destroyed last.
  test::Rig rig;
  FailureHandler handler;
};

// 71 glyphs wide, the Ö counting once although it takes two bytes in UTF-8, so its colour run in
// the rows below is 1-71.
const std::string kTitle =
    "* *   F A T A L  E R R O R   /   B Ö S A R T I G E R  F E H L E R   * *";
const std::string kHeading = "Offender is probably: / Schuldiger ist wahrscheinlich:";
const std::string kAbort = "* *  ABORT  ON  ERROR    /    ABBRUCH  DURCH  FEHLER";
const std::string kPrompt = "Please press ---> [RET] <--- drücken, bitte ";

struct FatalCase {
  int code;
  std::vector<GoldenRow> rows;
};

class FatalScreen : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalScreen, GoldenRows) {
  const FatalCase& c = GetParam();
  FatalRig f;
  const ProgramEnd end = f.Fail(c.code, "ok\r");
  EXPECT_EQ(end.status, kFatalStatus);
  test::ExpectScreen(f.rig.s.screen, c.rows);
}

// The layout moves with the length of the culprit text: the abort line, the number and the prompt
// follow at two-row steps below its last row. Code 68 ends that text in row 7, giving 9, 11 and
// 13; code 5 ends it in row 10, giving 12, 14 and 16. The number's colour run includes its
// trailing blank, hence 1-22 for 68 but 1-21 for 5.
INSTANTIATE_TEST_SUITE_P(
    Codes, FatalScreen,
    ::testing::Values(
        FatalCase{
            68,
            {{2, kTitle, "1-71:12/0 72-80:7/0"},
             {4, "device unavailable / Peripheriegerät nicht verfügbar", "1-52:14/0 53-80:7/0"},
             {6, kHeading, "1-54:15/0 55-80:7/0"},
             {7, "---> the device or hardware!  /  das Gerät oder die Hardware!",
              "1-61:15/0 62-80:7/0"},
             {9, kAbort, "1-52:12/0 53-80:7/0"},
             {11, "Error Number: 0  - 68 ", "1-22:12/0 23-80:7/0"},
             {13, kPrompt + "ok", "1-80:7/0"}}},
        FatalCase{
            5,
            {{2, kTitle, "1-71:12/0 72-80:7/0"},
             {4, "illegal function call / illegaler Funktionsaufruf", "1-49:10/0 50-80:7/0"},
             {6, kHeading, "1-54:15/0 55-80:7/0"},
             {7, "---> either you or me!        /  entweder Sie oder ich!", "1-55:15/0 56-80:7/0"},
             {8, "if you:                  /  falls Sie:", "1-38:15/0 39-80:7/0"},
             {9, "wrong video mode         /  falscher Video Modus", "1-48:15/0 49-80:7/0"},
             {10, "illegal input            /  illegale Eingabe", "1-44:15/0 45-80:7/0"},
             {12, kAbort, "1-52:12/0 53-80:7/0"},
             {14, "Error Number: 0  - 5 ", "1-21:12/0 22-80:7/0"},
             {16, kPrompt + "ok", "1-80:7/0"}}},
        FatalCase{54,
                  {{2, kTitle, "1-71:12/0 72-80:7/0"},
                   {4, "bad file mode / falscher Dateimodus", "1-35:13/0 36-80:7/0"},
                   {6, kHeading, "1-54:15/0 55-80:7/0"},
                   {7, "---> possibly the programmer!  /  möglicherweise der Programmierer!",
                    "1-67:15/0 68-80:7/0"},
                   {8, kMakerContact, "1-77:15/0 78-80:7/0"},
                   {10, kAbort, "1-52:12/0 53-80:7/0"},
                   {12, "Error Number: 0  - 54 ", "1-22:12/0 23-80:7/0"},
                   {14, kPrompt + "ok", "1-80:7/0"}}},
        FatalCase{300,
                  {{2, kTitle, "1-71:12/0 72-80:7/0"},
                   {4, "unknown error / gibt's nicht", "1-28:11/0 29-80:7/0"},
                   {6, kHeading, "1-54:15/0 55-80:7/0"},
                   {7, "---> unknown entity!          /  unbekantes Wesen!", "1-50:15/0 51-80:7/0"},
                   {9, kAbort, "1-52:12/0 53-80:7/0"},
                   {11, "Error Number: 0  - 300 ", "1-23:12/0 24-80:7/0"},
                   {13, kPrompt + "ok", "1-80:7/0"}}}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST(FatalScreen, CatchAllRowItselfDiffersOnlyInTheNumber) {
  FatalRig unknown, catchAll;
  unknown.Fail(300);
  catchAll.Fail(999);
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    // Row 11 holds the number, the one place where the two screens may differ.
    if (r == 11) continue;
    EXPECT_EQ(unknown.rig.s.screen.RowText(r), catchAll.rig.s.screen.RowText(r)) << "row " << r;
  }
  EXPECT_EQ(catchAll.rig.s.screen.RowText(11), test::Pad("Error Number: 0  - 999 "));
}

TEST(FatalPath, BannerThenOneSecondThenTheScreen) {
  FatalRig f;
  // Leaves a narrowed window with text on the screen, which the banner has to replace: rows 4 to
  // 25 are checked below to be blank except for row 6.
  f.rig.s.screen.SetWindow(9, 24);
  f.rig.s.screen.Print("board text");
  std::optional<TextScreen> atPause;
  // The screen is copied during the pause, because the error screen drawn afterwards replaces the
  // banner.
  f.rig.clock.onPause = [&](double) { atPause = f.rig.s.screen; };
  f.Fail(68);

  ASSERT_TRUE(atPause.has_value());
  EXPECT_EQ(f.rig.clock.pauses, std::vector<double>{1.0});
  const TextScreen& banner = *atPause;
  // One blank, a corner, 76 line glyphs, a corner and one blank fill the 80 columns.
  EXPECT_EQ(
      banner.RowText(1), " ┌" + [] {
        std::string line;
        for (int i = 0; i < 76; ++i) line += "─";
        return line;
      }() + "╖ ");
  EXPECT_EQ(banner.RowAttributes(1), "1-80:7/4");
  EXPECT_NE(banner.RowText(2).find("TAVTERM V.2.10"), std::string::npos);
  EXPECT_EQ(banner.RowAttributes(2), "1-2:7/4 3-78:15/4 79-80:7/4");
  EXPECT_EQ(banner.RowAttributes(3), "1-80:7/4");
  test::ExpectScreen(
      banner, {{6, std::string(26, ' ') + "Abort ob unrecoverable error", "1-80:14/4"}}, 4, 25);
  EXPECT_EQ(banner.Attribute(), 0x07);
}

TEST(FatalPath, ClosesEveryChannelAndEndsWithNonZeroStatus) {
  FatalRig f;
  const ProgramEnd end = f.Fail(7);
  EXPECT_NE(end.status, 0);
  EXPECT_TRUE(end.report.empty());
  EXPECT_EQ(f.files().closeAlls, 1);
  EXPECT_FALSE(f.rig.port.open);
  EXPECT_EQ(f.rig.s.lastFileError, 7);
  EXPECT_TRUE(f.rig.keyboard.keys.empty());
  EXPECT_EQ(f.rig.s.screen.Row(), 15);  // the new line after the prompt's line
}

// Escape and F1 are queued ahead of q and Enter; they must neither end the wait nor leave a trace
// in the echoed text.
TEST(FatalPath, PromptWaitsForEnterAloneAndShowsWhatWasTyped) {
  FatalRig f;
  f.rig.keyboard.Press(test::Key('\x1b'));
  f.rig.keyboard.Press(test::F1());
  f.Fail(68, "q\r");
  EXPECT_EQ(f.rig.s.screen.RowText(13), test::Pad(kPrompt + "q"));
  EXPECT_EQ(f.files().closeAlls, 1);
}

TEST(FatalPath, NoClosingBeforeEnter) {
  FatalRig f;
  f.rig.keyboard.Type("abc");
  // After a, b and c the script is empty, so the next wait throws ScriptEnd, and the checks below
  // see the state at a prompt not yet answered.
  EXPECT_THROW(f.rig.s.Fail(68), test::ScriptEnd);  // still waiting for Enter
  EXPECT_EQ(f.files().closeAlls, 0);
  EXPECT_TRUE(f.rig.port.open);
}

TEST(FatalPath, AFailureWhileClosingEndsWithTheOneLineReport) {
  FatalRig f;
  // This second failure arises after Enter, inside CloseAll, and must end the program with a
  // report naming both codes, the later one first.
  f.files().failOnClose = 57;
  const ProgramEnd end = f.Fail(68);
  EXPECT_EQ(end.status, kReportStatus);
  EXPECT_EQ(end.report, "tavterm: failure 57 while handling failure 68");
}

TEST(FatalPath, LeavesTheGraphScreenForTheTextScreen) {
  FatalRig f;
  // Any non-null address will do, since the fake display only stores the pointer; it must not be
  // dereferenced.
  f.rig.display.pixels = reinterpret_cast<const PixelScreen*>(&f);  // a graph is shown
  f.Fail(6);
  EXPECT_EQ(f.rig.display.pixels, nullptr);
}

}  // namespace
}  // namespace tav
