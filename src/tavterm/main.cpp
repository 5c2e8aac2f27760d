// tavterm: the program entry. Sets up the terminal and the session, runs the program, and gives
// the terminal back on every way out.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "error3/failure_handler.h"
#include "platform/curses_terminal.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/pixel_view.h"
#include "platform/real_clock.h"
#include "platform/serial_port.h"
#include "tavterm/session.h"
#include "tavterm/startup.h"

namespace {

// PLACEHOLDER until PosixSerialPort (platform/posix_serial_port.h) joins: a port that never
// opens and never receives.
class PlaceholderPort : public tav::SerialPort {
 public:
  void Open(int) override {}
  bool IsOpen() const override { return false; }
  size_t Waiting() override { return 0; }
  std::string Take(size_t) override { return {}; }
  void Write(std::string_view) override {}
  void Close() override {}
};

// PLACEHOLDER until PosixFiles (platform/posix_files.h) joins: no channel ever opens.
class PlaceholderFiles : public tav::Files {
 public:
  void OpenForWriting(int, const std::string&) override {}
  void OpenForAppend(int, const std::string&) override {}
  void OpenForReading(int, const std::string&) override {}
  bool IsOpen(int) const override { return false; }
  int64_t Length(int) override { return 0; }
  std::string Read(int, size_t) override { return {}; }
  void Write(int, std::string_view) override {}
  void Close(int) override {}
  void CloseAll() override {}
  std::vector<tav::DirEntry> Search(const std::string&) override { return {}; }
  int64_t FreeBytes(const std::string&) override { return 0; }
};

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  // Numbers are read and written with a decimal point whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  PlaceholderPort port;
  PlaceholderFiles files;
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
