// The help box.
#include "session/help_box.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "model/colours.h"
#include "model/cp437.h"
#include "session/session.h"

namespace tav {
namespace {

std::string Repeated(std::string_view glyph, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += glyph;
  return out;
}

// In the terminal's key map F1 is the help key, ^Q asks before it quits, and the first box's
// bottom frame names the map.
constexpr std::string_view kTerminalHelpName = "F1";
constexpr std::string_view kTerminalQuitLabel = "QUIT (asks y/n)";
constexpr std::string_view kTerminalMapName = " terminal keys ";

// The box's texts, row by row and kHelpColumns to a row; each row fills the screen's width
// (blanks after the last box). A box's label cell is as wide as its longest label and a blank
// either side.
std::array<std::string, kHelpBoxRows * kHelpColumns> HelpTexts(CommandKeys keys,
                                                               bool terminalKeys) {
  std::array<std::string, kHelpBoxRows * kHelpColumns> texts;
  for (int c = 0; c < kHelpColumns; ++c) {
    const size_t width = HelpLabelWidth(keys, c);
    const std::string bar = Repeated("═", width + 2);
    texts[c] = " ╔════╤" + bar + "╗";
    for (int r = 0; r < kHelpKeyRows; ++r) {
      // The last box may hold fewer keys than the others; its empty places stay blank.
      const int i = HelpKeyAt(keys, c, r);
      const CommandKey* k = i >= 0 ? &keys[static_cast<size_t>(i)] : nullptr;
      std::string label = k ? k->label : "";
      std::string name = k ? CommandKeyName(*k) : "  ";
      if (terminalKeys && k && k->code == Ctrl('H')) name = kTerminalHelpName;
      if (terminalKeys && k && k->code == Ctrl('Q')) label = kTerminalQuitLabel;
      label.resize(width + 1, ' ');
      texts[(r + 1) * kHelpColumns + c] = " ║ " + name + " │ " + label + "║";
    }
    std::string bottom = bar;
    if (terminalKeys && c == 0)
      bottom = Repeated("═", 3) + std::string(kTerminalMapName) +
               Repeated("═", width + 2 - 3 - kTerminalMapName.size());
    texts[(kHelpBoxRows - 1) * kHelpColumns + c] = " ╚════╧" + bottom + "╝";
  }
  for (std::string& t : texts) t = Cp437(t);
  for (int r = 0; r < kHelpBoxRows; ++r) {
    size_t used = 0;
    for (int c = 0; c < kHelpColumns; ++c) used += texts[r * kHelpColumns + c].size();
    std::string& last = texts[r * kHelpColumns + kHelpColumns - 1];
    last.append(TextScreen::kCols - used, ' ');  // fits: see HelpGridFits
  }
  return texts;
}

}  // namespace

void ToggleHelpBox(Session& s, std::string& keyText) {
  keyText.clear();
  TextScreen& t = s.screen;
  t.SetWindow(kAreaTopWithoutHelp, kAreaBottom);
  t.Clear();
  int16_t& state = s.flag(kHelpHidden);
  state = ToggledHelp(state);
  if (state == kHelpShown) {
    t.SetColour(kBlack, kLightGray);
    for (const std::string& text : HelpTexts(s.commandKeys, s.keyMap.terminal)) {
      t.Print(text);
    }
    t.NewLine();
    t.SetWindow(kAreaTopWithHelp, kAreaBottom);
  } else {
    t.SetWindow(kAreaTopWithoutHelp, kAreaBottom);
  }
  t.SetHistoryArea(t.WindowTop());  // from now on the terminal area's lines are kept
  t.SetColour(kLightGray, kBlack);
}

}  // namespace tav
