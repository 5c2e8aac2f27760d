// The session's keyboard with the keys kept back during a transfer.
#include "session/key_queue.h"

namespace tav {

std::string KeyQueue::ReadKey() {
  if (ready_.empty() && line_ != nullptr && line_->WakeFd() >= 0) {
    // A wait outside the terminal loop gives the line back to the reception thread at once:
    // the bytes that come meanwhile go into the receive buffer.
    if (!keyboard_.KeyWaiting() && watch_ != nullptr) watch_->StopIdleWatching();
    while (!keyboard_.KeyWaiting()) {
      keyboard_.WaitForKeyOr(line_->WakeFd(), -1);
      line_->ServeLineNote();
    }
  }
  if (ready_.empty()) return keyboard_.ReadKey();
  std::string key = std::move(ready_.front());
  ready_.pop_front();
  return key;
}

void KeyQueue::WaitForKeyOr(int fd, int timeoutMs) {
  if (!ready_.empty()) return;
  if (watch_ != nullptr) watch_->StopIdleWatching();
  keyboard_.WaitForKeyOr(fd, timeoutMs);
}

void KeyQueue::ReleaseKept() {
  // A kept key was read before every key still ready (those came from an earlier release and
  // were not reached) or after all of them: either way the kept ones go first.
  ready_.insert(ready_.begin(), kept_.begin(), kept_.end());
  kept_.clear();
}

}  // namespace tav
