// The session: what every command shares, each owner's own state in a group named for it, and
// the platform they work through. Every command receives it by reference; there are no other
// globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/pixel_screen.h"
#include "model/scroll_history.h"
#include "model/text_screen.h"
#include "model/version.h"
#include "ports/clock.h"
#include "ports/display.h"
#include "ports/failure.h"
#include "ports/files.h"
#include "ports/keyboard.h"
#include "ports/serial_port.h"
#include "session/command_keys.h"
#include "session/key_map.h"
#include "session/key_queue.h"

namespace tav {

// The session's flags, read and set through Session::flag and Session::on.
enum SessionFlag : int {
  kLogOpen,
  kLocalEcho,
  kDistantEcho,
  kDiskBusy,
  kReceiving,
  kTransmitting,
  kHelpHidden,  // a HelpBoxState: 0 shown, any other value hidden
  kFlagCount,
};

// The values of the kHelpHidden flag. ToggleHelpBox turns shown into hidden and back; a view
// that takes the whole terminal area sets kHelpHideForView, which the toggle turns into
// kHelpHiddenForView (hidden, without the box drawn), and the next toggle into kHelpHidden.
enum HelpBoxState : int16_t {
  kHelpHideForView = -1,
  kHelpShown = 0,
  kHelpNotShown = 1,
  kHelpHiddenForView = 2,
};

// The state ToggleHelpBox makes of `state` (|1 - state|). On shown and hidden it is its own
// inverse: toggling ToggledHelp(s) gives s back.
constexpr int16_t ToggledHelp(int16_t state) {
  return static_cast<int16_t>(state <= 1 ? 1 - state : state - 1);
}

inline constexpr int16_t kFirmwareVersion = 2;
inline constexpr int16_t kErrorModuleVersion = 231;
inline constexpr const char* kMakerNotice =
    "  -  terminal and monitor for the TAV controller board";
inline constexpr const char* kMakerContact =
    "Maker: the tavterm developers - report faults with the steps that led to them";

// The title of the title boxes: "TAVTERM V.2.10" and the maker's notice.
inline std::string ProgramTitle() {
  return std::string("TAVTERM V.") + kVersionText + kMakerNotice;
}

struct Platform {
  Display& display;
  Keyboard& keyboard;
  SerialPort& port;
  Files& files;
  Clock& clock;
};

// Blockview's: the last block fetched and its halves, and the graph view's screen and mode.
struct BlockState {
  std::string blockReply;
  std::string lowHalf;
  std::string highHalf;
  PixelScreen pixels;         // the graphics screen of the graph view
  int16_t graphicsMode = 12;  // set at start-up
};

// The board's decoded monitor tables: the public procedures (filled at start-up) and the system
// variables and bytes (Ctrl-S).
struct BoardTables {
  std::array<uint16_t, 30> PubPro{};
  // How many PubPro entries from 0 on came from the board (board::FetchPubPro): a command built
  // from an entry at or past it is not sent.
  size_t PubProRead = 0;
  std::array<uint16_t, 43> SysVar{};
  std::array<uint8_t, 15> SysByt{};  // index 1-14
};

// The terminal loop's: the typed key's time, the running command key, a finished transfer's
// note on row 25.
// A time long before any (Clock::Now): no cancel to remember.
inline constexpr double kNoCancel = -1e9;

struct LoopState {
  // When the last typed key went to the board (Clock::Now), for the wait for its echo.
  double keySentAt = -1e9;
  // The command key being handled, as the help box names it ("^P"); empty outside a command
  // key (at start-up). Its monitor commands go out only once the line has been quiet.
  std::string commandKey;
  // Set when a command of that key was not sent because the board kept sending: the key sends
  // nothing more.
  bool commandWithheld = false;
  // When the final note of a finished transfer leaves row 25 (Clock::Now), or 0: none shown.
  double noteClearAt = 0;
  // When a dialog was last cancelled (Clock::Now), kNoCancel once the loop took a key after it.
  double cancelledAt = kNoCancel;
};

struct Session {
  // Every key is read through `keys`, so that a transfer can keep keys for the loop.
  Session(Platform p, CommandKeys commands)
      : keys(p.keyboard), io{p.display, keys, p.port, p.files, p.clock}, commandKeys(commands) {
    screen.SetHistory(&history);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  KeyQueue keys;
  Platform io;
  ScrollHistory history;  // the lines that left the terminal area, fed by `screen`
  TextScreen screen;
  FailureSink* failures = nullptr;  // the failure handler, installed first at start-up
  // The command keys: what the loop's dispatch runs and the help box lists.
  CommandKeys commandKeys;

  KeyMap keyMap;  // the PC's, unless --keys=terminal
  // The key the loop read last (one byte, or 0 and the scan code); a command empties it when the
  // key is not to go to the board. What a dialog reads is the dialog's own.
  std::string keyText;
  std::string transferFileName;
  std::string logFileName;
  // The code the failure handler stored last; the disk dialogs clear it around their open. A
  // call that failed tells its caller by its result.
  int16_t lastFileError = 0;

  BlockState block;
  BoardTables board;
  LoopState loop;

  int16_t& flag(SessionFlag f) { return sessionFlags_[f]; }
  int16_t flag(SessionFlag f) const { return sessionFlags_[f]; }
  bool on(SessionFlag f) const { return sessionFlags_[f] != 0; }
  void Fail(int code) {
    if (failures) failures->HandleFailure(code);
  }

 private:
  std::array<int16_t, kFlagCount> sessionFlags_{0, 1, 1, 0, 0, 0, kHelpNotShown};
};

}  // namespace tav
