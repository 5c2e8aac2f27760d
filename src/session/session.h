// The session: all state the commands share, and the platform they work through. Every command
// receives it by reference; there are no other globals.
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
#include "session/key_queue.h"

namespace tav {

// Indices into sessionFlags.
enum SessionFlag : int {
  kSavedFlag = 0,
  kLogOpen = 1,
  kLocalEcho = 2,
  kDistantEcho = 3,
  kDiskBusy = 4,
  kReceiving = 5,
  kTransmitting = 6,
  kHelpHidden = 7,
};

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

struct Session {
  // Every key is read through `keys`, so that a transfer can keep keys for the loop.
  explicit Session(Platform p) : keys(p.keyboard), io{p.display, keys, p.port, p.files, p.clock} {
    screen.SetHistory(&history);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  KeyQueue keys;
  Platform io;
  ScrollHistory history;  // the lines that left the terminal area, fed by `screen`
  TextScreen screen;
  PixelScreen pixels;               // the graphics screen of the graph view
  FailureSink* failures = nullptr;  // the failure handler, installed first at start-up

  std::string programTitle = ProgramTitle();
  int16_t programVersion = kProgramVersion;
  int16_t firmwareVersion = kFirmwareVersion;
  int16_t errorModuleVersion = 0;
  int16_t graphicsMode = 12;
  int16_t portNumber = 1;

  std::array<int16_t, 8> sessionFlags{0, 0, 1, 1, 0, 0, 0, 1};
  std::string keyText;
  std::string transferFileName;
  std::string logFileName;
  int16_t lastFileError = 0;
  std::string monitorReply;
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

  std::array<uint16_t, 30> PubPro{};
  std::array<uint16_t, 43> SysVar{};
  std::array<uint8_t, 15> SysByt{};  // index 1-14

  std::string blockReply;
  std::string lowHalf;
  std::string highHalf;

  int16_t& flag(SessionFlag f) { return sessionFlags[f]; }
  bool on(SessionFlag f) const { return sessionFlags[f] != 0; }
  void Fail(int code) {
    if (failures) failures->HandleFailure(code);
  }
};

}  // namespace tav
