// The upload and download transfers over the port.
#include "board/transfers.h"

#include <algorithm>

#include "board/exchange.h"

namespace tav::board {

// Builds the transfer commands and moves the data that belongs to them. Both transfers compare the
// port's loss count with the value the caller passes in, and end once it differs. The upload takes
// whatever is waiting until the count is reached; the download sends fixed-size pieces.
std::string UploadCommand(std::string_view startText, std::string_view countText) {
  return "U" + std::string(startText) + "," + std::string(countText) + ".";
}

std::string DownloadCommand(std::string_view startText, int64_t count) {
  return "D" + std::string(startText) + "," + std::to_string(count) + ".";
}

namespace {

std::optional<unsigned long> StartTransfer(Link& link, const std::string& command, Failure* why,
                                           const std::function<bool()>& ready) {
  if (!WaitForQuietLine(link, why)) {
    if (why) why->command = command;
    return std::nullopt;
  }
  if (ready && !ready()) {
    Fail(why, Fault::kStopped, "not ready", command);
    return std::nullopt;
  }
  const unsigned long losses = link.port.LineLosses();
  if (!WriteCommand(link, command, LineEnd::kNone, why)) return std::nullopt;
  return losses;
}

// On a checked link, the quiet gap after the last byte of the count: what comes in it.
void WatchPastTheCount(Link& link, unsigned long losses, UploadResult& r) {
  const double lastByte = link.clock.Now();
  if (!r.beyond.empty()) return;
  while (link.clock.Now() - lastByte < kQuietGapSeconds && !Stopped(link)) {
    bool lost = false;
    r.beyond += TakeOfConnection(link.port, losses, lost);
    if (lost) return;               // the count came before the loss: the upload is whole
    if (!r.beyond.empty()) return;  // one byte too many is enough: the reply is not the count
    Idle(link, std::min(0.005, lastByte + kQuietGapSeconds - link.clock.Now()));
  }
}

}  // namespace

std::optional<unsigned long> StartUpload(Link& link, std::string_view startText,
                                         std::string_view countText, Failure* why,
                                         const std::function<bool()>& ready) {
  return StartTransfer(link, UploadCommand(startText, countText), why, ready);
}

std::optional<unsigned long> StartDownload(Link& link, std::string_view startText, int64_t count,
                                           Failure* why, const std::function<bool()>& ready) {
  return StartTransfer(link, DownloadCommand(startText, count), why, ready);
}

UploadResult TakeUpload(Link& link, int64_t count, unsigned long losses, UploadWatch& watch) {
  UploadResult r;
  while (r.received < count) {
    if (watch.goOn && !watch.goOn()) {
      r.stopped = true;
      return r;
    }
    // What came before a loss is the upload's; once it is taken in, the upload ends, whole or
    // not.
    bool lost = false;
    std::string piece = TakeOfConnection(link.port, losses, lost);
    if (lost && piece.empty()) {
      r.lineLost = true;
      return r;
    }
    if (piece.empty()) {
      if (watch.progress) watch.progress(r.received);
      if (watch.idle) {
        watch.idle();
      } else {
        link.clock.Pause(0.01);
      }
      continue;
    }
    const auto n = static_cast<size_t>(
        std::min<int64_t>(count - r.received, static_cast<int64_t>(piece.size())));
    r.beyond += piece.substr(n);
    piece.resize(n);
    if (watch.store) watch.store(piece);
    r.received += static_cast<int64_t>(n);
    if (watch.progress) watch.progress(r.received);
    if (lost) {
      r.lineLost = r.received < count;
      return r;
    }
  }
  if (link.checked) WatchPastTheCount(link, losses, r);
  return r;
}

DownloadResult SendDownload(Link& link, int64_t size, unsigned long losses,
                            const std::function<std::string(size_t)>& read,
                            const std::function<void(int64_t)>& progress, int64_t pieceSize) {
  DownloadResult out;
  out.lineLost = link.port.LineLosses() != losses;
  auto sendPiece = [&](int64_t n) {
    if (out.lineLost || out.stopped || out.stalled) return;
    if (Stopped(link)) {
      out.stopped = true;
      return;
    }
    std::string piece = read(static_cast<size_t>(n));
    if (piece.size() > static_cast<size_t>(n)) piece.resize(static_cast<size_t>(n));
    out.filled += n - static_cast<int64_t>(piece.size());
    piece.resize(static_cast<size_t>(n), '\0');
    link.port.Write(piece);
    if (link.port.LineLosses() != losses) {
      out.lineLost = true;
      // The loss's own report comes at the port's next look.
      link.port.Waiting();
      out.sent += std::min<int64_t>(
          n, static_cast<int64_t>(std::min<size_t>(link.port.LastWriteSent(), piece.size())));
      return;
    }
    if (Stopped(link) && link.port.LastWriteSent() < piece.size()) {
      // A signal stopped the write itself: what went out of the piece is counted.
      out.stopped = true;
      out.sent += static_cast<int64_t>(link.port.LastWriteSent());
      return;
    }
    if (link.checked && link.port.LastWriteSent() < piece.size()) {
      // The line stopped taking bytes (a board that stopped reading): what went out is counted,
      // and nothing more is written after it.
      out.stalled = true;
      out.sent += static_cast<int64_t>(link.port.LastWriteSent());
      return;
    }
    out.sent += n;
    if (progress) progress(out.sent);
  };
  const int64_t wholePieces = size / pieceSize;
  const int64_t remainder = size % pieceSize;
  for (int64_t i = 0; i < wholePieces; ++i) sendPiece(pieceSize);
  if (remainder != 0) sendPiece(remainder);
  return out;
}

}  // namespace tav::board
