// Ctrl-T: loads a disk file into board memory with one "D" command followed at once by the
// file's bytes in pieces of 1024, with the flag handling the key dispatch puts around it. The
// board always gets the count the command announced.
#include <cstdint>
#include <optional>
#include <string>

#include "disk/commands.h"
#include "disk/open_typed_file.h"
#include "disk/transfer_progress.h"
#include "ports/files.h"
#include "session/board_output.h"
#include "session/session.h"
#include "session/status_line.h"
#include "session/text_input.h"
#include "session/veltool.h"

namespace tav {

namespace {

constexpr int64_t kPieceSize = 1024;
const char* const kEmptyFileText = " Filesize = 0. Aborted! ";

void ShowEmptyFileText(Session& s) {
  s.screen.SetColour(14, 4);
  s.screen.Print(kEmptyFileText);
  s.screen.NewLine();
  s.screen.SetColour(7, 0);
}

// Sends the open source file, whole pieces first, then the remainder. A piece the file cannot
// give whole (it shrank while it was sent, or a read failed) is made up with zero bytes, so the
// board, which counts the announced bytes as data, never takes the user's next keys for them.
// Returns the number of bytes made up.
int64_t SendPieces(Session& s, int64_t size) {
  TransferProgress progress(s, "Xmt", s.transferFileName, size);
  const unsigned long losses = s.io.port.LineLosses();
  const int64_t wholePieces = size / kPieceSize;
  const int64_t remainder = size % kPieceSize;
  int64_t sent = 0;
  int64_t filled = 0;
  auto sendPiece = [&](int64_t n) {
    std::string piece = s.io.files.Read(kSourceChannel, static_cast<size_t>(n));
    filled += n - static_cast<int64_t>(piece.size());
    piece.resize(static_cast<size_t>(n), '\0');
    s.io.port.Write(piece);
    sent += n;
    progress.Update(sent);
  };
  for (int64_t i = 0; i < wholePieces; ++i) sendPiece(kPieceSize);
  if (remainder != 0) sendPiece(remainder);
  // A transfer whose line went away did not reach the board: no final figures for it.
  if (s.io.port.LineLosses() == losses) {
    progress.Finish(sent);
  } else {
    progress.Clear();
  }
  return filled;
}

// What the dialog leaves for the cleared terminal area.
struct Outcome {
  bool cancelled = false;  // ESC at a prompt: nothing was sent, the terminal area stays
  bool empty = false;      // it ended on an empty (or new) file
  std::string name;
  int64_t size = 0, filled = 0;
};

Outcome Cancelled() {
  Outcome o;
  o.cancelled = true;
  return o;
}

void ShowFilledText(Session& s, const Outcome& o) {
  if (o.filled == 0) return;
  s.screen.SetColour(12, 0);
  s.screen.Print(std::to_string(o.filled) + " of the " + std::to_string(o.size) + " bytes of " +
                 o.name + " could not be read and were sent as 0");
  s.screen.NewLine();
  s.screen.SetColour(7, 0);
}

// The dialog.
Outcome TransmitDialog(Session& s) {
  TextScreen& screen = s.screen;
  // What came before the key stays above the dialog; distant echo as it was before the key
  // decides whether it is shown.
  HandleOutputBeforeCommand(s, s.on(kSavedFlag));
  screen.NewLine();
  screen.SetColour(3, 0);
  // A name that does not exist is "File not found"; nothing is created for a typing mistake.
  const TypedFile opened = OpenTypedFile(s, "Name of file to read from: ", s.transferFileName,
                                         &Files::OpenForReading, kSourceChannel);
  if (opened == TypedFile::kCancelled) {
    ShowCancelled(s);
    return Cancelled();
  }
  if (opened == TypedFile::kRefused) {
    s.keyText.clear();
    screen.SetColour(7, 0);
    s.io.display.Beep();
    screen.Clear();
    return {};
  }
  Outcome o;
  o.name = s.transferFileName;
  o.size = s.io.files.Length(kSourceChannel);
  o.empty = o.size <= 0;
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
    const std::string command = "D" + *startText + "," + std::to_string(o.size) + ".";
    // Board output that came during the dialog goes the terminal's way first.
    HandleOutputBeforeCommand(s, s.on(kSavedFlag));
    if (screen.Col() != 1) screen.NewLine();  // the command starts a line of its own
    screen.SetColour(3, 0);
    s.io.port.Write(command);
    screen.Print(command);
    screen.Print(" wait ...");
    screen.SetColour(7, 0);
    s.flag(kTransmitting) = 1;
    DrawStatusLine(s, s.transferFileName);
    screen.Clear();
    o.filled = SendPieces(s, o.size);
  }
  s.io.files.Close(kSourceChannel);
  s.keyText.clear();
  s.transferFileName.clear();
  s.flag(kTransmitting) = 0;
  screen.SetColour(7, 0);
  s.io.display.Beep();
  screen.NewLine();
  return o;
}

}  // namespace

void TransmitFromDiskCommand(Session& s) {
  ShowFilledText(s, TransmitDialog(s));
}

void TransmitFromDiskKey(Session& s) {
  s.flag(kSavedFlag) = s.flag(kDistantEcho);
  s.flag(kDistantEcho) = 0;
  s.flag(kDiskBusy) = 1;
  const Outcome o = TransmitDialog(s);
  s.flag(kDistantEcho) = s.flag(kSavedFlag);
  s.flag(kDiskBusy) = 0;
  if (o.cancelled) return;  // the prompts and the line that ends them stay where they are
  DrawStatusLine(s, s.transferFileName);
  s.screen.Clear();
  // The clearing would take the notice away before anyone could read it; it is shown again on
  // the cleared window.
  if (o.empty) ShowEmptyFileText(s);
  ShowFilledText(s, o);
}

}  // namespace tav
