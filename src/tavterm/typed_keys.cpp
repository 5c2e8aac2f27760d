// Ordinary keys, pastes and the prefix key on their way to the board.
#include "tavterm/typed_keys.h"

#include "model/colours.h"
#include "ports/keyboard.h"
#include "session/board_output.h"
#include "session/key_map.h"
#include "session/session.h"

namespace tav {
namespace {

void Echo(Session& s, const std::string& key, const std::string& sent) {
  if (!s.on(kLocalEcho)) return;
  TextScreen& t = s.screen;
  if (key == "\r") {
    t.NewLine();
    return;
  }
  if (s.keyMap.terminal && key == "\x08") {
    // A step back over the last character echoed on this row.
    t.Settle();
    if (const int row = t.Row(), col = t.Col(); col > 1) {
      t.Locate(row, col - 1);
      t.PutByte(' ');
      t.Locate(row, col - 1);
    }
    return;
  }
  if (s.keyMap.terminal && key.size() == 2 && key[0] == '\0') return;  // a terminal's sequence
  t.SetColour(kCyan, kBlack);
  t.Print(sent);
  t.SetColour(kLightGray, kBlack);
}

void Send(Session& s, std::string_view bytes) {
  if (bytes.empty()) return;
  // On its way before it is echoed. The loop keeps the line: its next wait watches it.
  s.io.port.Write(bytes);
  s.loop.keySentAt = s.io.clock.Now();
}

}  // namespace

const CommandKey* CommandOf(const Session& s, const std::string& key) {
  if (!s.keyMap.terminal) return FindCommandKey(s.commandKeys, key);
  if (key == std::string("\0;", 2)) return FindCommandKey(s.commandKeys, "\x08");  // F1
  if (key == "\x08" || key == "\x1b" || key == "\r") return nullptr;
  return FindCommandKey(s.commandKeys, key);
}

void SendKey(Session& s, const std::string& key) {
  const std::string bytes = BoardBytes(s.keyMap, key);
  Send(s, bytes);
  // A key the line did not take (it is down) is not echoed either.
  if (!bytes.empty() && s.io.port.LastWriteSent() < bytes.size()) return;
  Echo(s, key, bytes);
}

void SendPaste(Session& s, std::string_view text, LineWatch& watch) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\r', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    Send(s, line);
    // The board's echo comes while the next lines go out, not in the loop's wait: the reception
    // thread takes the line back meanwhile.
    watch.HandBackLater();
    if (s.io.port.LastWriteSent() < line.size()) return;  // the line is lost: the rest with it
    if (s.on(kLocalEcho)) {
      const bool ended = line.back() == '\r';
      s.screen.SetColour(kCyan, kBlack);
      s.screen.Print(ended ? line.substr(0, line.size() - 1) : line);
      s.screen.SetColour(kLightGray, kBlack);
      if (ended) s.screen.NewLine();
    }
    if (at == text.size()) break;
    // What the board said meanwhile (its echo) comes before the next line.
    HandleWaitingOutput(s, s.on(kDistantEcho));
    s.io.display.Present();
  }
}

void SendPrefixed(Session& s, LineWatch& watch) {
  const std::string key = s.io.keyboard.ReadKey();
  if (IsPasteKey(key)) {
    SendPaste(s, PastedText(key), watch);
  } else if (!IsScrollKey(key)) {
    SendKey(s, key);
  }
}

}  // namespace tav
