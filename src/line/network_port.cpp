// The network line as the session sees it: opening and waiting for the first connection, the
// receive buffer, the paced writes, and the failures raised at the next operation.
#include "line/network_port.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "line/gensio_library.h"
#include "ports/failure.h"
#include "ports/failure_codes.h"

namespace tav {

NetworkPort::~NetworkPort() {
  Close();
}

void NetworkPort::Fail(const std::string& reason) {
  Refuse(device_, reason, kDeviceUnavailable);
}

void NetworkPort::OpenDevice(const std::string& device) {
  if (open_) Close();
  device_ = device;
  openFailure_.clear();
  std::string error;
  if (!ParseNetworkForm(device, form_, error)) {
    Fail(error);
    return;
  }
  // Loaded at the first network open, so that a local session never carries it.
  gio_ = Gensio(library_.empty() ? std::string(kGensioSoname) : library_, &error);
  if (gio_ == nullptr) {
    Fail("libgensio could not be loaded (" + error + "); it comes with the package " +
         kGensioPackage);
    return;
  }
  // Without them the line's thread could neither wake the program nor be told to stop.
  if (const int err = MakeEvents({&wakeFd_, &commandFd_}); err != 0) {
    Refuse(device_, std::strerror(err), FailureCodeForErrno(err, HostOp::kDevice));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Restart(true);  // until the first connection is up
    out_.clear();
    stop_ = opened_ = openFailed_ = stalled_ = threadDone_ = false;
    takenOver_ = tryAgain_ = false;
    openReason_.clear();
  }
  paceUntil_ = {};
  open_ = true;
  thread_ = std::thread([this] { Run(); });
  std::string reason;
  {
    // Name lookups and connects run on the gensio thread, which keeps their time limits and
    // says why; the session only waits for the result, with room.
    // The user's terminal is served meanwhile: an ending signal or a quit key ends the program.
    std::unique_lock<std::mutex> lock(mutex_);
    const auto limit =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(timing_.openLimitMs + timing_.settingsLimitMs + 2000);
    auto done = [&] { return opened_ || openFailed_ || threadDone_; };
    bool settled = false, ending = false;
    while (!(settled = done()) && !ending && std::chrono::steady_clock::now() < limit) {
      changed_.wait_for(lock, std::chrono::milliseconds(50), done);
      lock.unlock();
      try {
        ending = ServeWaitEvents();
      } catch (...) {
        Close();
        throw;
      }
      lock.lock();
    }
    if (opened_) return;
    if (ending) {
      lock.unlock();
      Close();
      Fail("the open was ended by a signal");
      return;
    }
    reason = openFailed_ ? openReason_
             : settled   ? "the network line could not be set up"
                         : "no answer from " + form_.Where();
  }
  Close();
  Fail(reason);
}

void NetworkPort::Close() {
  if (!open_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  Poke();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.Release();
    out_.clear();
  }
  CloseEvents({&wakeFd_, &commandFd_});
  open_ = false;
}

bool NetworkPort::ServeWaitEvents() {
  if (events_ == nullptr) return false;
  pollfd p{events_->EventFd(), POLLIN, 0};
  if (p.fd >= 0 && ::poll(&p, 1, 0) > 0) events_->HandleEvents();
  // Asked at every look: a lone ESC becomes the key only once its delay has run.
  if (events_->QuitKeyTyped()) throw ProgramEnd{0, ""};
  return events_->Ending();
}

ControlResult NetworkPort::SetControl(LineControl which, bool on, std::string& why) {
  if (!open_ || RaisePending()) {
    why = "the port is not open";
    return ControlResult::kFailed;
  }
  if (form_.kind == NetworkForm::Kind::kTcp) {
    why = "a raw TCP line has no modem lines and no break (rfc2217:// carries them)";
    return ControlResult::kNoControl;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (down_) {
    why = "the line is down";
    return ControlResult::kFailed;
  }
  control_ = ControlRequest{};
  control_.which = which;
  control_.on = on;
  control_.asked = true;
  lock.unlock();
  Poke();
  lock.lock();
  // The server answers at once; one that does not within the limit did not take it.
  const bool answered = changed_.wait_for(lock, std::chrono::milliseconds(timing_.openLimitMs),
                                          [&] { return control_.answered || down_ || stop_; });
  ControlResult result = control_.result;
  why = control_.why;
  if (!answered || !control_.answered) {
    result = ControlResult::kFailed;
    why = down_ ? "the line was lost" : "no answer from " + form_.Where();
  }
  control_ = ControlRequest{};
  return result;
}

void NetworkPort::Poke() {
  PostEvent(commandFd_);
}

void NetworkPort::KeyTyped() {
  if (!open_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // On a line taken over by another user, a key is the user's word to try again.
  if (down_ && takenOver_ && !tryAgain_) {
    tryAgain_ = true;
    Poke();
  }
}

void NetworkPort::Write(std::string_view bytes) {
  lastWriteSent_ = 0;
  if (!open_ || RaisePending() || bytes.empty()) return;
  using std::chrono::steady_clock;
  bool stuck = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The line is down: what is typed meanwhile is not sent, now or later (the key itself tries
    // a line taken over again: KeyTyped).
    if (down_) return;
    // A line that stopped taking bytes was reported; until it takes them again, writes go nowhere.
    if (stalled_ && !out_.empty()) return;
    stalled_ = false;
    // The board takes the bytes at the line rate, ten bits each, after those sent before. They
    // are handed to gensio as their time comes, a little ahead, so that a line lost meanwhile
    // takes only what was on its way with it, and the count of what went out is true.
    const auto now = steady_clock::now();
    const auto lineStart = std::max(paceUntil_, now);
    const auto byteTime = std::chrono::microseconds(10 * 1000000 / kBaud);
    paceUntil_ = lineStart + byteTime * static_cast<long>(bytes.size());
    constexpr size_t kAhead = 64;
    const unsigned long long takenBefore = taken_ + out_.size();
    size_t handed = 0;
    auto handOn = [&] {
      const auto t = steady_clock::now();
      const size_t due = t <= lineStart ? 0 : static_cast<size_t>((t - lineStart) / byteTime);
      const size_t upTo = std::min(bytes.size(), due + kAhead);
      if (upTo <= handed) return;
      out_.append(bytes.substr(handed, upTo - handed));
      handed = upTo;
      Poke();
    };
    handOn();
    size_t left = out_.size();
    auto lastProgress = steady_clock::now();
    const auto stallLimit = std::chrono::milliseconds(timing_.writeStallMs);
    const auto slice = std::chrono::milliseconds(20);
    // Between slices of the wait the user's terminal is served; an ending signal ends the
    // program from there, with the lock given back.
    // A signal its caller ends on stops the write where it is: what was not handed to gensio
    // yet never goes out. A quit key ends the program from here.
    bool ending = false;
    auto serveEvents = [&] {
      lock.unlock();
      ending = ServeWaitEvents();
      lock.lock();
      if (ending) out_.clear();
    };
    // Where the server's acknowledgements are known, the gensio thread keeps the write limit
    // on them (a socket takes bytes long after the network went dead).
    const bool acks = acksKnown_;
    while (!down_ && !stop_ && (handed < bytes.size() || !out_.empty())) {
      changed_.wait_for(lock, slice);
      serveEvents();
      if (down_ || stop_ || ending) break;
      if (out_.size() < left || out_.empty()) {
        lastProgress = steady_clock::now();
      } else if (!acks && steady_clock::now() - lastProgress >= stallLimit) {
        stuck = stalled_ = true;
        break;
      }
      handOn();
      left = out_.size();
    }
    while (!stuck && !ending && !down_ && !stop_ && steady_clock::now() < paceUntil_) {
      changed_.wait_until(lock, std::min(paceUntil_, steady_clock::now() + slice));
      serveEvents();
    }
    // Then until the server acknowledged them, or the line is lost.
    const unsigned long long end = takenBefore + handed;
    while (acks && !stuck && !ending && !down_ && !stop_ && acked_ < end) {
      changed_.wait_for(lock, slice);
      serveEvents();
    }
    // What gensio took of these bytes (what the server acknowledged, where that is known); the
    // rest went with the line, or waits on a stalled one.
    const unsigned long long through = acks ? acked_ : taken_;
    const unsigned long long took = through > takenBefore ? through - takenBefore : 0;
    lastWriteSent_ = static_cast<size_t>(std::min<unsigned long long>(took, bytes.size()));
  }
  if (stuck) Raise(kDeviceIoError);
}

}  // namespace tav
