// The upload and download transfers over the port.
#include "board/transfers.h"

#include <algorithm>

#include "board/exchange.h"

namespace tav::board {

std::string UploadCommand(std::string_view startText, std::string_view countText) {
  return "U" + std::string(startText) + "," + std::string(countText) + ".";
}

std::string DownloadCommand(std::string_view startText, int64_t count) {
  return "D" + std::string(startText) + "," + std::to_string(count) + ".";
}

namespace {

std::optional<unsigned long> StartTransfer(Line& line, const std::string& command, Failure* why,
                                           const std::function<bool()>& ready) {
  if (!WaitForQuietLine(line, why)) {
    if (why) why->command = command;
    return std::nullopt;
  }
  if (ready && !ready()) {
    Fail(why, Fault::kStopped, "not ready", command);
    return std::nullopt;
  }
  const unsigned long losses = line.port.LineLosses();
  if (!WriteCommand(line, command, LineEnd::kNone, why)) return std::nullopt;
  return losses;
}

// On a checked line, the quiet gap after the last byte of the count: what comes in it.
void WatchPastTheCount(Line& line, unsigned long losses, UploadResult& r) {
  const double lastByte = line.clock.Now();
  if (!r.beyond.empty()) return;
  while (line.clock.Now() - lastByte < kQuietGapSeconds && !Stopped(line)) {
    bool lost = false;
    r.beyond += TakeOfConnection(line.port, losses, lost);
    if (lost) return;               // the count came before the loss: the upload is whole
    if (!r.beyond.empty()) return;  // one byte too many is enough: the reply is not the count
    Idle(line, std::min(0.005, lastByte + kQuietGapSeconds - line.clock.Now()));
  }
}

}  // namespace

std::optional<unsigned long> StartUpload(Line& line, std::string_view startText,
                                         std::string_view countText, Failure* why,
                                         const std::function<bool()>& ready) {
  return StartTransfer(line, UploadCommand(startText, countText), why, ready);
}

std::optional<unsigned long> StartDownload(Line& line, std::string_view startText, int64_t count,
                                           Failure* why, const std::function<bool()>& ready) {
  return StartTransfer(line, DownloadCommand(startText, count), why, ready);
}

UploadResult TakeUpload(Line& line, int64_t count, unsigned long losses, UploadWatch& watch) {
  UploadResult r;
  while (r.received < count) {
    if (watch.goOn && !watch.goOn()) {
      r.stopped = true;
      return r;
    }
    // What came before a loss is the upload's; once it is taken in, the upload ends, whole or
    // not.
    bool lost = false;
    std::string piece = TakeOfConnection(line.port, losses, lost);
    if (lost && piece.empty()) {
      r.lineLost = true;
      return r;
    }
    if (piece.empty()) {
      if (watch.progress) watch.progress(r.received);
      if (watch.idle) {
        watch.idle();
      } else {
        line.clock.Pause(0.01);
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
  if (line.checked) WatchPastTheCount(line, losses, r);
  return r;
}

DownloadResult SendDownload(Line& line, int64_t size, unsigned long losses,
                            const std::function<std::string(size_t)>& read,
                            const std::function<void(int64_t)>& progress, int64_t pieceSize) {
  DownloadResult out;
  out.lineLost = line.port.LineLosses() != losses;
  auto sendPiece = [&](int64_t n) {
    if (out.lineLost || out.stopped || out.stalled) return;
    if (Stopped(line)) {
      out.stopped = true;
      return;
    }
    std::string piece = read(static_cast<size_t>(n));
    if (piece.size() > static_cast<size_t>(n)) piece.resize(static_cast<size_t>(n));
    out.filled += n - static_cast<int64_t>(piece.size());
    piece.resize(static_cast<size_t>(n), '\0');
    line.port.Write(piece);
    if (line.port.LineLosses() != losses) {
      out.lineLost = true;
      // The loss's own report comes at the port's next look.
      line.port.Waiting();
      out.sent += std::min<int64_t>(
          n, static_cast<int64_t>(std::min<size_t>(line.port.LastWriteSent(), piece.size())));
      return;
    }
    if (Stopped(line) && line.port.LastWriteSent() < piece.size()) {
      // A signal stopped the write itself: what went out of the piece is counted.
      out.stopped = true;
      out.sent += static_cast<int64_t>(line.port.LastWriteSent());
      return;
    }
    if (line.checked && line.port.LastWriteSent() < piece.size()) {
      // The line stopped taking bytes (a board that stopped reading): what went out is counted,
      // and nothing more is written after it.
      out.stalled = true;
      out.sent += static_cast<int64_t>(line.port.LastWriteSent());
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
