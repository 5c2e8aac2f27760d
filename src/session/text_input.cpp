// Print zones and line input.
#include "session/text_input.h"

#include <vector>

#include "model/colours.h"
#include "session/session.h"

namespace tav {

void NextZone(TextScreen& screen) {
  const int col = screen.Col();
  int next = 15;
  while (next <= col) next += 14;
  if (next >= 71) {
    screen.NewLine();
    return;
  }
  screen.Print(std::string(next - col, ' '));
}

namespace {

constexpr unsigned char kEscape = 27;

// Reads the line; nothing when `cancellable` and a lone ESC came.
std::optional<std::string> ReadLine(Session& s, std::string_view prompt, bool cancellable) {
  TextScreen& screen = s.screen;
  screen.Print(prompt);
  std::string line;
  // Where each typed character was drawn, and the window's scrolls then: a scroll since moved it
  // up as many rows.
  struct Place {
    int row, col;
    uint64_t scrolls;
  };
  std::vector<Place> places;
  const auto type = [&](unsigned char c) {
    screen.Settle();
    places.push_back({screen.Row(), screen.Col(), screen.Scrolls()});
    line += static_cast<char>(c);
    screen.PutByte(c);
  };
  for (;;) {
    const std::string key = s.io.keyboard.ReadKey();
    if (IsPasteKey(key)) {
      // A paste is typed into the line up to its first line end; the rest is not for a prompt.
      const std::string_view text = PastedText(key);
      for (const char c : text.substr(0, text.find('\r'))) {
        if (static_cast<unsigned char>(c) >= 32) type(static_cast<unsigned char>(c));
      }
      continue;
    }
    if (key.size() != 1) continue;  // extended keys have no meaning in a typed line
    const auto c = static_cast<unsigned char>(key[0]);
    if (c == 13) break;
    if (c == kEscape && cancellable) {
      screen.NewLine();
      return std::nullopt;
    }
    if (c == 8 || c == 127) {  // Backspace, and Ctrl-Backspace where the terminal tells it apart
      if (line.empty()) continue;
      line.pop_back();
      const Place at = places.back();
      places.pop_back();
      const int row = at.row - static_cast<int>(screen.Scrolls() - at.scrolls);
      // A character scrolled out of the window is no longer shown: nothing to erase there.
      if (row < screen.WindowTop()) continue;
      screen.Locate(row, at.col);
      screen.PutByte(' ');
      screen.Locate(row, at.col);
      continue;
    }
    if (c < 32) continue;
    type(c);
  }
  screen.NewLine();
  return line;
}

}  // namespace

std::string LineInput(Session& s, std::string_view prompt) {
  return *ReadLine(s, prompt, false);
}

std::optional<std::string> DialogInput(Session& s, std::string_view prompt) {
  return ReadLine(s, prompt, true);
}

void ShowCancelled(Session& s, std::string_view text) {
  s.keyText.clear();
  s.screen.SetColour(kCyan, kBlack);
  s.screen.Print(text);
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
  Keyboard& keyboard = s.io.keyboard;
  keyboard.WaitOutEscape();
  while (keyboard.KeyWaiting()) {
    std::string key = keyboard.ReadKey();
    if (key == std::string(1, static_cast<char>(kEscape))) {
      keyboard.WaitOutEscape();
      continue;
    }
    // The first other key is the loop's, and so is every key after it.
    s.keys.Keep(std::move(key));
    s.keys.ReleaseKept();
    break;
  }
  s.loop.cancelledAt = s.io.clock.Now();
}

bool EndsCancelledNote(Session& s, const std::string& key) {
  const double since = s.io.clock.Now() - s.loop.cancelledAt;
  s.loop.cancelledAt = kNoCancel;
  return key == std::string(1, static_cast<char>(kEscape)) && since < kCancelNoteSeconds;
}

}  // namespace tav
