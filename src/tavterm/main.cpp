// tavterm: the program entry. Sets up the terminal and the session, runs the program, and gives
// the terminal back on every way out.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "error3/failure_handler.h"
#include "host/font_files.h"
#include "host/posix_files.h"
#include "host/real_clock.h"
#include "line/device_port.h"
#include "line/port_list.h"
#include "line/posix_serial_port.h"
#include "model/escaped_text.h"
#include "model/version.h"
#include "ports/failure.h"
#include "ports/files.h"
#include "ports/serial_port.h"
#include "script/script_commands.h"
#include "session/session.h"
#include "tavterm/command_key_table.h"
#include "tavterm/config_file.h"
#include "tavterm/options.h"
#include "tavterm/startup.h"
#include "term/pixel_view.h"
#include "term/terminal_check.h"
#include "term/tty_terminal.h"

namespace {

// The command line over the configuration file's settings (its profile's, with --profile);
// the file's mistakes are the command line's error.
tav::Options WithConfigFile(const std::vector<std::string>& args, tav::Options options) {
  if (options.noConfig) {
    if (!options.profile.empty()) {
      options.error = "--profile reads the configuration file, which --no-config leaves out";
    }
    return options;
  }
  const std::string path = tav::ConfigPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // A file that is not there (or whose folder cannot be looked into) is no file; one that is
  // there must be read.
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    if (!options.profile.empty()) {
      options.error = "--profile " + options.profile + ": there is no " +
                      (path.empty() ? std::string("configuration file") : path);
    }
    return options;
  }
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    options.error = "cannot read " + path + ": " + std::strerror(errno);
    return options;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    options.error = "cannot read " + path;
    return options;
  }
  tav::Options base;
  if (std::string error = tav::ReadConfig(text, path, options.profile, base); !error.empty()) {
    options.error = error;
    return options;
  }
  return tav::ParseOptions(args, base);
}

}  // namespace

int main(int argc, char** argv) {
  // A first argument that names a command for scripts runs it, without the screen; every other
  // command line is the interactive program (a device called so is given as ./receive).
  if (argc > 1 && tav::IsScriptCommand(argv[1]))
    return tav::RunScriptCommand(std::vector<std::string>(argv + 1, argv + argc));
  // A first word one slip away from a command word, which names no file: a misspelt command,
  // never a device.
  if (argc > 1) {
    struct stat st {};
    const std::string near = tav::NearScriptCommand(argv[1]);
    if (!near.empty() && ::stat(argv[1], &st) != 0) {
      std::fprintf(stderr,
                   "tavterm: unknown command '%s' (did you mean %s?)\nTry 'tavterm --help'.\n",
                   tav::EscapeControls(argv[1]).c_str(), near.c_str());
      return 2;
    }
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  tav::Options options = tav::ParseOptions(args);
  if (options.error.empty() && !options.help && !options.version && !options.listPorts) {
    options = WithConfigFile(args, options);
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "tavterm: %s\nTry 'tavterm --help'.\n", options.error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(tav::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tavterm %s\n", tav::kVersionText);
    return 0;
  }
  if (options.listPorts) {
    std::fputs(tav::ListPorts({options.devDir, options.sysDir}).c_str(), stdout);
    return 0;
  }
  std::setlocale(LC_ALL, "");
  // Numbers are read and written with a decimal point whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  tav::DevicePort port;
  tav::PosixFiles files;
  int status = 0;
  std::string report;
  try {
    tav::CheckTerminal();  // a terminal that cannot show the screen is refused before anything
    // Can the terminal show real pixels? What chafa tells now; the terminal itself is asked once
    // the first screen is drawn, and its answer is used from when it came.
    const tav::PixelQuestion pixelQuestion = tav::PreparePixelQuestion(STDOUT_FILENO);
    tav::PixelView pixelView(tav::AnsweredPixelCapability(pixelQuestion, "", nullptr),
                             STDOUT_FILENO);
    const tav::TextScreen blank;
    tav::TtyTerminal terminal(blank, options.mouse, options.pasteText);
    terminal.AskAfterFirstFrame(pixelQuestion.text);
    port.SetNoteDisplay(&terminal);
    terminal.pixelRenderer = [&](const tav::PixelScreen& p, int rows, int cols,
                                 const tav::TextRules& rules) {
      tav::CellSize answeredCell;
      const tav::PixelCapability how =
          tav::AnsweredPixelCapability(pixelQuestion, terminal.AnswersSoFar(), &answeredCell);
      pixelView.Decide(how, answeredCell);
      return pixelView.Render(p, rows, cols, rules);
    };
    tav::RealClock clock(terminal);
    tav::Session s(tav::Platform{terminal, terminal, port, files, clock}, tav::kCommandKeys);
    s.keys.WatchLine(&port, &port);
    s.block.pixels =
        tav::PixelScreen(tav::SystemFonts());  // the graph's font, read at its first text
    terminal.Show(s.screen);
    tav::FailureHandler failures(s);  // installed first: every failure from here on goes there
    s.failures = &failures;
    port.SetFailureSink(&failures);
    port.SetPauseEvents(&terminal);
    files.SetFailureSink(&failures);
    try {
      s.keyMap = options.keyMap;
      status = tav::RunTavterm(s, port,
                               {options.device, options.localEcho,
                                [](int n) { return tav::PosixSerialPort::DevicePath(n); },
                                options.reset, options.noReset});
    } catch (const tav::ProgramEnd& end) {
      status = end.status;
      report = end.report;
    } catch (const std::bad_alloc&) {
      status = 1;
      report = "tavterm: out of memory";
    } catch (const std::system_error& e) {
      // A thread or a lock the system could not give: what ran out is named.
      const int err = e.code().value();
      const bool memory = err == EAGAIN || err == ENOMEM;
      const bool files = err == EMFILE || err == ENFILE;
      status = memory || files ? 1 : 2;
      report = std::string("tavterm: ") + (memory  ? "out of memory"
                                           : files ? "too many open files"
                                                   : e.what());
    } catch (const std::exception& e) {
      status = 2;  // the program's own machinery failed
      report = std::string("tavterm: ") + e.what();
    }
    s.io.files.CloseAll();
    s.io.port.Close();
    port.SetNoteDisplay(nullptr);
    terminal.Restore();
  } catch (const tav::ProgramEnd& end) {  // the terminal could not be taken over
    status = end.status;
    report = end.report;
  }
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  // After the fatal screen of a failed open: which device, and why.
  if (const std::string why = port.OpenFailure(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
  }
  return status;
}
