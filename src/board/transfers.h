// The memory transfers: the upload ("U", the board sends count bytes of its memory) and the
// download ("D", the board stores the bytes that follow the command).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_link.h"

namespace tav::board {

// Pieces of a download, as the line is given them.
inline constexpr int64_t kDownloadPieceSize = 1024;

// "U<start>,<count>." and "D<start>,<count>.", the numbers' texts as given.
std::string UploadCommand(std::string_view startText, std::string_view countText);
std::string DownloadCommand(std::string_view startText, int64_t count);

// Waits for the quiet line, then (when `ready` agrees: it may still prepare the target, false
// withholds the command with kStopped) takes the loss snapshot and writes the command. Gives the
// snapshot (LineLosses() from before the command) for TakeUpload or SendDownload, or nothing
// with the failure, the command named.
std::optional<unsigned long> StartUpload(Link& link, std::string_view startText,
                                         std::string_view countText, Failure* why,
                                         const std::function<bool()>& ready = {});
std::optional<unsigned long> StartDownload(Link& link, std::string_view startText, int64_t count,
                                           Failure* why, const std::function<bool()>& ready = {});

// What the caller watches while a transfer waits.
struct UploadWatch {
  // Asked before each piece: false ends the upload (the user gave up, a signal, a time-out).
  std::function<bool()> goOn;
  // Nothing is waiting: waits up to a short while for the line (its WakeFd) or for what goOn
  // looks at. Without it the clock pauses a little.
  std::function<void()> idle;
  // Each piece of the upload, in order.
  std::function<void(std::string_view)> store;
  // Bytes of the upload so far, after each piece and each idle wait.
  std::function<void(int64_t)> progress;
};

struct UploadResult {
  int64_t received = 0;
  bool stopped = false;   // goOn said no
  bool lineLost = false;  // the line went away before the count: what came before the loss is
                          // stored, what follows is no answer to the command
  std::string beyond;     // what came past the count: board output
};

// Takes the upload after its command went out (`losses` is LineLosses() from before the
// command) until `count` bytes have come; on a checked link, then the quiet gap, so that bytes
// past the count (in `beyond`) and a loss right after it are seen.
UploadResult TakeUpload(Link& link, int64_t count, unsigned long losses, UploadWatch& watch);

struct DownloadResult {
  int64_t sent = 0;    // bytes that went out
  int64_t filled = 0;  // of them, made up with zero bytes
  bool lineLost = false;
  bool stopped = false;  // Link::stop ended it between two pieces
  bool stalled = false;  // checked: the line took only part of a piece, and nothing more went
};

// Sends the `size` data bytes of a download after its command went out: whole pieces of
// kDownloadPieceSize, then the remainder, each read with `read` (fewer bytes than asked are made
// up with zero bytes, so the board, which counts the announced bytes as data, never takes what
// follows for them). Ends where the line is lost (`losses` changes): the board left the command
// with the line, so what follows would reach it as commands; or where Link::stop says so before
// a piece. `pieceSize` of a caller that looks at its signals more often.
DownloadResult SendDownload(Link& link, int64_t size, unsigned long losses,
                            const std::function<std::string(size_t)>& read,
                            const std::function<void(int64_t)>& progress,
                            int64_t pieceSize = kDownloadPieceSize);

}  // namespace tav::board
