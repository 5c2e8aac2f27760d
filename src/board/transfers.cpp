// The upload and download transfers over the port.
#include "board/transfers.h"

#include <algorithm>

namespace tav::board {

std::string UploadCommand(std::string_view startText, std::string_view countText) {
  return "U" + std::string(startText) + "," + std::string(countText) + ".";
}

std::string DownloadCommand(std::string_view startText, int64_t count) {
  return "D" + std::string(startText) + "," + std::to_string(count) + ".";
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
  return r;
}

DownloadResult SendDownload(Line& line, int64_t size, unsigned long losses,
                            const std::function<std::string(size_t)>& read,
                            const std::function<void(int64_t)>& progress,
                            const std::function<bool()>& goOn) {
  DownloadResult out;
  out.lineLost = line.port.LineLosses() != losses;
  auto sendPiece = [&](int64_t n) {
    if (out.lineLost || out.stopped) return;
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
    if (goOn && !goOn()) {
      out.stopped = true;
      out.sent += std::min<int64_t>(
          n, static_cast<int64_t>(std::min<size_t>(line.port.LastWriteSent(), piece.size())));
      return;
    }
    out.sent += n;
    if (progress) progress(out.sent);
  };
  const int64_t wholePieces = size / kDownloadPieceSize;
  const int64_t remainder = size % kDownloadPieceSize;
  for (int64_t i = 0; i < wholePieces; ++i) sendPiece(kDownloadPieceSize);
  if (remainder != 0) sendPiece(remainder);
  return out;
}

}  // namespace tav::board
