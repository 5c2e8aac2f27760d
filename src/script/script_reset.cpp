// tavterm reset DEVICE dtr|rts|break[:MS]...: the board reset from its line; the same steps run
// for --reset right after the opening (ScriptContext::ResetBoard).
#include <string>

#include "board/line_reset.h"
#include "script/script_context.h"

namespace tav {

int RunReset(ScriptContext& c) {
  std::string list;
  for (const board::ResetStep& s : c.options.reset) {
    const std::string name = s.line == LineControl::kDtr   ? "dtr"
                             : s.line == LineControl::kRts ? "rts"
                                                           : "break";
    list += (list.empty() ? "" : ", ") + std::string("{\"line\": \"") + name +
            "\", \"ms\": " + std::to_string(s.ms) + "}";
  }
  c.data = "\"steps\": [" + list + "]";
  if (const int status = c.OpenPort(); status != kScriptDone) return status;
  // In a run the step's own steps are in options.reset too, and OpenPort ran them.
  return c.inRun ? kScriptDone : c.ResetBoard();
}

}  // namespace tav
