// Ctrl-R: uploads a stretch of board memory with one "U" command and writes every byte that
// comes back into a disk file, with the flag handling the key dispatch puts around it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "disk/commands.h"
#include "disk/open_typed_file.h"
#include "disk/transfer_progress.h"
#include "ports/files.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

namespace {

constexpr int kWaitSliceMs = 200;  // how long one wait for data or a key may last
const std::string kEscape = "\x1B";
const std::string kCtrlQ = "\x11";

// The count text as the program keeps it: rounded, within a 32-bit integer.
int32_t RequestedCount(const std::string& countText) {
  const double v = RoundHalfEven(NumberFromText(countText));
  return static_cast<int32_t>(
      std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Takes what the board sends into the target file until the requested count has arrived, or
// the user gives up with ESC or Ctrl-Q. Returns the number of bytes taken and whether the user
// gave up. Other keys typed meanwhile are dropped: they would reach the board in the middle of
// its answer.
int64_t ReceiveBytes(Session& s, int32_t requested, bool* aborted) {
  TransferProgress progress(s, "Rcv", s.transferFileName, requested);
  int64_t received = 0;
  *aborted = false;
  while (received < requested) {
    if (s.io.keyboard.KeyWaiting()) {
      const std::string key = s.io.keyboard.ReadKey();
      if (key == kEscape || key == kCtrlQ) {
        *aborted = true;
        break;
      }
      continue;
    }
    const size_t waiting = s.io.port.Waiting();
    const std::string piece = waiting > 0 ? s.io.port.Take(waiting) : std::string();
    if (piece.empty()) {
      progress.Update(received);
      s.io.keyboard.WaitForKeyOr(s.io.port.WakeFd(), kWaitSliceMs);
      continue;
    }
    // Handed to the file at once; a failing write is reported and its bytes are lost, but they
    // have arrived, so they count towards the end of the transfer.
    s.io.files.Write(kTargetChannel, piece);
    received += static_cast<int64_t>(piece.size());
    progress.Update(received);
  }
  progress.Clear();
  return received;
}

// The dialog; returns the message that tells of a receive the user gave up, or "".
std::string ReceiveDialog(Session& s) {
  TextScreen& screen = s.screen;
  s.keyText.clear();
  screen.NewLine();
  screen.SetColour(3, 0);
  if (!OpenTypedFile(s, "Name of file to write to: ", s.transferFileName, &Files::OpenForWriting,
                     kTargetChannel)) {
    s.keyText.clear();
    s.flag(kReceiving) = 0;
    screen.SetColour(7, 0);
    s.io.display.Beep();
    screen.Clear();
    return "";
  }
  const std::string startText = LineInput(s, "Start address for upload (decimal): ");
  const std::string countText = LineInput(s, "Number of bytes to upload: ");
  const std::string command = "U" + startText + "," + countText + ".";
  s.io.port.Write(command);
  screen.Print(command);
  screen.Print("  wait ...");
  screen.NewLine();

  const int32_t requested = RequestedCount(countText);
  s.flag(kDiskBusy) = 1;
  s.flag(kReceiving) = 1;
  DrawStatusLine(s, s.transferFileName);
  bool aborted = false;
  const int64_t received = ReceiveBytes(s, requested, &aborted);
  const std::string shownName = s.transferFileName;

  s.io.files.Close(kTargetChannel);
  s.flag(kDiskBusy) = 0;
  s.flag(kReceiving) = 0;
  s.transferFileName.clear();
  screen.SetColour(7, 0);
  s.io.display.Beep();
  screen.Clear();
  if (!aborted) return "";
  return "Receive aborted: " + std::to_string(received) + " of " + std::to_string(requested) +
         " bytes received into " + shownName;
}

// The message of a receive given up, on the cleared window, where it stays until the next
// command clears it.
void ShowAbortMessage(Session& s, const std::string& message) {
  if (message.empty()) return;
  s.screen.SetColour(12, 0);
  s.screen.Print(message);
  s.screen.SetColour(7, 0);
  s.screen.NewLine();
}

}  // namespace

void ReceiveToDiskCommand(Session& s) {
  ShowAbortMessage(s, ReceiveDialog(s));
}

void ReceiveToDiskKey(Session& s) {
  s.flag(kSavedFlag) = s.flag(kDistantEcho);
  s.flag(kDistantEcho) = 0;
  s.flag(kReceiving) = 1;
  const std::string message = ReceiveDialog(s);
  s.flag(kDistantEcho) = s.flag(kSavedFlag);
  DrawStatusLine(s, s.transferFileName);
  s.screen.Clear();
  ShowAbortMessage(s, message);
}

}  // namespace tav
