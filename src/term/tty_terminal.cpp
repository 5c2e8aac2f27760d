// The terminal's screen: draws the composed frame through the frame writer with the terminal's
// own strings, takes the alternate screen and gives it back, and sets the terminal's modes (the
// keyboard is tty_keyboard.cpp).
#include "term/tty_terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "model/pixel_screen.h"
#include "ports/failure.h"
#include "term/compose_frame.h"
#include "term/signal_pipe.h"
#include "term/small_notice.h"
#include "term/window_title.h"

namespace tav {
namespace {

// The terminal to give back when the program leaves by a path that skips main's restore.
TtyTerminal* gActive = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;

void RestoreActive() {
  if (gActive) gActive->Restore();
}

void InstallSafetyNet() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreActive);
  gPreviousTerminate = std::set_terminate([] {
    RestoreActive();
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
  });
}

// Writes all of `bytes` to the terminal. Nothing once a stop gave the terminal back for good; and
// what a stop interrupts is not written on after it (the screen was given back in between, and
// the resume draws everything again).
void WriteAll(const std::string& bytes) {
  const unsigned stops = signal_pipe::Stops();
  size_t done = 0;
  while (done < bytes.size()) {
    if (signal_pipe::GivenBack() || signal_pipe::Stops() != stops) return;
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Returns the program's terminal modes: raw bytes in (no signals, no flow control, eight bits, no
// carriage return turned into a line feed), no echo, no line feed turned into a carriage return
// and line feed on the way out.
termios ProgramModes(termios t) {
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | ISTRIP);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

TtyTerminal::TtyTerminal(const TextScreen& model, bool mouse, bool paste) : model_(&model) {
  haveSaved_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
  signal_pipe::Install();
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") != 0) decoder_ = KeyDecoder(KeyDecoder::Encoding::kLatin1);
  escapeDelayMs_ = EscapeDelayMs(std::getenv("ESCDELAY"));
  if (haveSaved_) decoder_.SetBackspaceByte(static_cast<char>(saved_.c_cc[VERASE]));

  if (!TerminalStrings::Load(nullptr, STDOUT_FILENO, strings_)) {
    // The description was there for the check before; what ran out is said as such.
    const int err = errno;
    const int probe = dup(STDERR_FILENO);
    if (probe >= 0) {
      close(probe);
    } else if (errno == EMFILE || errno == ENFILE) {
      throw ProgramEnd{1,
                       "tavterm: too many open files (the terminal's description could not "
                       "be read)"};
    }
    if (err == ENOMEM) throw ProgramEnd{1, "tavterm: out of memory"};
    throw ProgramEnd{1, "tavterm: this terminal type is unknown (TERM)"};
  }
  if (strings_.colours > 0) depth_ = colour::DepthFor(strings_.colours, strings_.pairs);
  glyphs_ = MakeGlyphs(strings_);
  writer_ = std::make_unique<FrameWriter>(strings_, depth_, glyphs_);
  active_ = true;
  gActive = this;
  InstallSafetyNet();

  // Asks for the modes at once, before anything is drawn; one place gives them back.
  // Every terminal that places the cursor ignores a private mode it does not know, and some
  // that know this one (foot, alacritty) do not say so in terminfo: it is always asked for.
  if (mouse) {
    ask_ += kMouseOn;
    giveBack_ += kMouseOff;
  }
  titleStack_ =
      KeepsTitleStack(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("VTE_VERSION"));
  if (titleStack_) {
    ask_ += kSaveTitle;
    giveBack_ += kRestoreTitle;
  }
  if (AsksForOtherKeys(std::getenv("TERM"))) {
    ask_ += kOtherKeysOn;
    giveBack_ += kOtherKeysOff;
  }
  if (paste) {
    ask_ += kPasteOn;
    giveBack_ += kPasteOff;
  }
  WriteAll(ask_);
  if (haveSaved_) {
    const termios modes = ProgramModes(saved_);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
    SetLastResort();
  }
  ApplyResize();
}

void TtyTerminal::SetLastResort() {
  // Tells the signal pipe what leaves the screen at once, for a way out that cannot wait for
  // Restore (and for a stop), and what takes the screen again after a stop.
  signal_pipe::SetTerminalToRestore(STDIN_FILENO, saved_, ProgramModes(saved_),
                                    GiveBackBytes(false), strings_.smcup);
}

void TtyTerminal::TakeKittyKeys() {
  if (kittyKeys_ || !active_) return;
  kittyKeys_ = true;
  ask_ += kKittyKeysOn;  // asked again after a stop
  giveBack_ = std::string(kKittyKeysOff) + giveBack_;
  if (haveSaved_) SetLastResort();
  WriteAll(std::string(kKittyKeysOn));
}

TtyTerminal::~TtyTerminal() {
  Restore();
}

void TtyTerminal::Show(const TextScreen& model) {
  model_ = &model;
  shadowValid_ = false;
}

std::string TtyTerminal::GiveBackBytes(bool screenTaken) const {
  // Sets the whole screen scrolling again (a frame leaves its scroll region set), turns the
  // attributes and the line-drawing set off (sgr0 does not end it everywhere) and shows the
  // cursor; the shell's prompt comes back on the bottom row where there is no alternate screen.
  std::string out;
  if (!strings_.csr.empty() && rows_ > 0) strings_.ScrollRegion(0, rows_ - 1, out);
  out += strings_.sgr0 + strings_.rmacs + strings_.cnorm;
  if (screenTaken) strings_.MoveTo(rows_ - 1, 0, out);
  out += strings_.rmcup;
  return out + giveBack_;
}

void TtyTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  if (gActive == this) gActive = nullptr;
  // A stop gave the terminal back already and the program ends before it took it again: once.
  if (!signal_pipe::GivenBack()) {
    WriteAll(entered_ ? GiveBackBytes(true) : giveBack_);
    if (haveSaved_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
  }
  signal_pipe::TerminalRestored();
}

int TtyTerminal::SignalFd() const {
  return signal_pipe::ReadFd();
}

void TtyTerminal::HandleSignals() {
  const signal_pipe::Seen seen = signal_pipe::Drain();
  if (seen.endSignal != 0) throw ProgramEnd{128 + seen.endSignal, ""};
  if (seen.resumed) {
    // The stop gave the screen back (and showed the cursor, turned the mouse's reports off, put
    // the user's title back): all of it is taken again and drawn again. The resume took the
    // screen itself where the terminal took the bytes at once.
    entered_ = seen.screenTaken;
    cursorShown_ = true;
    std::string again = ask_;
    if (titleStack_ && !title_.empty()) again += TitleBytes(title_);
    WriteAll(again);
  }
  if (seen.resized || seen.resumed) {
    resizePending_ = true;
    Present();
  }
}

void TtyTerminal::ApplyResize() {
  resizePending_ = false;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row, cols_ = ws.ws_col;
  } else {
    rows_ = strings_.rows, cols_ = strings_.cols;
  }
  tooSmall_ = rows_ < 24 || cols_ < TextScreen::kCols;
  writer_->Resize(rows_, cols_);
  if (haveSaved_) SetLastResort();  // its scroll region's reset is the size's
  shadowValid_ = false;
  noticeShown_ = false;
  pixelsDirty_ = pixels_ != nullptr;
}

void TtyTerminal::EnterScreen(std::string& out) {
  if (entered_) return;
  out += strings_.smcup;
  entered_ = true;
  writer_->Forget();
}

void TtyTerminal::ShowCursor(bool shown, std::string& out) {
  if (shown == cursorShown_) return;
  out += shown ? strings_.cnorm : strings_.civis;
  cursorShown_ = shown;
}

void TtyTerminal::Send(std::string& out) {
  if (!question_.empty()) {
    out += question_;
    question_.clear();
    AwaitAnswer();
  }
  WriteAll(out);
}

void TtyTerminal::Present() {
  if (!active_) return;
  if (resizePending_) ApplyResize();
  if (pixels_) {
    if (pixelsDirty_ || pixels_->Generation() != drawnPixelGeneration_) DrawPixels();
    return;
  }
  // The frame's bytes go into the same buffer every time: no allocation per frame.
  std::string& out = frameBytes_;
  out.clear();
  if (tooSmall_) {
    if (noticeShown_) return;
    DrawNotice(out);
  } else if (shadowValid_ && Shown().Generation() == drawnGeneration_ &&
             ShownNote() == drawnNote_) {
    // No cell changed, but the cursor may have moved (a new line, Locate): it follows the model.
    PlaceCursor(out);
    if (out.empty()) return;
  } else {
    DrawText(out);
  }
  Send(out);
}

void TtyTerminal::DrawText(std::string& out) {
  EnterScreen(out);
  // Row 25 only where the terminal has it; the note takes row 25, or covers row 24.
  const int visible = VisibleRows();
  const std::string& note = ShownNote();
  const TextScreen& shown = Shown();
  // Only the rows that changed since the last frame of the same screen are composed again and
  // go to the writer; the note's row always does.
  const bool rowsKnown = shadowValid_ && rowsKnown_ && visible == frameVisible_;
  uint32_t rows = 0;
  for (int r = 1; r <= visible; ++r) {
    const uint64_t generation = shown.RowGeneration(r);
    if (rowsKnown && r != visible && generation == drawnRows_[r - 1]) continue;
    drawnRows_[r - 1] = generation;
    rows |= 1u << (r - 1);
  }
  ComposedFrame& frame = frame_;
  ComposeRows(frame, *model_, view_, note, visible, rowsKnown ? rows : kEveryRow);
  frameVisible_ = visible;
  // Hides the cursor before the cells, so that it does not run along them.
  if (!frame.cursor.shown) ShowCursor(false, out);
  writer_->Draw(frame.cells, visible, rows, out);
  shadowValid_ = rowsKnown_ = true;
  drawnGeneration_ = shown.Generation();
  drawnNote_ = note;
  writer_->PlaceCursor(frame.cursor.row, frame.cursor.col, out);
  if (frame.cursor.shown) ShowCursor(true, out);
}

void TtyTerminal::PlaceCursor(std::string& out) {
  const FrameCursor cursor = CursorOf(*model_, view_, VisibleRows());
  writer_->PlaceCursor(cursor.row, cursor.col, out);
}

void TtyTerminal::DrawNotice(std::string& out) {
  EnterScreen(out);
  writer_->ReleaseRegion(out);
  ShowCursor(true, out);
  out += strings_.sgr0 + strings_.rmacs;
  if (depth_ != colour::Depth::kMono) out += strings_.foreground[7] + strings_.background[0];
  out += strings_.clear;
  const std::vector<std::string> lines = SmallTerminalNotice(cols_, rows_);
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(rows_); ++i) {
    strings_.MoveTo(static_cast<int>(i), 0, out);
    out += lines[i].substr(0, static_cast<size_t>(cols_));
  }
  writer_->Forget();
  writer_->Unsettle();
  noticeShown_ = true;
  shadowValid_ = false;
}

void TtyTerminal::DrawPixels() {
  pixelsDirty_ = false;
  drawnPixelGeneration_ = pixels_->Generation();
  std::string out;
  EnterScreen(out);
  writer_->ReleaseRegion(out);
  ShowCursor(false, out);  // the cursor would stand on top of the picture
  out += strings_.sgr0 + strings_.rmacs;
  if (pixelRenderer) out += pixelRenderer(*pixels_, rows_, cols_, {&strings_, depth_, &glyphs_});
  writer_->Unsettle();
  Send(out);
}

void TtyTerminal::ShowPixels(const PixelScreen* pixels) {
  pixels_ = pixels;
  if (pixels) {
    pixelsDirty_ = true;
  } else {
    writer_->Forget();  // the picture's cells are not known: everything is drawn again
    shadowValid_ = false;
  }
  Present();
}

void TtyTerminal::Beep() {
  if (active_) WriteAll(strings_.bel.empty() ? "\a" : strings_.bel);
}

void TtyTerminal::SetNote(const std::string& text) {
  note_ = text.substr(0, 80);
}

void TtyTerminal::SetLineNote(const std::string& text) {
  lineNote_ = text.substr(0, 80);
}

void TtyTerminal::ShowView(const TextScreen* view, const std::string& note) {
  if (view != view_) {
    // The cells are compared with what is drawn, not redrawn; every row, since the rows'
    // generations are another screen's.
    drawnGeneration_ = ~uint64_t{0};
    rowsKnown_ = false;
  }
  view_ = view;
  viewNote_ = view != nullptr ? note.substr(0, 80) : std::string();
}

void TtyTerminal::SetTitle(const std::string& title) {
  if (!active_ || !titleStack_) return;
  title_ = title;
  WriteAll(TitleBytes(title));
}

}  // namespace tav
