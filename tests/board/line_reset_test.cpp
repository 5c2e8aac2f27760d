// A reset from the line: the steps as written, and the lines moved in their order with their
// times between.
#include "board/line_reset.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"

namespace tav::board {
namespace {

TEST(LineReset, StepsAsWritten) {
  // Steps may come as separate words or joined by commas, and the text form always separates them
  // with a space. A step without a time gets 100, so "dtr:200,break" reads back as "dtr:200
  // break:100".
  const std::vector<std::pair<std::vector<std::string>, std::string>> good = {
      {{"dtr"}, "dtr:100"},
      {{"rts:5", "break:250"}, "rts:5 break:250"},
      {{"dtr:200,break"}, "dtr:200 break:100"},
      {{"break:60000"}, "break:60000"},
  };
  for (const auto& [words, text] : good) {
    std::vector<ResetStep> steps;
    std::string error;
    ASSERT_TRUE(ParseResetSteps(words, steps, error)) << words[0] << ": " << error;
    EXPECT_EQ(ResetStepsText(steps), text);
  }
  // Each text here is only a fragment looked for in the error. 0 and 60001 sit just outside the
  // accepted range, "dtr," fails on the empty step after its comma, and an empty list is an error
  // rather than a reset that does nothing.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
      {{"cts"}, "not 'cts'"},   {{"dtr:0"}, "1 to 60000"},  {{"dtr:60001"}, "1 to 60000"},
      {{"dtr:"}, "1 to 60000"}, {{"dtr:1x"}, "1 to 60000"}, {{"dtr,"}, "not ''"},
      {{}, "no reset step"},
  };
  for (const auto& [words, message] : bad) {
    std::vector<ResetStep> steps;
    std::string error;
    EXPECT_FALSE(ParseResetSteps(words, steps, error));
    // Prints the error rather than words[0], since one row has no words.
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST(LineReset, LinesPulsedLowAndBreaksHeldForTheirTimesInOrder) {
  test::FakePort port;
  test::FakeClock clock;
  std::vector<ResetStep> steps;
  std::string why;
  ASSERT_TRUE(ParseResetSteps({"dtr:200", "break:300", "rts"}, steps, why));
  EXPECT_EQ(ResetLine(port, clock, steps, why), ControlResult::kDone);
  const std::vector<std::pair<LineControl, bool>> moves = {
      {LineControl::kDtr, false},  {LineControl::kDtr, true},     // low, then high again
      {LineControl::kBreak, true}, {LineControl::kBreak, false},  // a break on, then off
      {LineControl::kRts, false},  {LineControl::kRts, true}};
  EXPECT_EQ(port.controls, moves);
  // One pause per step, in seconds: 200 ms gives 0.2, and the bare "rts" gives 0.1.
  EXPECT_EQ(clock.pauses, (std::vector<double>{0.2, 0.3, 0.1}));
}

TEST(LineReset, StopsAtTheFirstStepTheLineRefuses) {
  test::FakePort port;
  test::FakeClock clock;
  port.controlResult = ControlResult::kNoControl;
  std::vector<ResetStep> steps;
  std::string why;
  ASSERT_TRUE(ParseResetSteps({"rts,dtr"}, steps, why));
  EXPECT_EQ(ResetLine(port, clock, steps, why), ControlResult::kNoControl);
  EXPECT_EQ(why, "rts: refused by the fake");
  // The refused rts move is itself recorded, so a count of 1 shows that neither its second move
  // nor dtr was tried.
  EXPECT_EQ(port.controls.size(), 1u);
  EXPECT_TRUE(clock.pauses.empty());
}

}  // namespace
}  // namespace tav::board
