// Ctrl-T: loads a disk file into board memory with one "D" command followed at once by the
// file's bytes in pieces of 1024, with the flag handling the key dispatch puts around it. The
// board always gets the count the command announced, unless the line is lost: the transfer ends
// there and says how much went out.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "board/transfers.h"
#include "disk/commands.h"
#include "disk/open_typed_file.h"
#include "disk/transfer_progress.h"
#include "model/colours.h"
#include "ports/files.h"
#include "session/board_output.h"
#include "session/monitor_exchange.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

namespace {

const char* const kEmptyFileText = " Filesize = 0. Aborted! ";

void ShowEmptyFileText(Session& s) {
  s.screen.SetColour(kYellow, kRed);
  s.screen.Print(kEmptyFileText);
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
}

// Sends the open source file, whole pieces first, then the remainder. A piece the file cannot
// give whole (it shrank while it was sent, or a read failed) is made up with zero bytes, so the
// board, which counts the announced bytes as data, never takes the user's next keys for them.
// The transfer ends where the line is lost (`losses` changes): the board left the command with
// the line, so what follows would reach it as commands, on this connection or the next.
struct Sending {
  int64_t sent = 0, filled = 0;  // bytes that went out; of them, made up
  bool lineLost = false;
};

Sending SendPieces(Session& s, int64_t size, unsigned long losses) {
  TransferProgress progress(s, "Xmt", s.transferFileName, size);
  board::Link link = SessionLink(s);
  // On a loss the port's next look brings the loss's own report first, and its acknowledgement
  // clears the window: the transfer's message goes on the cleared one.
  const board::DownloadResult out = board::SendDownload(
      link, size, losses, [&s](size_t n) { return s.io.files.Read(kSourceChannel, n); },
      [&progress](int64_t sent) { progress.Update(sent); });
  // A transfer whose line went away did not reach the board: no final figures for it.
  if (out.lineLost) {
    progress.Clear();
  } else {
    progress.Finish(out.sent);
  }
  return {out.sent, out.filled, out.lineLost};
}

// What the dialog leaves for the cleared terminal area.
struct Outcome {
  bool cancelled = false;  // ESC at a prompt: nothing was sent, the terminal area stays
  bool empty = false;      // it ended on an empty (or new) file
  bool withheld = false;   // the line was lost before the command: nothing was sent
  std::string name;
  int64_t size = 0, filled = 0, sent = 0;
  bool lineLost = false;
};

void ShowLineLostText(Session& s, const Outcome& o) {
  if (!o.lineLost) return;
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print("Line lost: " + std::to_string(o.sent) + " of " + std::to_string(o.size) +
                 " bytes of " + o.name + " sent");
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
}

Outcome Cancelled() {
  Outcome o;
  o.cancelled = true;
  return o;
}

void ShowFilledText(Session& s, const Outcome& o) {
  if (o.filled == 0) return;
  s.screen.SetColour(kLightRed, kBlack);
  s.screen.Print(std::to_string(o.filled) + " of the " + std::to_string(o.size) + " bytes of " +
                 o.name + " could not be read and were sent as 0");
  s.screen.NewLine();
  s.screen.SetColour(kLightGray, kBlack);
}

// Shown again on the cleared window, as the empty file's notice is.
// The dialog. `distantEcho` is the distant echo as it was before the key (it is off meanwhile):
// it decides whether the board output that comes before the command is shown.
Outcome TransmitDialog(Session& s, bool distantEcho) {
  TextScreen& screen = s.screen;
  // What came before the key stays above the dialog.
  HandleWaitingOutput(s, distantEcho);
  screen.NewLine();
  screen.SetColour(kCyan, kBlack);
  // A name that does not exist is "File not found"; nothing is created for a typing mistake.
  const TypedFile opened = OpenTypedFile(s, "Name of file to read from: ", s.transferFileName,
                                         &Files::OpenForReading, kSourceChannel);
  if (opened == TypedFile::kCancelled) {
    ShowCancelled(s);
    return Cancelled();
  }
  if (opened == TypedFile::kRefused) {
    screen.SetColour(kLightGray, kBlack);
    s.io.display.Beep();
    screen.Clear();
    return {};
  }
  Outcome o;
  o.name = s.transferFileName;
  o.size = s.io.files.Length(kSourceChannel);
  o.empty = o.size <= 0;
  std::string command;
  std::optional<unsigned long> started;
  if (o.empty) {
    ShowEmptyFileText(s);
  } else {
    const std::optional<std::string> startText =
        DialogInput(s, "Enter TAV load start address in decimal: ");
    if (!startText) {
      s.io.files.Close(kSourceChannel);
      s.transferFileName.clear();
      ShowCancelled(s);
      return Cancelled();
    }
    command = board::DownloadCommand(*startText, o.size);
    // Board output that came during the dialog goes the terminal's way first. The command reads
    // no answer: it goes out whether the board is quiet or not (only a line lost meanwhile
    // keeps it back, and its bar tells it).
    board::Link link = SessionLink(s, distantEcho);
    link.quietGap = 0;
    board::Failure why;
    started = board::StartDownload(link, *startText, o.size, &why);
    o.withheld = !started;
    if (o.withheld) s.loop.commandWithheld = true;
  }
  if (!o.empty && !o.withheld) {
    if (screen.Col() != 1) screen.NewLine();  // the command starts a line of its own
    screen.SetColour(kCyan, kBlack);
    const unsigned long losses = *started;
    screen.Print(command);
    screen.Print(" wait ...");
    screen.SetColour(kLightGray, kBlack);
    s.flag(kTransmitting) = 1;
    DrawStatusLine(s, s.transferFileName);
    screen.Clear();
    const Sending sending = SendPieces(s, o.size, losses);
    o.filled = sending.filled;
    o.sent = sending.sent;
    o.lineLost = sending.lineLost;
  }
  s.io.files.Close(kSourceChannel);
  s.transferFileName.clear();
  s.flag(kTransmitting) = 0;
  screen.SetColour(kLightGray, kBlack);
  s.io.display.Beep();
  screen.NewLine();
  return o;
}

}  // namespace

bool TransmitFromDiskCommand(Session& s) {
  const int16_t distantEcho = s.flag(kDistantEcho);
  s.flag(kDistantEcho) = 0;
  s.flag(kDiskBusy) = 1;
  const Outcome o = TransmitDialog(s, distantEcho != 0);
  s.flag(kDistantEcho) = distantEcho;
  s.flag(kDiskBusy) = 0;
  if (o.cancelled) return false;  // the prompts and the line that ends them stay where they are
  DrawStatusLine(s, s.transferFileName);
  s.screen.Clear();
  // The clearing would take the notice away before anyone could read it; it is shown again on
  // the cleared window.
  if (o.empty) ShowEmptyFileText(s);
  ShowLineLostText(s, o);
  ShowFilledText(s, o);
  return false;
}

}  // namespace tav
