// The network line's traffic on its gensio thread: what the session asks for, bytes on their way
// out, and gensio's events: received bytes into the ring, the server closing, line errors.
#include <algorithm>

#include "line/gensio_library.h"
#include "line/network_port.h"
#include "line/network_wire.h"

namespace tav {

// What the user reads for a connection that failed after it was made.
static std::string ResetReason(const GensioLibrary& gio, int err) {
  // gensio gives a reset connection as an OS error; its text names it.
  const std::string text = gio.err_to_str(err);
  return "the connection failed (" + text + ")";
}

void NetworkPort::OnCommand() {
  DrainEvent(commandFd_);
  if (link_ != Link::kUp) return;
  if (readHeld_) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ring_.Full()) {
      readHeld_ = false;
      gio_->set_read_callback_enable(io_, true);
    }
  }
  SendWaiting();
  SendControl();
  CheckAcknowledged();
}

void NetworkPort::CheckAcknowledged(bool judge) {
  if (link_ != Link::kUp || wire_ == nullptr) return;
  unsigned long long bytes = 0;
  if (!wire_->Acknowledged(bytes)) return;
  const auto now = std::chrono::steady_clock::now();
  bool stalled = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!acksKnown_) return;
    const unsigned long long acked = std::min(takenAtUp_ + bytes, taken_);
    if (acked > acked_) {
      acked_ = acked;
      ackedAt_ = now;
      changed_.notify_all();
    } else if (judge && acked_ < taken_ &&
               now - ackedAt_ >= std::chrono::milliseconds(timing_.writeStallMs)) {
      stalled = true;
    }
  }
  // A network gone dead, or a server that stopped reading: the bytes would stay in the socket.
  if (stalled) {
    Lost(form_.HostPort() + " took no byte for " + std::to_string(timing_.writeStallMs / 1000) +
         " s");
  }
}

void NetworkPort::SendControl() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!control_.asked || control_.sent) return;
  control_.sent = true;
  auto answer = [this](ControlResult result, std::string why) {
    control_.answered = true;
    control_.result = result;
    control_.why = std::move(why);
    changed_.notify_all();
  };
  if (sio_ == nullptr || form_.kind == NetworkForm::Kind::kTcp) {
    answer(ControlResult::kNoControl,
           "a raw TCP line has no modem lines and no break (rfc2217:// carries them)");
    return;
  }
  const LineControl which = control_.which;
  const bool on = control_.on;
  lock.unlock();
  auto done = [](sergensio*, int err, unsigned int, void* self) {
    static_cast<NetworkPort*>(self)->ControlAnswered(err);
  };
  int err = 0;
  switch (which) {
    case LineControl::kDtr:
      err = gio_->sergensio_dtr(sio_, on ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF, done, this);
      break;
    case LineControl::kRts:
      err = gio_->sergensio_rts(sio_, on ? SERGENSIO_RTS_ON : SERGENSIO_RTS_OFF, done, this);
      break;
    case LineControl::kBreak:
      err = gio_->sergensio_sbreak(sio_, on ? SERGENSIO_BREAK_ON : SERGENSIO_BREAK_OFF, done, this);
      break;
  }
  if (err != 0) ControlAnswered(err);
}

void NetworkPort::ControlAnswered(int err) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!control_.asked || control_.answered) return;
  control_.answered = true;
  control_.result = err == 0 ? ControlResult::kDone : ControlResult::kFailed;
  if (err == GE_TIMEDOUT) {
    // ser2net, for one, never answers when its device refuses the line (a pseudo-terminal).
    control_.why = form_.Where() +
                   " did not answer the request (its device may have no modem lines, as a "
                   "pseudo-terminal has none)";
  } else if (err != 0) {
    control_.why = form_.Where() + " did not take it (" + gio_->err_to_str(err) + ")";
  }
  changed_.notify_all();
}

void NetworkPort::SendWaiting() {
  std::string chunk;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chunk = out_.substr(0, 65536);
  }
  if (chunk.empty()) {
    gio_->set_write_callback_enable(io_, false);
    return;
  }
  gensiods taken = 0;
  const int err = gio_->write(io_, &taken, chunk.data(), chunk.size(), nullptr);
  if (err != 0) {
    Lost("the connection failed");  // over raw TCP this is where a dead network shows
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out_.erase(0, taken);
    // The write limit runs from the first byte that waits for the server.
    if (taken > 0 && acked_ == taken_) ackedAt_ = std::chrono::steady_clock::now();
    taken_ += taken;
    changed_.notify_all();
    chunk.clear();
    if (!out_.empty()) chunk = "more";
  }
  gio_->set_write_callback_enable(io_, !chunk.empty());
}

int NetworkPort::OnEvent(gensio* io, int event, int err, unsigned char* buf, size_t* buflen) {
  if (io != io_) return GE_NOTSUP;
  switch (event) {
    case GENSIO_EVENT_READ: {
      if (err != 0) {
        if (wire_ != nullptr && !wire_->Refusal().empty()) {
          Lost(wire_->Refusal());
        } else if (err == GE_REMCLOSE) {
          Lost(kServerClosed, true);
        } else {
          Lost(ResetReason(*gio_, err), true);
        }
        return 0;
      }
      if (link_ != Link::kUp) {
        // Board output once the line is up; a server that turns the connection away says why
        // here before it closes. Kept up to what the receive buffer holds.
        const size_t room = kReceiveBufferSize > heardBeforeUp_.size()
                                ? kReceiveBufferSize - heardBeforeUp_.size()
                                : 0;
        heardBeforeUp_.append(reinterpret_cast<char*>(buf), std::min<size_t>(*buflen, room));
        return 0;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      *buflen = ring_.Put(reinterpret_cast<char*>(buf), *buflen);
      if (ring_.Full()) {
        // The program takes bytes slower than they come: the server waits, nothing is lost.
        readHeld_ = true;
        gio_->set_read_callback_enable(io_, false);
      }
      const Time now = std::chrono::steady_clock::now();
      const bool due =
          now - lastHandOver_ >= kHandOverGap || ring_.Count() >= kHandOverBytes || readHeld_;
      if (due && BytesWake()) {
        // A lone piece (an echo) is never held back; the wake goes out after the lock.
        lastHandOver_ = now;
        const bool wake = SignalLater();
        lock.unlock();
        if (wake) PostWake();
      } else {
        // Tick hands it over (ReleaseHandOver); so too while the program, holding a frame back,
        // wants no wake for a few bytes.
        handOverHeld_ = true;
        // Small pieces gather in the socket meanwhile, to be read as one; large ones (a layer
        // such as telnet hands on a few KiB at a time) keep being read.
        if (*buflen < kSmallPiece && !readHeld_ && !readPaused_) {
          readPaused_ = true;
          gio_->set_read_callback_enable(io_, false);
        }
      }
      return 0;
    }
    case GENSIO_EVENT_WRITE_READY:
      if (link_ == Link::kUp) {
        SendWaiting();
      } else {
        gio_->set_write_callback_enable(io_, false);
      }
      return 0;
    case GENSIO_EVENT_SER_LINESTATE: {
      const unsigned int state = *reinterpret_cast<unsigned int*>(buf);
      constexpr unsigned int kErrors = SERGENSIO_LINESTATE_OVERRUN_ERR |
                                       SERGENSIO_LINESTATE_PARITY_ERR |
                                       SERGENSIO_LINESTATE_FRAMING_ERR | SERGENSIO_LINESTATE_BREAK;
      if ((state & kErrors) != 0 && link_ == Link::kUp) {
        std::lock_guard<std::mutex> lock(mutex_);
        lineError_ = true;
        Signal();
      }
      return 0;
    }
    default:
      return GE_NOTSUP;
  }
}

}  // namespace tav
