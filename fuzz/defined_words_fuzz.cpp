// Fuzz target: the defined-words list from any reply: the line breaking keeps every character but
// the last two (which give way to "."), no line is longer than 79, and Ctrl-W's screen holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/monitor_texts.h"
#include "fuzz_rig.h"
#include "monitor/commands.h"

namespace {

using tav::fuzz::Check;

// Joins the broken lines again and holds them against the text; the last line is checked apart,
// because its end is altered.
void CheckLines(std::string_view text) {
  const std::vector<std::string> lines = tav::board::DefinedWordsLines(text);
  Check(!lines.empty(), "at least one line");
  std::string joined;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    Check(!line.empty() && line.size() <= 79, "a broken line holds 1-79 characters");
    if (line.back() == ' ') {
      // joined does not hold this line yet, so the search starts just after it: a 70-character
      // line ending in a blank allows no blank in the next 9 characters. At 79 the piece is empty
      // and passes.
      Check(text.substr(joined.size() + line.size(), 79 - line.size()).find(' ') ==
                std::string_view::npos,
            "the break is after the last blank among the first 79");
    } else {
      Check(line.size() == 79 && line.find(' ') == std::string::npos,
            "a line without a blank breaks hard at 79");
    }
    joined += line;
  }
  Check(text.substr(0, joined.size()) == joined, "the lines are the text in order");
  // The prefix check above keeps joined no longer than the text; past the end, substr would throw.
  const std::string_view rest = text.substr(joined.size());
  Check(rest.size() <= 79, "the last piece fits a line");
  // A rest of "abcd" gives "ab.", two characters give ".", and none or one stay as they are.
  const std::string expected =
      rest.size() < 2 ? std::string(rest) : std::string(rest.substr(0, rest.size() - 2)) + ".";
  Check(lines.back() == expected, "the last two characters give way to a full stop");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input serves twice: whole as the text here, then as window and board replies below.
  CheckLines(std::string_view(reinterpret_cast<const char*>(data), size));

  FuzzedDataProvider in(data, size);
  tav::fuzz::ReplyRig r(in);
  tav::Session& s = r.rig.s;
  s.screen.SetWindow(in.ConsumeIntegralInRange(1, 24), 24);
  tav::DefinedWordsCommand(s);
  tav::fuzz::CheckCursor(s.screen);
  Check(tav::board::WithoutLineEnds(r.LastReply()).find_first_of("\r\n") == std::string::npos,
        "no line ends left");
  Check(r.rig.recorded.codes.empty(), "no failure raised");
  return 0;
}
