// What every command for scripts works with: the port (opened once the command's own checks are
// done), the clock, the link to the board with its board-output sink, the signals that end a
// command, progress on stderr, and the one line on stderr that tells a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "board/board_link.h"
#include "ports/clock.h"
#include "ports/failure.h"
#include "ports/serial_port.h"
#include "script/script_options.h"
#include "script/script_status.h"

namespace tav {

// Every ending signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, ... and the
// real-time ones) on a self-pipe: a pause ends its wait early, and the commands look at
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
  ScriptContext(const ScriptOptions& options, SerialPort& port, Clock& clock,
                ScriptSignals& signals, FILE* boardOutput);
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  const ScriptOptions& options;
  SerialPort& port;
  Clock& clock;
  ScriptSignals& signals;
  board::Link link;
  FILE* boardOutput = nullptr;  // --board-output's file, or null: stderr, escaped
  bool inRun = false;           // a step of `run`: stdout carries the results
  std::string data;             // the result's "data" members (JSON), for --json and run
  std::string error;            // the result's failure text, or empty
  bool stderrMidLine = false;   // board output on stderr has not ended its line
  std::string heard;            // the last board output, for a server's words
  unsigned long lossesAtOpen = 0;

  // Opens DEVICE (waiting for a held port as --wait-lock says), then lets the line settle
  // (--settle): what the board sends around the opening is board output. 0, or the status
  // after the failure line.
  int OpenPort();
  // Resets the board from its line as options.reset says (--reset, or the reset command).
  int ResetBoard();
  // "tavterm: <command>: <text>" on stderr, at column 0; gives `status`.
  int Report(int status, const std::string& text);
  // The failure of an exchange as one line, with its status (a lost line with the server's
  // words, a signal with what was kept: `kept`).
  int ReportFailure(const board::Failure& why, const std::string& kept = "nothing written");
  // An ending signal `sig` as a failure line: 128 + sig.
  int ReportSignal(int sig, const std::string& kept);
  // The line was lost since the port opened (during the command or right after it).
  bool LostSinceOpen() const { return port.LineLosses() != lossesAtOpen; }
  // "the line was lost" with what the server said last, quoted.
  std::string LostWords() const;

  // Whether the command's result is JSON (--json, --format json, a step of run) rather than
  // text on stdout.
  bool JsonResult() const { return inRun || options.json || options.format == "json"; }
  // The result in its envelope.
  std::string Envelope(int status, const std::string& extra = {}) const;
  // Waits up to `ms` for received bytes or a signal.
  void WaitForLine(int ms);
  // Board output on its way: --board-output raw, else stderr escaped.
  void BoardOutput(std::string_view bytes);
};

// Progress of a transfer on stderr, one line redrawn, when stderr is a terminal and --quiet is
// not given; nothing otherwise.
class ScriptProgress {
 public:
  ScriptProgress(ScriptContext& c, std::string label, std::string name, int64_t total);
  void Update(int64_t done);
  // Ends the line (when one was drawn).
  void Finish(int64_t done);

 private:
  void Draw(int64_t done);

  bool shown_;
  bool json_;
  bool& midLine_;  // the context's: a failure line then starts on a line of its own
  bool drawn_ = false;
  Clock& clock_;
  std::string label_, name_;
  int64_t total_;
  double start_, last_ = -1;
  size_t width_ = 0;
};

// Runs the command of options.command (a step's in a run) by its row's runner: its own checks,
// then the port opened, then the exchange; returns the exit status. The runners are in
// script_commands.cpp's table; run's gives the first failing step's status (0 when none failed).
int RunOnPort(ScriptContext& c);

// A decimal number from `low` to `high`, digits only.
bool DecimalOperand(const std::string& text, long low, long high, long& value);
// Writes all of `bytes` to `fd`; false with errno set.
bool WriteAll(int fd, std::string_view bytes);
// The signal's name as strsignal gives it.
std::string SignalName(int sig);

}  // namespace tav
