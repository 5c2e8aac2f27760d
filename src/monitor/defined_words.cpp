// Ctrl-W: the extended command "AList,N." and its text reply, the monitor's defined words,
// broken into lines of at most 79 characters.
#include "monitor/defined_words.h"

#include "model/colours.h"
#include "monitor/commands.h"
#include "session/board_output.h"
#include "session/exchange.h"
#include "session/session.h"

namespace tav {
namespace {

constexpr size_t kLineWidth = 79;

}  // namespace

std::string WithoutLineEnds(std::string_view reply) {
  std::string text;
  for (char c : reply)
    if (c != '\r' && c != '\n') text += c;
  return text;
}

std::vector<std::string> DefinedWordsLines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    if (text.size() <= kLineWidth) {
      // The list ends in a separator that gives way to the full stop; a piece too short to
      // hold one is left as it is.
      if (text.size() < 2)
        lines.emplace_back(text);
      else
        lines.push_back(std::string(text.substr(0, text.size() - 2)) + ".");
      return lines;
    }
    const size_t blank = text.substr(0, kLineWidth).rfind(' ');
    const size_t cut = blank == std::string_view::npos ? kLineWidth : blank + 1;
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
}

void ListDefinedWords(Session& s) {
  s.screen.SetColour(kLightGray, kBlack);
  const auto reply =
      QueryMonitor(s, "AList,N.", LineEnd::kNone, 0.5, "Receive Error: Defined Words");
  if (!reply) return;
  for (const std::string& line : DefinedWordsLines(WithoutLineEnds(*reply))) {
    s.screen.Print(line);
    s.screen.NewLine();
  }
}

bool DefinedWordsCommand(Session& s) {
  // What came before the key stays above; a board that keeps sending gets no command.
  if (!HandleOutputBeforeCommand(s, s.on(kDistantEcho))) {
    return false;
  }
  s.screen.SetColour(kCyan, kBlack);
  s.screen.NewLine();
  s.screen.Print("Defined Names for extended-A command:");
  s.screen.NewLine();
  ListDefinedWords(s);
  return false;
}

}  // namespace tav
