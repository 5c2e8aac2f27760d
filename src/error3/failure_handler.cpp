// The failure handler: the handled codes and their acknowledgement bars, and the banner that leads
// to the fatal error screen.
#include "error3/failure_handler.h"

#include <string>

#include "error3/error_catalogue.h"
#include "model/colours.h"
#include "ports/failure_codes.h"
#include "ports/keyboard.h"
#include "session/session.h"
#include "session/veltool.h"

namespace tav {

namespace {

struct HandledCode {
  int code;
  const char* message;
};

// File and device trouble that the user acknowledges; work then goes on.
constexpr HandledCode kHandledCodes[] = {
    {kFileNotOpen, "File not open"},
    {kFileNotFound, "File not found"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error - data probably lost"},
    {kDiskFull, "Disk full"},
    {kBadFileName, "Illegal filename"},
    {kComBufferOverflow, "COM-buffer overflow - Host machine too slow for TAV"},
    {kAccessDenied, "Disk access denied - probably write protected"},
    {kDiskNotReady, "Disk not ready - probably no disk inside drive"},
    {kMediaError, "Disk media error - better throw that disk away"},
    {kPathFileAccess, "Path/File access error"},
    {kPathNotFound, "Path not found"},
};

constexpr const char* kAcknowledgeLine = "Task aborted! Press a key to acknowledge message...";
constexpr const char* kAbortBanner = "Abort ob unrecoverable error";

// Damaged memory and other faults of the program's own machinery never reach the screens.
bool IsMachineryFault(int code) {
  return code >= 241 && code <= 255;
}

// A note cut to one row of the window; a cut one ends in "..." so it is not taken for whole.
std::string FittedNote(std::string_view note) {
  constexpr size_t kWidth = 80;
  if (note.size() <= kWidth) return std::string(note);
  return std::string(note.substr(0, kWidth - 3)) + "...";
}

// The English half of the catalogue text.
std::string_view EnglishText(int code) {
  std::string_view text = FindCatalogueRow(code).text;
  return text.substr(0, text.find(" / "));
}

}  // namespace

FailureHandler::FailureHandler(Session& s) : s_(s) {}

void FailureHandler::HandleFailure(int code) {
  HandleFailureWithNote(code, "");
}

void FailureHandler::HandleFailureWithNote(int code, const std::string& note) {
  s_.lastFileError = static_cast<int16_t>(code);
  if (atWork_) throw ProgramEnd{kReportStatus, NestedFailureReport(code, firstCode_)};
  if (IsMachineryFault(code)) throw ProgramEnd{kReportStatus, FailureReport(code)};

  atWork_ = true;
  firstCode_ = code;
  const char* message = HandledFailureMessage(code);
  if (!message) AbortUnrecoverable(s_, code);  // at work until the program has ended

  // The handler is free again once the acknowledgement is over, however it ends.
  struct Done {
    bool& atWork;
    ~Done() { atWork = false; }
  } done{atWork_};
  AcknowledgeFailure(s_, message, note);
}

const char* HandledFailureMessage(int code) {
  for (const HandledCode& h : kHandledCodes) {
    if (h.code == code) return h.message;
  }
  return nullptr;
}

void AcknowledgeFailure(Session& s, std::string_view message, std::string_view note) {
  TextScreen& screen = s.screen;
  s.io.display.ShowView(nullptr, "");  // a scrolled-back view gives way to the bars
  screen.NewLine();
  const int row = screen.Row();
  // Room for the two bars (and the note); near the bottom of the window this scrolls its contents
  // up.
  const int lines = note.empty() ? 3 : 4;
  for (int i = 0; i < lines; ++i) screen.NewLine();
  screen.Locate(row, 1);
  screen.SetColour(kYellow, kRed);
  screen.Print(CentreText(message, 80));
  screen.SetColour(kWhite, kRed);
  screen.Print(CentreText(kAcknowledgeLine, 80));
  if (!note.empty()) {
    screen.SetColour(kLightGray, kBlack);
    screen.Settle();  // a row scrolled in under the bars is blank in 7 on 0
    screen.SetColour(kYellow, kBlack);
    screen.Print(FittedNote(note));
  }
  screen.Locate(row, 1);
  // The key only ends the acknowledgement: it is neither a command nor sent to the board. A turn
  // of the mouse wheel is no key.
  while (IsScrollKey(s.io.keyboard.ReadKey())) {
  }
  s.io.port.KeyTyped();  // the same key tries a line taken over again
  screen.SetColour(kLightGray, kBlack);
  screen.Clear();
}

void AbortUnrecoverable(Session& s, int code) {
  TextScreen& screen = s.screen;
  s.io.display.ShowPixels(nullptr);  // the banner is drawn on the text screen
  screen.SetWindow(1, 24);
  DrawTitleBox(screen, ProgramTitle(), kLightGray, kRed);
  screen.NewLine();
  screen.SetColour(kYellow, kRed);
  screen.Print(CentreText(kAbortBanner, 80));
  screen.SetColour(kLightGray, kBlack);
  s.io.display.Present();
  s.io.clock.Pause(1.0);
  ShowFatalError(s, code);
}

std::string FailureReport(int code) {
  return "tavterm: failure " + std::to_string(code) + " (" + std::string(EnglishText(code)) + ")";
}

std::string NestedFailureReport(int code, int firstCode) {
  return "tavterm: failure " + std::to_string(code) + " while handling failure " +
         std::to_string(firstCode);
}

}  // namespace tav
