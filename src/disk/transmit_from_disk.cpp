// Ctrl-T: loads a disk file into board memory with one "D" command followed at once by the
// file's bytes in pieces of 1024, with the flag handling the key dispatch puts around it.
#include <cstdint>
#include <string>

#include "disk/commands.h"
#include "disk/open_typed_file.h"
#include "disk/transfer_progress.h"
#include "ports/files.h"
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

// Sends the open source file, whole pieces first, then the remainder.
void SendPieces(Session& s, int64_t size) {
  TransferProgress progress(s, "Xmt", s.transferFileName, size);
  const int64_t wholePieces = size / kPieceSize;
  const int64_t remainder = size % kPieceSize;
  int64_t sent = 0;
  auto sendPiece = [&](int64_t n) {
    // A failed read delivers nothing, so the board gets fewer bytes than announced.
    const std::string piece = s.io.files.Read(kSourceChannel, static_cast<size_t>(n));
    if (!piece.empty()) s.io.port.Write(piece);
    sent += static_cast<int64_t>(piece.size());
    progress.Update(sent);
  };
  for (int64_t i = 0; i < wholePieces; ++i) sendPiece(kPieceSize);
  if (remainder != 0) sendPiece(remainder);
  progress.Clear();
}

// The dialog; returns true when it ended on an empty (or new) file.
bool TransmitDialog(Session& s) {
  TextScreen& screen = s.screen;
  screen.NewLine();
  screen.SetColour(3, 0);
  // A name that does not exist is "File not found"; nothing is created for a typing mistake.
  if (!OpenTypedFile(s, "Name of file to read from: ", s.transferFileName, &Files::OpenForReading,
                     kSourceChannel)) {
    s.keyText.clear();
    screen.SetColour(7, 0);
    s.io.display.Beep();
    screen.Clear();
    return false;
  }
  const int64_t size = s.io.files.Length(kSourceChannel);
  const bool empty = size <= 0;
  if (empty) {
    ShowEmptyFileText(s);
  } else {
    const std::string startText = LineInput(s, "Enter TAV load start address in decimal: ");
    const std::string command = "D" + startText + "," + std::to_string(size) + ".";
    s.io.port.Write(command);
    screen.Print(command);
    screen.Print(" wait ...");
    screen.SetColour(7, 0);
    s.flag(kTransmitting) = 1;
    DrawStatusLine(s, s.transferFileName);
    screen.Clear();
    SendPieces(s, size);
  }
  s.io.files.Close(kSourceChannel);
  s.keyText.clear();
  s.transferFileName.clear();
  s.flag(kTransmitting) = 0;
  screen.SetColour(7, 0);
  s.io.display.Beep();
  screen.NewLine();
  return empty;
}

}  // namespace

void TransmitFromDiskCommand(Session& s) {
  TransmitDialog(s);
}

void TransmitFromDiskKey(Session& s) {
  s.flag(kSavedFlag) = s.flag(kDistantEcho);
  s.flag(kDistantEcho) = 0;
  s.flag(kDiskBusy) = 1;
  const bool empty = TransmitDialog(s);
  s.flag(kDistantEcho) = s.flag(kSavedFlag);
  s.flag(kDiskBusy) = 0;
  DrawStatusLine(s, s.transferFileName);
  s.screen.Clear();
  // The clearing would take the notice away before anyone could read it; it is shown again on
  // the cleared window.
  if (empty) ShowEmptyFileText(s);
}

}  // namespace tav
