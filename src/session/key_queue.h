// The session's keyboard: the platform's keyboard with keys set aside while a transfer runs,
// handed back in the order they were typed once it is over.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ports/keyboard.h"
#include "ports/line_watch.h"
#include "ports/serial_port.h"

namespace tav {

class KeyQueue : public Keyboard {
 public:
  explicit KeyQueue(Keyboard& keyboard) : keyboard_(keyboard) {}

  // While a read has to wait for a key (a bar, a prompt, a view), the line's row-25 note keeps
  // following the line's state (SerialPort::ServeLineNote), as it does in the terminal loop; a
  // wait gives the line back to its reception thread (LineWatch::StopIdleWatching).
  void WatchLine(SerialPort* port, LineWatch* watch) {
    line_ = port;
    watch_ = watch;
  }

  bool KeyWaiting() override { return !ready_.empty() || keyboard_.KeyWaiting(); }
  std::string ReadKey() override;
  void WaitForKeyOr(int fd, int timeoutMs) override;
  bool WaitUndrawn(int fd, int timeoutMs, int alsoFd = -1) override {
    return ready_.empty() ? keyboard_.WaitUndrawn(fd, timeoutMs, alsoFd) : true;
  }
  void WaitOutEscape() override {
    if (ready_.empty()) keyboard_.WaitOutEscape();
  }

  // Keeps a key that was read but is not for the reader now; it stays out of sight until
  // ReleaseKept.
  void Keep(std::string key) { kept_.push_back(std::move(key)); }
  // Puts the kept keys first again, before every key typed after them.
  void ReleaseKept();
  size_t KeptCount() const { return kept_.size(); }

 private:
  Keyboard& keyboard_;
  SerialPort* line_ = nullptr;
  LineWatch* watch_ = nullptr;
  std::deque<std::string> ready_;  // released keys, read before the keyboard's own
  std::vector<std::string> kept_;
};

}  // namespace tav
