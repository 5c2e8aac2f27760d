// The network line's gensio thread: connecting, the loss of the line and the reconnect (the
// settings and the liveness question are in network_settings.cpp).
#include <gensio/gensio_os_funcs.h>

#include <algorithm>
#include <cctype>

#include "line/gensio_library.h"
#include "line/network_port.h"
#include "line/network_wire.h"
#include "line/server_words.h"
#include "model/escaped_text.h"

namespace tav {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a server is listened to for its words after a silent close.
constexpr int kServerWordsMs = 500;

// A connection closed before anything was answered and without a word: a server turning a second
// user away whose words did not come before its close (a telnet connection closed during its
// negotiation lets none through), or a reset. A plain connection asks the server once more for
// its words; without them, libgensio reports a reset and a close alike, so the reason names both.
// A connection the server closed before the line came up, with its words: held by another user
// when they say the port is in use (ser2net's "Port already in use"), else the server's words
// alone ("Device open failure: ...").
std::string ClosedWithWords(const NetworkForm& form, const std::string& words) {
  if (words.find("in use") != std::string::npos)
    return "held by another program (" + form.Where() + " said \"" + words + "\")";
  return form.Where() + " closed the connection: \"" + words + "\"";
}

std::string SilentClose(const NetworkForm& form) {
  if (form.kind != NetworkForm::Kind::kStack) {
    const std::string words = HearServerWords(form.host, form.port, kServerWordsMs);
    if (!words.empty()) return ClosedWithWords(form, words);
  }
  return "the server reset or closed the connection at once (" + form.Where() +
         "; is another user on the port?)";
}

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
      // A stack names its host inside itself: gensio's own words, with the stack as typed.
      if (form.kind == NetworkForm::Kind::kStack) return form.Where() + ": " + gio.err_to_str(err);
      return "the host name '" + form.host + "' does not resolve";
    case GE_REMCLOSE:
      return SilentClose(form);
    case GE_HOSTDOWN:
    case GE_TIMEDOUT:
    case GE_NAME_NET_NOT_UP:
      return form.Where() + " cannot be reached";
    default:
      return form.Where() + ": " + gio.err_to_str(err);
  }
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
  LeaveSignalsToTheProgram();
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
    if (link_ == Link::kUp && wire_ != nullptr) {
      // Bytes of a write a signal ended, not acknowledged yet, would reach the board after the
      // count was said: they go with a reset. Bytes all acknowledged close as usual.
      CheckAcknowledged(false);
      bool waiting = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting = acksKnown_ && acked_ < taken_;
      }
      if (waiting) wire_->Reset();
    }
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
  down_ = true;
  changed_.notify_all();
}

void NetworkPort::Connect() {
  wasUp_ = false;
  readHeld_ = readPaused_ = false;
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
  wire_ = nullptr;
  // The forms go through the program's own layer over their TCP connection (network_wire.cpp).
  int err = form_.kind == NetworkForm::Kind::kStack
                ? gio_->str_to_gensio(form_.stack.c_str(), os_, onEvent, this, &io)
                : NetworkWire::MakeStack(*gio_, os_, form_, onEvent, this, &io, &wire_);
  if (err != 0) {
    if (form_.kind == NetworkForm::Kind::kStack) {
      // A stack gensio cannot make now cannot be made later either.
      std::lock_guard<std::mutex> lock(mutex_);
      openFailed_ = true;
      openReason_ =
          "gensio does not take the stack '" + form_.stack + "' (" + gio_->err_to_str(err) + ")";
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
    wire_ = nullptr;
    ConnectFailed(err);
  }
}

void NetworkPort::ConnectFailed(int err, const std::string& refusal) {
  link_ = Link::kIdle;
  RetryLater();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened_ && !openFailed_) {
    openFailed_ = true;
    openReason_ = refusal.empty() ? ConnectReason(*gio_, err, form_) : refusal;
    changed_.notify_all();
  } else if (opened_ && !downNote_.empty() && !takenOver_) {
    downNote_.clear();  // why an earlier try failed is not why this one did
    Signal();
  }
}

void NetworkPort::Opened(int err) {
  if (err != 0) {
    // The wire's own refusal of the server, when it made the open fail.
    const std::string refusal = wire_ != nullptr ? wire_->Refusal() : std::string();
    spent_ = io_;  // freed once gensio is out of its callback
    io_ = nullptr;
    wire_ = nullptr;
    ConnectFailed(err, refusal);
    return;
  }
  gio_->set_read_callback_enable(io_, true);
  sio_ = gio_->to_sergensio(io_);
  if (sio_ == nullptr) {
    Up();  // raw TCP or a stack without a serial port: up once connected
    return;
  }
  // The remote port as a local one: 9600 8N1 without flow control, then DTR and RTS up. The
  // settings are asked one after the other: gensio gives each answer to the oldest request still
  // open, so after one request was given up, answers to several would land on the wrong ones.
  link_ = Link::kSetting;
  settingsAt_ = SteadyClock::now();
  settingsAsked_ = 0;
  onWire_.clear();
  for (int i = 0; i < kSettings; ++i) asks_[i] = {this, i};
  setting_ = -1;
  NextSetting();
}

// The row-25 note for a line taken over, in at most 80 columns: the place is cut if need be.
static std::string TakenOverNote(const std::string& where) {
  const std::string says = ": taken over (another user?): a key tries again; keys not sent";
  std::string place = EscapeControls(where);
  if (place.size() + says.size() > 80) {
    const size_t room = 80 - says.size();
    place = room > 3 ? place.substr(0, room - 3) + "..." : std::string();
  }
  return place.empty() ? says.substr(2) : place + says;
}

void NetworkPort::Lost(const std::string& why, bool byServer) {
  if (link_ == Link::kClosing || link_ == Link::kIdle) return;
  const bool wasUp = wasUp_;
  const bool setting = link_ == Link::kSetting;
  const auto now = SteadyClock::now();
  const std::string said = byServer && !wasUp ? ServerWordsOf(heardBeforeUp_) : std::string();
  heardBeforeUp_.clear();
  if (wire_ != nullptr) {
    // What the server acknowledged is what went out; the rest is dropped with a reset, so that
    // none of it reaches the board later.
    CheckAcknowledged(false);
    wire_->Reset();
  }
  StartClose();
  std::lock_guard<std::mutex> lock(mutex_);
  out_.clear();  // not for the next connection
  changed_.notify_all();
  if (!opened_) {
    if (!openFailed_) {
      openFailed_ = true;
      if (!said.empty()) {
        openReason_ = ClosedWithWords(form_, said);
      } else if (byServer && setting && why == kServerClosed) {
        // Closed before a setting was answered and without a word.
        openReason_ = SilentClose(form_);
      } else {
        openReason_ = why;
      }
      changed_.notify_all();
    }
    return;
  }
  if (!wasUp) {
    // A reconnect that did not come up: the loss was reported already; row 25 says why this try
    // failed when it is more than a refused or dropped connection.
    if (!byServer) {
      downNote_ = EscapeControls("line lost: " + why);
      if (downNote_.size() > 80) downNote_ = downNote_.substr(0, 77) + "...";
      Signal();
    }
    return;
  }
  ++losses_;
  MarkLoss();
  down_ = true;
  goneReported_ = false;
  Signal();
  changed_.notify_all();
  // A server that hands the port to the newest connection (ser2net's kickolduser) closes the old
  // one as it accepts the new, without a word, whenever that comes: a close by the server is
  // taken for that, as is any drop right after the line came up. Coming back by itself would
  // throw that user out in turn; a server restarted is tried again at the user's key.
  const bool closedByServer = byServer && why == kServerClosed;
  if (closedByServer || now - upAt_ < std::chrono::milliseconds(timing_.quickDropMs)) {
    takenOver_ = true;
    tryAgain_ = false;
    downNote_ = TakenOverNote(form_.HostPort());
  }
}

void NetworkPort::RetryLater() {
  // 1 s, 2 s, 4 s, then every 4 s.
  const int wait = std::min(timing_.reconnectMs << std::min(tries_, 8), timing_.reconnectMaxMs);
  ++tries_;
  retryAt_ = SteadyClock::now() + std::chrono::milliseconds(wait);
}

void NetworkPort::StartClose() {
  link_ = Link::kClosing;
  sio_ = nullptr;
  wire_ = nullptr;  // freed with the stack
  auto done = [](gensio*, void* self) { static_cast<NetworkPort*>(self)->Closed(); };
  if (gio_->close(io_, done, this) != 0) Closed();
}

void NetworkPort::Closed() {
  spent_ = io_;  // freed once gensio is out of its callback
  io_ = nullptr;
  link_ = Link::kIdle;
  RetryLater();
}

void NetworkPort::FreeSpent() {
  if (spent_ != nullptr) gio_->free(spent_);
  spent_ = nullptr;
}

}  // namespace tav
