// sleep SECONDS, a step of run: the line watched for the time, its board output on its way.
#include <algorithm>
#include <string>

#include "script/script_context.h"

namespace tav {

int RunSleep(ScriptContext& c) {
  if (const int status = c.OpenPort(); status != kScriptDone) return status;
  const double end = c.clock.Now() + c.options.seconds;
  for (double left; (left = end - c.clock.Now()) > 0;) {
    if (const int sig = c.signals.Signalled(); sig != 0) return c.ReportSignal(sig, "nothing sent");
    c.WaitForLine(static_cast<int>(std::min(left, 0.5) * 1000.0) + 1);
    // Board output meanwhile is no reply: it goes its way.
    if (const size_t waiting = c.port.Waiting(); waiting > 0)
      board::Output(c.link, c.port.Take(waiting));
  }
  c.data = "\"seconds\": " + std::to_string(c.options.seconds);
  return kScriptDone;
}

}  // namespace tav
