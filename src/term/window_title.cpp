// The title stack's terminals and the title's bytes.
#include "term/window_title.h"

#include "model/escaped_text.h"

namespace tav {

bool KeepsTitleStack(const char* term, const char* tmux, const char* vteVersion) {
  // A null TERM reads as empty and matches no name below, so only VTE_VERSION can then give true.
  const std::string_view t = term != nullptr ? term : "";
  if (vteVersion != nullptr && *vteVersion != '\0') return true;
  if (t.starts_with("xterm") || t.starts_with("tmux")) return true;
  if (t.find("kitty") != std::string_view::npos) return true;
  return t.starts_with("screen") && tmux != nullptr && *tmux != '\0';
}

bool AsksForOtherKeys(const char* term) {
  const std::string_view t = term != nullptr ? term : "";
  // An unset or empty TERM is none of these, so it returns true.
  return !t.starts_with("linux") && !t.starts_with("con") && t != "dumb";
}

std::string TitleBytes(std::string_view title) {
  // BEL ends the sequence: a raw one inside the title would cut it short.
  return "\x1b]2;" + EscapeControls(title) + "\x07";
}

}  // namespace tav
