// Ctrl-R: uploads a stretch of board memory with one "U" command and writes exactly the
// requested count of what comes back into a disk file, with the flag handling the key dispatch
// puts around it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/transfers.h"
#include "disk/commands.h"
#include "disk/open_typed_file.h"
#include "disk/transfer_progress.h"
#include "model/colours.h"
#include "ports/files.h"
#include "session/board_output.h"
#include "session/monitor_exchange.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

namespace {

constexpr int kWaitSliceMs = 200;  // how long one wait for data or a key may last
// After ESC the rest of the upload is taken off the line until it has been quiet this long.
constexpr double kQuietSeconds = 1.0;
const std::string kEscape = "\x1B";
const std::string kCtrlQ = "\x11";

bool IsAbortKey(const std::string& key) {
  return key == kEscape || key == kCtrlQ;
}

// The board's whole memory: a longer upload can never arrive.
constexpr double kBoardMemory = 65536;

// The count text as the program reads it: rounded half to even.
double CountValue(const std::string& countText) {
  return RoundHalfEven(NumberFromText(countText));
}

// The count the receive waits for: the count read, within a 32-bit integer.
int32_t RequestedCount(const std::string& countText) {
  return static_cast<int32_t>(std::clamp(CountValue(countText), static_cast<double>(INT32_MIN),
                                         static_cast<double>(INT32_MAX)));
}

// How a receive went.
struct Receipt {
  int64_t received = 0;      // bytes of the upload taken; each counts towards the end
  int64_t written = 0;       // of them, handed to the file by writes that did not fail
  int64_t discarded = 0;     // taken off the line after ESC
  bool aborted = false;      // ESC or Ctrl-Q
  bool lineLost = false;     // the line went away: what follows is no answer to the command
  bool writeFailed = false;  // the file refused a write; later bytes were not written
  std::string beyond;        // what came past the requested count, for the terminal's way
};

// Hands a piece to the file at once. After a refused write (its bar has been shown) the rest of
// the receive is taken but not written, so that a full disk raises one bar, not one per piece.
void Store(Session& s, std::string_view piece, Receipt& r) {
  if (r.writeFailed || piece.empty()) return;
  if (!s.io.files.Write(kTargetChannel, piece)) {
    s.lastFileError = 0;
    r.writeFailed = true;
    return;
  }
  r.written += static_cast<int64_t>(piece.size());
}

// Takes the next piece from the port: empty when nothing is waiting or the line was lost (then
// `lineLost` is set, and what came with the loss is board output, not part of the upload).
std::string TakePiece(Session& s, unsigned long losses, Receipt& r) {
  const size_t waiting = s.io.port.Waiting();
  std::string piece = waiting > 0 ? s.io.port.Take(waiting) : std::string();
  if (s.io.port.LineLosses() != losses) {
    r.lineLost = true;
    r.beyond += piece;
    return {};
  }
  return piece;
}

// Splits what came into the part that still belongs to the upload (`room` bytes at most) and
// what came past it.
std::string PartOfUpload(std::string& piece, int64_t room, Receipt& r) {
  const auto n = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(piece.size())));
  r.beyond += piece.substr(n);
  piece.resize(n);
  return piece;
}

// Takes what the board sends into the target file until the requested count has arrived, the
// user gives up with ESC or Ctrl-Q, or the line is lost. Other keys typed meanwhile are kept
// for the terminal loop.
void ReceiveBytes(Session& s, TransferProgress& progress, int32_t requested, unsigned long losses,
                  Receipt& r) {
  board::Link link = SessionLink(s);
  board::UploadWatch watch;
  watch.goOn = [&] {
    while (s.io.keyboard.KeyWaiting()) {
      std::string key = s.io.keyboard.ReadKey();
      if (IsAbortKey(key)) {
        r.aborted = true;
        return false;
      }
      s.keys.Keep(std::move(key));
    }
    return true;
  };
  watch.idle = [&] { s.io.keyboard.WaitForKeyOr(s.io.port.WakeFd(), kWaitSliceMs); };
  // A refused write's bytes have arrived all the same, so they count towards the end.
  watch.store = [&](std::string_view part) { Store(s, part, r); };
  watch.progress = [&](int64_t done) { progress.Update(done); };
  board::UploadResult got = board::TakeUpload(link, requested, losses, watch);
  r.received = got.received;
  r.lineLost = got.lineLost;
  r.beyond += got.beyond;
}

// After ESC: what the board still sends of the upload is taken off the line and dropped, up to
// the requested count or until the line has been quiet for a second, so that it does not pour
// onto the screen. A second abort key stops it at once.
void DiscardRest(Session& s, int32_t requested, unsigned long losses, Receipt& r) {
  s.io.display.SetNote("Rcv " + s.transferFileName + "  aborted: dropping the rest of the upload");
  s.io.display.Present();
  double lastByte = s.io.clock.Now();
  while (r.received + r.discarded < requested) {
    if (s.io.keyboard.KeyWaiting()) {
      std::string key = s.io.keyboard.ReadKey();
      if (IsAbortKey(key)) return;
      s.keys.Keep(std::move(key));
      continue;
    }
    std::string piece = TakePiece(s, losses, r);
    if (r.lineLost) return;
    const double now = s.io.clock.Now();
    if (piece.empty()) {
      const double quiet = now - lastByte;
      if (quiet >= kQuietSeconds) return;
      s.io.keyboard.WaitForKeyOr(s.io.port.WakeFd(),
                                 static_cast<int>((kQuietSeconds - quiet) * 1000.0) + 1);
      continue;
    }
    lastByte = now;
    r.discarded +=
        static_cast<int64_t>(PartOfUpload(piece, requested - r.received - r.discarded, r).size());
  }
}

// The lines that tell how a receive ended short of its plan, or none.
std::vector<std::string> Report(const Receipt& r, int32_t requested, const std::string& name) {
  std::vector<std::string> lines;
  const std::string counts = std::to_string(r.received) + " of " + std::to_string(requested);
  if (r.aborted) lines.push_back("Receive aborted: " + counts + " bytes received into " + name);
  if (r.lineLost) lines.push_back("Line lost: " + counts + " bytes received into " + name);
  if (r.discarded > 0) {
    lines.push_back(std::to_string(r.discarded) +
                    " more bytes of the upload came after the abort and were dropped");
  }
  if (r.writeFailed) {
    lines.push_back("Write failed: " + std::to_string(r.written) + " of the " +
                    std::to_string(r.received) + " bytes received reached " + name);
  }
  return lines;
}

// What the dialog leaves for the cleared terminal area.
struct Outcome {
  std::vector<std::string> message;
  std::string beyond;
  bool cancelled = false;  // ESC at a prompt: nothing was sent, the terminal area stays
};

// The end of a dialog that sent nothing.
Outcome GiveUp(Session& s) {
  s.flag(kReceiving) = 0;
  s.screen.SetColour(kLightGray, kBlack);
  s.io.display.Beep();
  s.screen.Clear();
  return {};
}

Outcome Cancelled() {
  Outcome o;
  o.cancelled = true;
  return o;
}

// The end of a dialog cancelled at a prompt: the file named (if any) closed as it was (one the
// opening made is gone again), the flags as before the key.
Outcome Cancel(Session& s) {
  s.io.files.Close(kTargetChannel);
  s.transferFileName.clear();
  s.flag(kReceiving) = 0;
  ShowCancelled(s);
  return Cancelled();
}

// The dialog. `distantEcho` is the distant echo as it was before the key (it is off meanwhile):
// it decides whether the board output that comes before the command is shown.
Outcome ReceiveDialog(Session& s, bool distantEcho) {
  TextScreen& screen = s.screen;
  // What came before the key stays above the dialog.
  HandleWaitingOutput(s, distantEcho);
  screen.NewLine();
  screen.SetColour(kCyan, kBlack);
  // The file is opened (and so checked) as soon as its name is typed, but an existing one keeps
  // what it holds until the command goes out: a dialog that ends before that leaves it as it was.
  const TypedFile opened = OpenTypedFile(s, "Name of file to write to: ", s.transferFileName,
                                         &Files::OpenForWriting, kTargetChannel);
  if (opened == TypedFile::kCancelled) return Cancel(s);
  if (opened == TypedFile::kRefused) return GiveUp(s);
  const std::optional<std::string> startText =
      DialogInput(s, "Start address for upload (decimal): ");
  if (!startText) return Cancel(s);
  const std::optional<std::string> countText = DialogInput(s, "Number of bytes to upload: ");
  if (!countText) return Cancel(s);
  const std::string command = board::UploadCommand(*startText, *countText);
  if (CountValue(*countText) > kBoardMemory) {  // nothing is sent; the file stays as it was
    s.io.files.Close(kTargetChannel);
    s.transferFileName.clear();
    Outcome o = GiveUp(s);
    o.message.push_back("Number of bytes out of range: " + *countText);
    return o;
  }
  // Board output that came during the dialog is no part of the upload; a board that keeps
  // sending gets no command, and the file stays as it was: it is emptied only once the line is
  // quiet, just before the command goes out.
  board::Link link = SessionLink(s, distantEcho);
  board::Failure why;
  const auto emptied = [&s] { return s.io.files.EmptyForWriting(kTargetChannel); };
  const std::optional<unsigned long> started =
      board::StartUpload(link, *startText, *countText, &why, emptied);
  if (!started) {
    const bool withheld = why.fault == board::Fault::kStillSending;
    if (withheld) WithholdCommand(s);
    s.lastFileError = 0;  // a refused emptying's bar has been shown
    s.io.files.Close(kTargetChannel);
    s.transferFileName.clear();
    Outcome o = GiveUp(s);
    if (withheld)
      o.message.push_back("The board is still sending: " + s.loop.commandKey + " not sent");
    return o;
  }
  const unsigned long losses = *started;
  if (screen.Col() != 1) screen.NewLine();  // the command starts a line of its own
  screen.SetColour(kCyan, kBlack);
  screen.Print(command);
  screen.Print("  wait ...");
  screen.NewLine();

  const int32_t requested = RequestedCount(*countText);
  s.flag(kDiskBusy) = 1;
  s.flag(kReceiving) = 1;
  {
    // Drawing the status line sets the window again; a bar raised during the receive (a full
    // disk) goes below the last line written, so the cursor stays where the dialog left it.
    const int row = screen.Row(), col = screen.Col();
    DrawStatusLine(s, s.transferFileName);
    screen.Locate(row, col);
  }
  Receipt r;
  {
    // A count of 0 or below waits for nothing: its note says 0, never a negative count.
    TransferProgress progress(s, "Rcv", s.transferFileName, std::max<int32_t>(requested, 0));
    ReceiveBytes(s, progress, requested, losses, r);
    if (r.aborted) DiscardRest(s, requested, losses, r);
    if (r.aborted || r.lineLost) {
      progress.Clear();
    } else {
      progress.Finish(r.received);
    }
  }
  const std::string shownName = s.transferFileName;

  s.io.files.Close(kTargetChannel);
  s.flag(kDiskBusy) = 0;
  s.flag(kReceiving) = 0;
  s.transferFileName.clear();
  screen.SetColour(kLightGray, kBlack);
  s.io.display.Beep();
  screen.Clear();
  return {Report(r, requested, shownName), std::move(r.beyond)};
}

// The end of a receive on the cleared window: its message, where it stays until the next
// command clears it; what came past the upload, as the terminal loop shows and logs it; and the
// keys typed meanwhile, for the loop.
void AfterReceive(Session& s, const Outcome& outcome) {
  s.screen.SetColour(kLightRed, kBlack);
  for (const std::string& line : outcome.message) {
    s.screen.Print(line);
    s.screen.NewLine();
  }
  s.screen.SetColour(kLightGray, kBlack);
  HandleBoardOutput(s, outcome.beyond, s.on(kDistantEcho));
  s.keys.ReleaseKept();
}

}  // namespace

bool ReceiveToDiskCommand(Session& s) {
  const int16_t distantEcho = s.flag(kDistantEcho);
  s.flag(kDistantEcho) = 0;
  s.flag(kReceiving) = 1;
  const Outcome outcome = ReceiveDialog(s, distantEcho != 0);
  s.flag(kDistantEcho) = distantEcho;
  if (outcome.cancelled) return false;  // the prompts and the line that ends them stay
  DrawStatusLine(s, s.transferFileName);
  s.screen.Clear();
  AfterReceive(s, outcome);
  return false;
}

}  // namespace tav
