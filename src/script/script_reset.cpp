// tavterm reset DEVICE dtr|rts|break[:MS]...: the board reset from its line; the same steps run
// for --reset right after the opening.
#include <string>

#include "board/line_reset.h"
#include "script/script_context.h"
#include "script/script_json.h"

namespace tav {

int RunReset(ScriptContext& c) {
  const std::vector<board::ResetStep>& steps = c.options.reset;
  std::string why;
  const ControlResult r = board::ResetLine(c.port, c.clock, steps, why);
  std::string list;
  for (const board::ResetStep& s : steps) {
    const std::string name = s.line == LineControl::kDtr   ? "dtr"
                             : s.line == LineControl::kRts ? "rts"
                                                           : "break";
    list += (list.empty() ? "" : ", ") + std::string("{\"line\": \"") + name +
            "\", \"ms\": " + std::to_string(s.ms) + "}";
  }
  c.data = "\"steps\": [" + list + "]";
  if (r == ControlResult::kDone) return kScriptDone;
  const std::string stepsText = board::ResetStepsText(steps);
  if (r == ControlResult::kNoControl)
    return c.Report(kScriptNoLineControl, "cannot reset the board from this line: " + why);
  return c.Report(kScriptNoLineControl, "the reset (" + stepsText + ") failed: " + why);
}

}  // namespace tav
