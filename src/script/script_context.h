// What every command for scripts works with: the opened port, the clock, the board's line with
// its board-output sink, the signals that end a command, progress on stderr, and the one line
// on stderr that tells a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/board_line.h"
#include "ports/clock.h"
#include "ports/failure.h"
#include "ports/serial_port.h"
#include "script/script_options.h"
#include "script/script_status.h"

namespace tav {

// SIGINT and SIGTERM on a self-pipe: a pause ends its wait early, and the commands look at
// `Signalled`.
class ScriptSignals : public PauseEvents {
 public:
  ScriptSignals();
  ~ScriptSignals() override;
  void Present() override {}
  int EventFd() const override { return readFd_; }
  void HandleEvents() override;
  bool Ending() override { return Signalled() != 0; }
  // The ending signal that came, or 0.
  int Signalled();

 private:
  int readFd_ = -1;
};

// The port's failures, kept for the command to look at; none ends the program.
class ScriptFailures : public FailureSink {
 public:
  void HandleFailure(int code) override { last = code; }
  int last = 0;
};

struct ScriptContext {
  const ScriptOptions& options;
  SerialPort& port;
  Clock& clock;
  ScriptSignals& signals;
  board::Line line;
  FILE* boardOutput = nullptr;  // --board-output's file, or null: stderr, escaped
  unsigned long losses = 0;     // the port's LineLosses once it was open

  // "tavterm: <command>: <text>" on stderr; gives `status`.
  int Report(int status, const std::string& text) const;
  // The failure of an exchange as one line, with its status; a short or missing answer on a
  // line lost since the open is the loss.
  int ReportFailure(const board::Failure& why, const std::string& command) const;
  // Waits up to `ms` for received bytes or a signal.
  void WaitForLine(int ms);
};

// Progress of a transfer on stderr, one line redrawn, when stderr is a terminal and --quiet is
// not given; nothing otherwise.
class ScriptProgress {
 public:
  ScriptProgress(const ScriptContext& c, std::string label, std::string name, int64_t total);
  void Update(int64_t done);
  // Ends the line (when one was drawn).
  void Finish(int64_t done);

 private:
  void Draw(int64_t done);

  bool shown_;
  Clock& clock_;
  std::string label_, name_;
  int64_t total_;
  double start_, last_ = -1;
  size_t width_ = 0;
};

// Runs one command on an opened port.
int RunReceive(ScriptContext& c);
int RunSend(ScriptContext& c);
int RunQuery(ScriptContext& c);
int RunBlock(ScriptContext& c);
int RunCapture(ScriptContext& c);

// A decimal number from `low` to `high`, digits only.
bool DecimalOperand(const std::string& text, long low, long high, long& value);

}  // namespace tav
