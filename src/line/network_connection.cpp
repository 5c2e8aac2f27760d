// The network line's gensio thread: connecting, the RFC 2217 settings and the liveness question,
// the loss of the line and the reconnect.
#include <gensio/gensio_os_funcs.h>
#include <signal.h>

#include <algorithm>
#include <cctype>

#include "line/gensio_library.h"
#include "line/network_port.h"

namespace tav {
namespace {

using SteadyClock = std::chrono::steady_clock;

// What the user reads for a failed connect.
std::string ConnectReason(const GensioLibrary& gio, int err, const NetworkForm& form) {
  switch (err) {
    case GE_CONNREFUSE:
      return form.Where() + " refused the connection (is the server running?)";
    case GE_NOTFOUND:
    case GE_UNKNOWN_NAME_ERROR:
    case GE_NAME_ERROR:
    case GE_NAME_SERVER_FAILURE:
    case GE_NAME_INVALID:
      return "the host name '" + form.host + "' does not resolve";
    case GE_REMCLOSE:
      return "held by another program (" + form.Where() + " closed the connection at once)";
    case GE_HOSTDOWN:
    case GE_TIMEDOUT:
    case GE_NAME_NET_NOT_UP:
      return form.Where() + " cannot be reached";
    default:
      return form.Where() + ": " + gio.err_to_str(err);
  }
}

// The server's words, on one line and short.
std::string Quote(const std::string& heard) {
  std::string text;
  for (char c : heard) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r' || b == '\n' || b == '\t') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else if (b >= 32 && b < 127) {
      text += c;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

// One set of os funcs for the program's life: gensio keeps data of its own tied to the first
// one it is given, so it is never freed. Only one line's thread uses it at a time, so it needs no
// wake signal.
gensio_os_funcs* SharedOsFuncs(const GensioLibrary& gio) {
  static gensio_os_funcs* shared = [&] {
    gensio_os_funcs* o = nullptr;
    return gio.default_os_hnd(0, &o) == 0 ? o : nullptr;
  }();
  return shared;
}

}  // namespace

void NetworkPort::Run() {
  // Every signal stays with the program's own threads: the terminal's signal pipe takes them.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  os_ = SharedOsFuncs(*gio_);
  if (os_ == nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    openFailed_ = true;
    openReason_ = "the network library could not start";
    threadDone_ = true;
    changed_.notify_all();
    return;
  }
  bool commandsOn = false;
  if (os_->add_iod(os_, GENSIO_IOD_PIPE, commandFd_, &commandIod_) == 0) {
    auto onRead = [](gensio_iod*, void* self) { static_cast<NetworkPort*>(self)->OnCommand(); };
    auto onCleared = [](gensio_iod*, void* self) {
      static_cast<NetworkPort*>(self)->commandsCleared_ = true;
    };
    commandsCleared_ = false;
    commandsOn = os_->set_fd_handlers(commandIod_, this, onRead, nullptr, nullptr, onCleared) == 0;
    if (commandsOn) os_->set_read_handler(commandIod_, true);
  }
  if (commandsOn) {
    Connect();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) break;
      }
      gensio_time timeout = NextWait();
      gio_->os_funcs_service(os_, &timeout);
      FreeSpent();
      Tick();
    }
  }
  // Closing down: the connection first, then the command descriptor, each waited for.
  if (io_ != nullptr) {
    if (link_ != Link::kClosing) StartClose();
    const auto limit = SteadyClock::now() + std::chrono::seconds(2);
    while (io_ != nullptr && link_ == Link::kClosing && SteadyClock::now() < limit) {
      gensio_time timeout = {0, 50 * 1000000};
      gio_->os_funcs_service(os_, &timeout);
    }
    if (io_ != nullptr) gio_->free(io_);
    io_ = nullptr;
  }
  FreeSpent();
  if (commandIod_ != nullptr) {
    if (commandsOn) {
      os_->set_read_handler(commandIod_, false);
      os_->clear_fd_handlers(commandIod_);
      const auto limit = SteadyClock::now() + std::chrono::seconds(1);
      while (!commandsCleared_ && SteadyClock::now() < limit) {
        gensio_time timeout = {0, 10 * 1000000};
        gio_->os_funcs_service(os_, &timeout);
      }
    }
    os_->release_iod(commandIod_);
    commandIod_ = nullptr;
  }
  os_ = nullptr;  // kept for the next line: gensio holds on to the first os funcs it saw
  std::lock_guard<std::mutex> lock(mutex_);
  threadDone_ = true;
  up_ = false;
  changed_.notify_all();
}

void NetworkPort::Connect() {
  wasUp_ = false;
  readHeld_ = false;
  heardBeforeUp_.clear();
  connectAt_ = SteadyClock::now();
  auto onEvent = [](gensio* io, void* self, int event, int e, unsigned char* buf, gensiods* buflen,
                    const char* const*) {
    size_t n = buflen != nullptr ? *buflen : 0;
    const int r = static_cast<NetworkPort*>(self)->OnEvent(io, event, e, buf, &n);
    if (buflen != nullptr) *buflen = n;
    return r;
  };
  gensio* io = nullptr;
  int err = gio_->str_to_gensio(form_.stack.c_str(), os_, onEvent, this, &io);
  if (err != 0) {
    if (form_.kind == NetworkForm::Kind::kStack && err == GE_INVAL) {
      std::lock_guard<std::mutex> lock(mutex_);
      openFailed_ = true;
      openReason_ = "gensio does not take the stack '" + form_.stack + "'";
      changed_.notify_all();
      link_ = Link::kIdle;
      retryAt_ = SteadyClock::now() + std::chrono::hours(24);
      return;
    }
    ConnectFailed(err);
    return;
  }
  io_ = io;
  link_ = Link::kConnecting;
  auto done = [](gensio*, int e, void* self) { static_cast<NetworkPort*>(self)->Opened(e); };
  err = gio_->open(io_, done, this);
  if (err != 0) {
    gio_->free(io_);
    io_ = nullptr;
    ConnectFailed(err);
  }
}

void NetworkPort::ConnectFailed(int err) {
  link_ = Link::kIdle;
  retryAt_ = SteadyClock::now() + std::chrono::milliseconds(timing_.reconnectMs);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened_ && !openFailed_) {
    openFailed_ = true;
    openReason_ = ConnectReason(*gio_, err, form_);
    changed_.notify_all();
  }
}

void NetworkPort::Opened(int err) {
  if (err != 0) {
    spent_ = io_;  // freed once gensio is out of its callback
    io_ = nullptr;
    ConnectFailed(err);
    return;
  }
  gio_->set_read_callback_enable(io_, true);
  sio_ = gio_->to_sergensio(io_);
  if (sio_ == nullptr) {
    Up();  // raw TCP or a stack without a serial port: up once connected
    return;
  }
  // The remote port as a local one: 9600 8N1 without flow control, DTR and RTS up. Only the
  // settings are waited for; a server need not answer for the modem lines.
  link_ = Link::kSetting;
  auto answered = [](sergensio* sio, int e, unsigned int, void* self) {
    static_cast<NetworkPort*>(self)->SettingAnswered(sio, e);
  };
  settingsWaiting_ = 0;
  if (gio_->sergensio_baud(sio_, kBaud, answered, this) == 0) ++settingsWaiting_;
  if (gio_->sergensio_datasize(sio_, 8, answered, this) == 0) ++settingsWaiting_;
  if (gio_->sergensio_parity(sio_, SERGENSIO_PARITY_NONE, answered, this) == 0) ++settingsWaiting_;
  if (gio_->sergensio_stopbits(sio_, 1, answered, this) == 0) ++settingsWaiting_;
  if (gio_->sergensio_flowcontrol(sio_, SERGENSIO_FLOWCONTROL_NONE, answered, this) == 0) {
    ++settingsWaiting_;
  }
  gio_->sergensio_dtr(sio_, SERGENSIO_DTR_ON, nullptr, nullptr);
  gio_->sergensio_rts(sio_, SERGENSIO_RTS_ON, nullptr, nullptr);
  gio_->sergensio_linestate(sio_, SERGENSIO_LINESTATE_OVERRUN_ERR | SERGENSIO_LINESTATE_PARITY_ERR |
                                      SERGENSIO_LINESTATE_FRAMING_ERR | SERGENSIO_LINESTATE_BREAK);
  if (settingsWaiting_ > 0) return;
  if (form_.kind == NetworkForm::Kind::kRfc2217) {
    Lost(form_.Where() + " does not speak RFC 2217 (a raw TCP port? then tcp://)");
  } else {
    Up();  // a telnet stack without the serial-port option
  }
}

void NetworkPort::SettingAnswered(sergensio* sio, int err) {
  if (sio != sio_ || link_ != Link::kSetting) return;
  if (err != 0) {
    Lost("the server did not take the line settings");
    return;
  }
  if (--settingsWaiting_ == 0) Up();
}

void NetworkPort::Up() {
  link_ = Link::kUp;
  wasUp_ = true;
  upAt_ = lastAsk_ = SteadyClock::now();
  askWaiting_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  opened_ = up_ = true;
  Signal();
  changed_.notify_all();
}

void NetworkPort::BaudAnswered(sergensio* sio, int err) {
  (void)err;
  if (sio == sio_ && link_ == Link::kUp) askWaiting_ = false;
}

void NetworkPort::Lost(const std::string& why) {
  if (link_ == Link::kClosing || link_ == Link::kIdle) return;
  const bool wasUp = wasUp_;
  const auto now = SteadyClock::now();
  StartClose();
  std::lock_guard<std::mutex> lock(mutex_);
  out_.clear();  // not for the next connection
  changed_.notify_all();
  if (!opened_) {
    if (!openFailed_) {
      openFailed_ = true;
      const std::string said = Quote(heardBeforeUp_);
      openReason_ = said.empty()
                        ? why
                        : "held by another program (" + form_.Where() + " said \"" + said + "\")";
      changed_.notify_all();
    }
    return;
  }
  if (!wasUp) return;  // a reconnect that did not come up: the loss was reported already
  ++losses_;
  up_ = false;
  goneReported_ = false;
  Signal();
  changed_.notify_all();
  if (now - upAt_ < std::chrono::milliseconds(timing_.quickDropMs)) {
    if (++quickDrops_ >= timing_.quickDropsToStop) {
      // Most likely another user on a server that hands the port to the newest connection:
      // coming back every second would throw that user out every second.
      givenUp_ = form_.Where() + " keeps dropping the line (another user?); not reconnecting";
    }
  } else {
    quickDrops_ = 0;
  }
}

void NetworkPort::StartClose() {
  link_ = Link::kClosing;
  sio_ = nullptr;
  auto done = [](gensio*, void* self) { static_cast<NetworkPort*>(self)->Closed(); };
  if (gio_->close(io_, done, this) != 0) Closed();
}

void NetworkPort::Closed() {
  spent_ = io_;  // freed once gensio is out of its callback
  io_ = nullptr;
  link_ = Link::kIdle;
  retryAt_ = SteadyClock::now() + std::chrono::milliseconds(timing_.reconnectMs);
}

void NetworkPort::FreeSpent() {
  if (spent_ != nullptr) gio_->free(spent_);
  spent_ = nullptr;
}

gensio_time NetworkPort::NextWait() {
  // An idle line sleeps until its next question, try or time limit, and at most a second.
  const auto now = SteadyClock::now();
  auto next = now + std::chrono::seconds(1);
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  // A time already past was dealt with by the Tick just before, or waits on something else.
  const auto upTo = [&](Time t) {
    if (t > now) next = std::min(next, t);
  };
  if (link_ == Link::kIdle) {
    upTo(retryAt_);
  } else if (link_ == Link::kConnecting || link_ == Link::kSetting) {
    upTo(connectAt_ + ms(timing_.openLimitMs));
  } else if (link_ == Link::kUp && sio_ != nullptr) {
    upTo(lastAsk_ + ms(timing_.askEveryMs));
    if (askWaiting_) upTo(askedAt_ + ms(timing_.lostAfterMs));
  }
  const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
  const long long ns = std::max<long long>(wait.count(), 1000000);
  return gensio_time{static_cast<int64_t>(ns / 1000000000), static_cast<int32_t>(ns % 1000000000)};
}

void NetworkPort::Tick() {
  const auto now = SteadyClock::now();
  if (link_ == Link::kIdle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_ || !givenUp_.empty() || now < retryAt_) return;
  }
  if (link_ == Link::kIdle) {
    Connect();
    return;
  }
  if ((link_ == Link::kConnecting || link_ == Link::kSetting) &&
      now - connectAt_ >= std::chrono::milliseconds(timing_.openLimitMs)) {
    Lost("no answer from " + form_.Where());
    return;
  }
  if (link_ != Link::kUp || sio_ == nullptr) return;
  // A network that went dead closes nothing: the server not answering a question shows it.
  if (askWaiting_ && now - askedAt_ >= std::chrono::milliseconds(timing_.lostAfterMs)) {
    Lost("no answer from " + form_.Where());
    return;
  }
  if (now - lastAsk_ >= std::chrono::milliseconds(timing_.askEveryMs)) {
    auto answered = [](sergensio* sio, int e, unsigned int, void* self) {
      static_cast<NetworkPort*>(self)->BaudAnswered(sio, e);
    };
    if (gio_->sergensio_baud(sio_, 0, answered, this) == 0) {
      if (!askWaiting_) askedAt_ = now;
      askWaiting_ = true;
    }
    lastAsk_ = now;
  }
}

}  // namespace tav
