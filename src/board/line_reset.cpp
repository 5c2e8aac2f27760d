// The steps of a reset from the line, read and run.
#include "board/line_reset.h"

namespace tav::board {
namespace {

const char* Name(LineControl line) {
  switch (line) {
    case LineControl::kDtr:
      return "dtr";
    case LineControl::kRts:
      return "rts";
    case LineControl::kBreak:
      return "break";
  }
  return "?";
}

// Splits the text at its first colon and fills `step` as it goes, so a bad MS returns false with
// the line already set. Without a colon, `substr` takes the whole text as the name.
bool ParseStep(const std::string& text, ResetStep& step, std::string& error) {
  const size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  if (name == "dtr") {
    step.line = LineControl::kDtr;
  } else if (name == "rts") {
    step.line = LineControl::kRts;
  } else if (name == "break") {
    step.line = LineControl::kBreak;
  } else {
    error = "a reset step is dtr, rts or break with an optional :MS, not '" + text + "'";
    return false;
  }
  step.ms = kResetDefaultMs;
  if (colon == std::string::npos) return true;
  const std::string ms = text.substr(colon + 1);
  // The order matters: `stoi` runs only on one to five digits, at most 99999, so it can neither
  // throw nor overflow. A sign, a blank or a second colon is refused as a non-digit, while "00200"
  // reads as 200.
  if (ms.empty() || ms.size() > 5 || ms.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(ms) < 1 || std::stoi(ms) > 60000) {
    error = "'" + text + "': MS is 1 to 60000 milliseconds";
    return false;
  }
  step.ms = std::stoi(ms);
  return true;
}

}  // namespace

// On failure `steps` keeps what was read before the bad step, so use it only after true.
bool ParseResetSteps(const std::vector<std::string>& words, std::vector<ResetStep>& steps,
                     std::string& error) {
  steps.clear();
  for (const std::string& word : words) {
    size_t from = 0;
    for (;;) {
      const size_t comma = word.find(',', from);
      ResetStep step;
      // For "dtr:200,break" the comma is at 7, so the next step starts at 8. After the last comma
      // the count is huge and `substr` stops at the word's end. An empty piece, as in "dtr,,rts",
      // fails as an unknown name.
      if (!ParseStep(word.substr(from, comma - from), step, error)) return false;
      steps.push_back(step);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  // Reached only when `words` itself is empty, since an empty word already fails in ParseStep.
  if (steps.empty()) {
    error = "no reset step given (dtr, rts or break, each with an optional :MS)";
    return false;
  }
  return true;
}

std::string ResetStepsText(const std::vector<ResetStep>& steps) {
  std::string text;
  for (const ResetStep& s : steps)
    text += (text.empty() ? "" : " ") + std::string(Name(s.line)) + ":" + std::to_string(s.ms);
  return text;
}

ControlResult ResetLine(SerialPort& port, Clock& clock, const std::vector<ResetStep>& steps,
                        std::string& why) {
  for (const ResetStep& s : steps) {
    // A modem line is pulsed low; a break is the data line held low.
    const bool first = s.line == LineControl::kBreak;
    std::string problem;
    ControlResult r = port.SetControl(s.line, first, problem);
    if (r == ControlResult::kDone) {
      // Dividing by 1000.0 keeps the fraction: 250 ms becomes 0.25 s, where integer division would
      // give no pause.
      clock.Pause(s.ms / 1000.0);
      r = port.SetControl(s.line, !first, problem);
    }
    // One test covers both calls: a refused first setting skips the pause and the second setting.
    if (r != ControlResult::kDone) {
      why = std::string(Name(s.line)) + ": " + problem;
      return r;
    }
  }
  return ControlResult::kDone;
}

}  // namespace tav::board
