// The network line's time keeping on its gensio thread: the wait until the next thing due, the
// hand-over of received bytes held back, the time limits of a connect and of the settings, the
// retry after a loss, the liveness question, and the server's acknowledgements looked at.
#include <gensio/gensio_os_funcs.h>

#include <algorithm>

#include "line/gensio_library.h"
#include "line/network_port.h"

namespace tav {

namespace {
using SteadyClock = std::chrono::steady_clock;
}  // namespace

gensio_time NetworkPort::NextWait() {
  // An idle line sleeps until its next question, try or time limit, and at most a second.
  const auto now = SteadyClock::now();
  auto next = now + std::chrono::seconds(1);
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  // A time already past was dealt with by the Tick just before, or waits on something else.
  const auto upTo = [&](Time t) {
    if (t > now) next = std::min(next, t);
  };
  if (handOverHeld_) upTo(lastHandOver_ + kHandOverGap);
  if (link_ == Link::kIdle) {
    upTo(retryAt_);
  } else if (link_ == Link::kConnecting) {
    upTo(connectAt_ + ms(timing_.openLimitMs));
  } else if (link_ == Link::kSetting) {
    upTo(settingsAt_ + ms(timing_.settingsLimitMs));
  } else if (link_ == Link::kUp && sio_ != nullptr) {
    upTo(lastAsk_ + ms(timing_.askEveryMs));
    if (askWaiting_) upTo(askedAt_ + ms(timing_.lostAfterMs));
  }
  if (link_ == Link::kUp && wire_ != nullptr) {
    // The acknowledgements of bytes on their way are looked at every millisecond: a write waits
    // for them, and on a near server they come within one.
    std::lock_guard<std::mutex> lock(mutex_);
    if (acksKnown_ && acked_ < taken_) upTo(now + ms(1));
  }
  const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
  const long long ns = std::max<long long>(wait.count(), 1000000);
  return gensio_time{static_cast<int64_t>(ns / 1000000000), static_cast<int32_t>(ns % 1000000000)};
}

void NetworkPort::ReleaseHandOver(Time now) {
  if (!handOverHeld_) return;
  if (link_ == Link::kUp && now - lastHandOver_ < kHandOverGap) return;
  handOverHeld_ = false;
  lastHandOver_ = now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (link_ != Link::kUp || BytesWake()) Signal();
  }
  if (readPaused_ && link_ == Link::kUp && io_ != nullptr && !readHeld_) {
    gio_->set_read_callback_enable(io_, true);
  }
  readPaused_ = false;
}

void NetworkPort::Tick() {
  const auto now = SteadyClock::now();
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  ReleaseHandOver(now);
  if (link_ == Link::kIdle) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!opened_ || stayLost_.load()) return;
      if (takenOver_) {
        if (!tryAgain_) return;
        // A key: one try now, and from there on as after any loss.
        takenOver_ = tryAgain_ = false;
        downNote_.clear();
        tries_ = 0;
        Signal();
      } else if (now < retryAt_) {
        return;
      }
    }
    Connect();
    return;
  }
  if (link_ == Link::kConnecting && now - connectAt_ >= ms(timing_.openLimitMs)) {
    Lost("no answer from " + form_.Where() + " within " +
         std::to_string(timing_.openLimitMs / 1000) + " s");
    return;
  }
  if (link_ == Link::kSetting && now - settingsAt_ >= ms(timing_.settingsLimitMs)) {
    Lost("no answer from " + form_.HostPort() + " to the line settings within " +
         std::to_string(timing_.settingsLimitMs / 1000) + " s");
    return;
  }
  if (link_ == Link::kUp) CheckAcknowledged();
  if (link_ != Link::kUp || sio_ == nullptr) return;
  // A network that went dead closes nothing: the server not answering a question shows it.
  if (askWaiting_ && now - askedAt_ >= ms(timing_.lostAfterMs)) {
    Lost("no answer from " + form_.Where());
    return;
  }
  // One question at a time: gensio gives an unanswered one up (and asks again from there), and
  // what it holds for a request pending at a loss is never freed.
  if (!askWaiting_ && now - lastAsk_ >= ms(timing_.askEveryMs)) AskBaud();
}

}  // namespace tav
