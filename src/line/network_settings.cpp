// The network line's RFC 2217 settings, asked one at a time when a connection opens, the line
// coming up once they are answered, and the liveness question that notices a dead network.
#include <chrono>
#include <string>

#include "line/gensio_library.h"
#include "line/network_port.h"
#include "line/network_wire.h"

namespace tav {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Just under the time gensio's telnet layer waits for an answer to its serial-port offer (4 s).
constexpr auto kTelnetOfferWait = std::chrono::milliseconds(3800);

}  // namespace

void NetworkPort::NextSetting() {
  while (++setting_ < kSettings) {
    if (AskSetting(setting_)) {
      ++settingsAsked_;
      return;
    }
  }
  if (settingsAsked_ == 0 && form_.kind == NetworkForm::Kind::kRfc2217) {
    // gensio's telnet layer gives the server 4 s to answer its serial-port offer. A server that
    // refused it answered sooner; one that let the time run out said nothing at all (stopped, or
    // a raw port that took the offer for data): it is waited for as for unanswered settings.
    if (SteadyClock::now() - connectAt_ >= kTelnetOfferWait) {
      settingsAt_ = connectAt_;  // the settings' time limit (Tick) from the connect on
      return;
    }
    Lost(form_.Where() + " does not speak RFC 2217 (a raw TCP port? then tcp://)");
    return;
  }
  // Only the settings are waited for; a server need not answer for the modem lines.
  if (!noReset_) {
    gio_->sergensio_dtr(sio_, SERGENSIO_DTR_ON, nullptr, nullptr);
    gio_->sergensio_rts(sio_, SERGENSIO_RTS_ON, nullptr, nullptr);
  }
  gio_->sergensio_linestate(sio_, SERGENSIO_LINESTATE_OVERRUN_ERR | SERGENSIO_LINESTATE_PARITY_ERR |
                                      SERGENSIO_LINESTATE_FRAMING_ERR | SERGENSIO_LINESTATE_BREAK);
  Up();  // over a telnet stack without the serial-port option too
}

namespace {

// The settings, what is asked for each, and how a value reads.
struct Setting {
  const char* name;
  unsigned int want;
};
constexpr Setting kWanted[] = {
    {"the baud rate", static_cast<unsigned int>(NetworkPort::kBaud)},
    {"the data bits", 8},
    {"the parity", SERGENSIO_PARITY_NONE},
    {"the stop bits", 1},
    {"the flow control", SERGENSIO_FLOWCONTROL_NONE},
};

std::string SettingValue(int which, unsigned int value) {
  if (which == 2) {
    static const char* const parity[] = {"?", "none", "odd", "even", "mark", "space"};
    if (value < 6) return parity[value];
  }
  if (which == 4) {
    static const char* const flow[] = {"?", "none", "XON/XOFF", "RTS/CTS"};
    if (value < 4) return flow[value];
  }
  return std::to_string(value);
}

}  // namespace

bool NetworkPort::AskSetting(int which) {
  auto answered = [](sergensio* sio, int e, unsigned int value, void* data) {
    auto* ask = static_cast<SettingAsk*>(data);
    ask->port->SettingAnswered(ask->which, sio, e, value);
  };
  void* data = &asks_[which];
  const unsigned int want = kWanted[which].want;
  int err = GE_NOTSUP;
  switch (which) {
    case 0:
      err = gio_->sergensio_baud(sio_, static_cast<int>(want), answered, data);
      break;
    case 1:
      err = gio_->sergensio_datasize(sio_, want, answered, data);
      break;
    case 2:
      err = gio_->sergensio_parity(sio_, want, answered, data);
      break;
    case 3:
      err = gio_->sergensio_stopbits(sio_, want, answered, data);
      break;
    case 4:
      err = gio_->sergensio_flowcontrol(sio_, want, answered, data);
      break;
  }
  if (err == 0) onWire_.push_back(which);
  return err == 0;
}

void NetworkPort::SettingAnswered(int which, sergensio* sio, int err, unsigned int value) {
  if (sio != sio_ || link_ != Link::kSetting || which != setting_) return;
  if (err == GE_TIMEDOUT) {
    // gensio gave the request up after a few seconds, but the question is still on the wire;
    // asked again, a late server is still heard. The time limit is kept by Tick.
    AskSetting(setting_);
    return;
  }
  if (err != 0) {
    Lost(form_.Where() + " did not take " + kWanted[which].name + " (" + gio_->err_to_str(err) +
         ")");
    return;
  }
  // The server answers in the order it was asked, and gensio hands each answer to the oldest
  // request it still holds: an answer to a question asked before is no answer to this one.
  const int answers = onWire_.empty() ? setting_ : onWire_.front();
  if (!onWire_.empty()) onWire_.pop_front();
  if (answers != setting_) {
    AskSetting(setting_);
    return;
  }
  if (value != kWanted[which].want) {
    Lost(form_.Where() + " set " + kWanted[which].name + " to " + SettingValue(which, value) +
         ", not " + SettingValue(which, kWanted[which].want));
    return;
  }
  NextSetting();
}

void NetworkPort::Up() {
  link_ = Link::kUp;
  wasUp_ = true;
  tries_ = 0;
  upAt_ = lastAsk_ = SteadyClock::now();
  askWaiting_ = false;
  unsigned long long acked = 0;
  if (wire_ != nullptr) wire_->Attach();
  const bool acksKnown = wire_ != nullptr && wire_->Acknowledged(acked);
  std::lock_guard<std::mutex> lock(mutex_);
  acksKnown_ = acksKnown;
  takenAtUp_ = acked_ = taken_;
  ackedAt_ = upAt_;
  // What the board sent while the settings were answered is its output like any other.
  const size_t put = ring_.Put(heardBeforeUp_.data(), heardBeforeUp_.size());
  (void)put;
  heardBeforeUp_.clear();
  opened_ = true;
  down_ = false;
  downNote_.clear();
  Signal();
  changed_.notify_all();
}

void NetworkPort::AskBaud() {
  auto answered = [](sergensio* sio, int e, unsigned int, void* self) {
    static_cast<NetworkPort*>(self)->BaudAnswered(sio, e);
  };
  const auto now = SteadyClock::now();
  if (gio_->sergensio_baud(sio_, 0, answered, this) == 0) {
    if (!askWaiting_) askedAt_ = now;
    askWaiting_ = true;
  }
  lastAsk_ = now;
}

void NetworkPort::BaudAnswered(sergensio* sio, int err) {
  if (sio != sio_ || link_ != Link::kUp) return;
  if (err == 0) {
    askWaiting_ = false;
  } else if (err == GE_TIMEDOUT) {
    // gensio gave the question up; it is no answer, and it is asked again so that a server that
    // is only slow is still heard before the limit.
    AskBaud();
  }
}

}  // namespace tav
