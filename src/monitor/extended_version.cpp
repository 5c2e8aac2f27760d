// Ctrl-P: the extended command "AVer." and its text reply, shown on one line.
#include "model/colours.h"
#include "monitor/commands.h"
#include "monitor/defined_words.h"
#include "session/exchange.h"
#include "session/session.h"

namespace tav {

void ShowExtendedVersion(Session& s) {
  s.screen.SetColour(kLightGray, kBlack);
  const auto reply = QueryMonitor(s, "AVer.", LineEnd::kNone, 0.5, "Receive Error: Ext-A Version");
  if (!reply) return;
  s.screen.Print(WithoutLineEnds(*reply));
  s.screen.NewLine();
}

bool ExtendedVersionCommand(Session& s) {
  ShowExtendedVersion(s);
  return false;
}

}  // namespace tav
