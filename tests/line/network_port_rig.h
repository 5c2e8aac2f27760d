// The network line's unit tests share this: a scripted RFC 2217 server and a port on it, quick
// timings, and a wait for what the port shows.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "fakes/fakes.h"
#include "line/ending_events.h"
#include "line/network_port.h"
#include "line/rfc2217_server.h"
#include "model/escaped_text.h"
#include "ports/failure_codes.h"
#include "term/signal_pipe.h"

namespace tav::test_network {

using test::Rfc2217Server;
using SteadyClock = std::chrono::steady_clock;
using Script = Rfc2217Server::Script;

// A script with one change from the default.
template <typename T>
Script With(T Script::*field, T value) {
  Script s;
  s.*field = value;
  return s;
}

inline bool WaitUntil(NetworkPort& port, const std::function<bool()>& done, int ms = 5000) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    pollfd p = {port.WakeFd(), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
  return true;
}

struct ServedLine {
  explicit ServedLine(NetworkPort::Timing timing = {}) {
    port.SetFailureSink(&failures);
    port.SetTiming(timing);
  }
  void Open() { port.OpenDevice("rfc2217://127.0.0.1:" + std::to_string(server.Port())); }
  bool Has(int code, uint32_t value) {
    for (const auto& c : server.Commands()) {
      if (c.code == code && c.value == value) return true;
    }
    return false;
  }
  std::string Received(size_t n) {
    std::string got;
    WaitUntil(port, [&] {
      got += port.Take(port.Waiting());
      return got.size() >= n;
    });
    return got;
  }

  Rfc2217Server server;
  test::RecordingFailures failures;
  NetworkPort port;
};

inline NetworkPort::Timing Quick() {
  NetworkPort::Timing t;
  t.openLimitMs = 2000;
  t.reconnectMs = 100;
  t.askEveryMs = 100;
  t.lostAfterMs = 500;
  return t;
}

}  // namespace tav::test_network
