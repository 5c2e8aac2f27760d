// tavterm: the program entry. Sets up the terminal and the session, runs the program, and gives
// the terminal back on every way out.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "error3/failure_handler.h"
#include "host/posix_files.h"
#include "host/real_clock.h"
#include "line/posix_serial_port.h"
#include "ports/failure.h"
#include "ports/files.h"
#include "ports/serial_port.h"
#include "session/session.h"
#include "tavterm/startup.h"
#include "term/curses_terminal.h"
#include "term/pixel_view.h"

namespace {

// The program otherwise takes no arguments: everything it needs is asked on the screen.
int Usage(const char* arg) {
  const bool help = std::string(arg) == "--help" || std::string(arg) == "-h";
  std::fprintf(help ? stdout : stderr,
               "%sUsage: tavterm [--help | --version]\n"
               "Terminal and monitor for the TAV controller board on a serial line.\n"
               "COM1-COM4 are the devices named by TAVTERM_COM1..TAVTERM_COM4 (default\n"
               "/dev/ttyS0../dev/ttyS3); TAVTERM_GRAPHICS=pixels|symbols picks the graph output.\n"
               "Keys: ^H help, ^Q or ESC quit. See tavterm(1).\n",
               help ? "" : (std::string("tavterm: unknown argument '") + arg + "'\n").c_str());
  return help ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::string(argv[1]) == "--version") {
      std::printf("tavterm 2.10\n");
      return 0;
    }
    return Usage(argv[1]);
  }
  std::setlocale(LC_ALL, "");
  // Numbers are read and written with a decimal point whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  tav::PosixSerialPort port;
  tav::PosixFiles files;
  int status = 0;
  std::string report;
  try {
    // Asked before ncurses takes the terminal: can it show real pixels?
    const tav::PixelView pixelView(tav::DetectPixelCapability(STDIN_FILENO, STDOUT_FILENO),
                                   STDOUT_FILENO);
    const tav::TextScreen blank;
    tav::CursesTerminal terminal(blank);
    terminal.pixelRenderer = [&pixelView](const tav::PixelScreen& p, int rows, int cols) {
      return pixelView.Render(p, rows, cols);
    };
    tav::RealClock clock(terminal);
    tav::Session s(tav::Platform{terminal, terminal, port, files, clock});
    terminal.Show(s.screen);
    tav::FailureHandler failures(s);  // installed first: every failure from here on goes there
    s.failures = &failures;
    port.SetFailureSink(&failures);
    files.SetFailureSink(&failures);
    try {
      status = tav::RunTavterm(s);
    } catch (const tav::ProgramEnd& end) {
      status = end.status;
      report = end.report;
    } catch (const std::exception& e) {
      status = 70;
      report = std::string("tavterm: ") + e.what();
    }
    s.io.files.CloseAll();
    s.io.port.Close();
    terminal.Restore();
  } catch (const tav::ProgramEnd& end) {  // the terminal could not be taken over
    status = end.status;
    report = end.report;
  }
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}
