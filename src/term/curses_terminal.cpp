// The ncursesw renderer of the text-screen model (the keyboard is curses_keyboard.cpp).
#include "term/curses_terminal.h"

#include "model/pixel_screen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <fcntl.h>
#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "model/cp437.h"
#include "ports/failure.h"
#include "term/glyph_fallback.h"
#include "term/signal_pipe.h"
#include "term/small_notice.h"
#include "term/window_title.h"

namespace tav {
namespace {

constexpr uint8_t kNoteAttr = 0x07;

// The terminal to give back when the program leaves by a path that skips main's restore.
CursesTerminal* gActive = nullptr;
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

// What leaves the full-screen mode at once, for a way out that cannot run ncurses: attributes
// off, the cursor shown, the normal screen back.
std::string ResetBytes() {
  std::string out;
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) {
    const char* s = tigetstr(const_cast<char*>(cap));
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) out += s;
  }
  return out;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// ncurses sends each cursor movement out at once until the screen has been left (endwin) and
// taken up again; from then on a refresh is one write. So the screen is left once here, before
// anything went to the terminal, with standard output pointing at /dev/null meanwhile: what
// ncurses had to send and what leaving writes go nowhere, the terminal's modes stay as they are
// (the ones ncurses sets then fail on /dev/null), and the first refresh sends what taking the
// screen up again sends, which is what the first refresh sends anyway.
void LeaveOnceUnseen() {
  const int saved = dup(STDOUT_FILENO);
  if (saved < 0) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0 && dup2(null, STDOUT_FILENO) >= 0) {
    endwin();
    dup2(saved, STDOUT_FILENO);
  }
  if (null >= 0) close(null);
  close(saved);
}

}  // namespace

CursesTerminal::CursesTerminal(const TextScreen& model, bool mouse) : model_(&model) {
  haveSaved_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
  signal_pipe::Install();  // before ncurses, which then leaves these signals alone
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") != 0) decoder_ = KeyDecoder(KeyDecoder::Encoding::kLatin1);
  escapeDelayMs_ = EscapeDelayMs(std::getenv("ESCDELAY"));

  SCREEN* scr = newterm(nullptr, stdout, stdin);
  if (!scr) {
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
  screen_ = scr;
  set_term(scr);
  LeaveOnceUnseen();
  active_ = true;
  gActive = this;
  InstallSafetyNet();

  // Asked at once, before anything is drawn; given back in one place.
  std::string ask;
  // Every terminal that places the cursor ignores a private mode it does not know, and some
  // that know this one (foot, alacritty) do not say so in terminfo: it is always asked for.
  if (mouse) {
    ask += kMouseOn;
    giveBack_ += kMouseOff;
  }
  titleStack_ =
      KeepsTitleStack(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("VTE_VERSION"));
  if (titleStack_) {
    ask += kSaveTitle;
    giveBack_ += kRestoreTitle;
  }
  WriteAll(STDOUT_FILENO, ask);
  if (haveSaved_) {
    signal_pipe::SetTerminalToRestore(STDIN_FILENO, saved_, ResetBytes() + giveBack_);
  }

  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  typeahead(-1);  // keys are read by us; ncurses must never hold back output for them
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // Scrolled rows move on the terminal (scroll region, insert/delete line); see DrawText.
  idlok(stdscr, TRUE);
  curs_set(1);
  StartColours();
  BuildGlyphs();
  rows_ = LINES, cols_ = COLS;
  tooSmall_ = rows_ < 24 || cols_ < TextScreen::kCols;
}

CursesTerminal::~CursesTerminal() {
  Restore();
}

void CursesTerminal::Show(const TextScreen& model) {
  model_ = &model;
  shadowValid_ = false;
}

void CursesTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  if (gActive == this) gActive = nullptr;
  endwin();
  WriteAll(STDOUT_FILENO, giveBack_);
  if (haveSaved_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  signal_pipe::TerminalRestored();
}

int CursesTerminal::SignalFd() const {
  return signal_pipe::ReadFd();
}

void CursesTerminal::HandleSignals() {
  const signal_pipe::Seen seen = signal_pipe::Drain();
  if (seen.endSignal != 0) throw ProgramEnd{128 + seen.endSignal, ""};
  if (seen.resized) {
    resizePending_ = true;
    Present();
  }
}

void CursesTerminal::StartColours() {
  if (!has_colors() || start_color() == ERR) return;
  depth_ = colour::DepthFor(COLORS, COLOR_PAIRS);
  if (depth_ == colour::Depth::kMono) return;
  // Pair 0 is black on black, drawn with explicit colours rather than the terminal's defaults.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int p = 1; p < colour::PairCount(depth_); ++p) {
    const colour::PairColours c = colour::ColoursOfPair(p, depth_);
    init_pair(static_cast<short>(p), static_cast<short>(c.foreground),
              static_cast<short>(c.background));
  }
}

void CursesTerminal::BuildGlyphs() {
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    const auto wc = static_cast<wchar_t>(cp437::Glyph(static_cast<uint8_t>(b)));
    char buf[MB_LEN_MAX];
    std::mbstate_t state{};
    // The PC glyph itself wherever the terminal's character set has it.
    if (std::wcrtomb(buf, wc, &state) != static_cast<size_t>(-1) && wcwidth(wc) == 1) {
      g = {{wc, 0}, A_NORMAL};
      continue;
    }
    if (const char letter = AcsLetter(static_cast<uint8_t>(b)); letter != 0) {
      wchar_t acs[CCHARW_MAX + 1] = {};
      attr_t a = 0;
      short pair = 0;
      if (getcchar(NCURSES_WACS(letter), acs, &a, &pair, nullptr) != ERR && acs[0] != 0) {
        g = {{acs[0], 0}, static_cast<unsigned>(a & A_ALTCHARSET)};
        continue;
      }
    }
    g = {{static_cast<wchar_t>(AsciiFallback(static_cast<uint8_t>(b))), 0}, A_NORMAL};
  }
}

void CursesTerminal::ApplyResize() {
  resizePending_ = false;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  rows_ = LINES, cols_ = COLS;
  tooSmall_ = rows_ < 24 || cols_ < TextScreen::kCols;
  clearok(curscr, TRUE);
  shadowValid_ = false;
  noticeShown_ = false;
  pixelsDirty_ = pixels_ != nullptr;
}

void CursesTerminal::Present() {
  if (!active_) return;
  if (resizePending_) ApplyResize();
  if (pixels_) {
    if (pixelsDirty_ || pixels_->Generation() != drawnPixelGeneration_) DrawPixels();
    return;
  }
  if (tooSmall_) {
    if (!noticeShown_) DrawNotice();
    return;
  }
  if (shadowValid_ && Shown().Generation() == drawnGeneration_ && ShownNote() == drawnNote_) {
    // No cell changed, but the cursor may have moved (a new line, Locate): it follows the model.
    PlaceCursor();
    return;
  }
  DrawText();
}

void CursesTerminal::PlaceCursor() {
  const int visible = rows_ >= TextScreen::kRows ? TextScreen::kRows : 24;
  const int row = Shown().Row() < visible ? Shown().Row() : visible;
  const int col = Shown().Col() < TextScreen::kCols ? Shown().Col() : TextScreen::kCols;
  if (row == drawnCursorRow_ && col == drawnCursorCol_) return;
  drawnCursorRow_ = row, drawnCursorCol_ = col;
  move(row - 1, col - 1);
  refresh();
}

void CursesTerminal::DrawCell(int row, int col, Cell cell) {
  const Glyph& g = glyphs_[cell.ch];
  const colour::Style st = colour::StyleFor(cell.attr, depth_);
  attr_t a = g.attrs;
  if (st.bold) a |= A_BOLD;
  if (st.reverse) a |= A_REVERSE;
  cchar_t cc;
  setcchar(&cc, g.wc, a, static_cast<short>(st.pair), nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

void CursesTerminal::DrawText() {
  if (!shadowValid_) {
    attr_set(A_NORMAL, 0, nullptr);
    erase();  // the area beyond 80 x 25 stays black
  }
  // Row 25 only where the terminal has it; the note takes row 25, or overlays row 24.
  const int visible = rows_ >= TextScreen::kRows ? TextScreen::kRows : 24;
  const std::string& note = ShownNote();
  const int noteRow = note.empty() ? 0 : visible;
  const TextScreen& shown = Shown();
  // Only the rows that changed since the last frame of the same screen are compared; the note's
  // row always is.
  const bool rowsKnown = shadowValid_ && rowsKnown_;
  int changedRows = 0;
  for (int r = 1; r <= visible; ++r) {
    const uint64_t generation = shown.RowGeneration(r);
    if (rowsKnown && r != visible && generation == drawnRows_[r - 1]) continue;
    drawnRows_[r - 1] = generation;
    bool changed = false;
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      Cell cell = shown.At(r, c);
      if (r == noteRow) {
        const size_t i = static_cast<size_t>(c - 1);
        cell = {static_cast<uint8_t>(i < note.size() ? note[i] : ' '), kNoteAttr};
      }
      Cell& drawn = shadow_[(r - 1) * TextScreen::kCols + (c - 1)];
      if (shadowValid_ && drawn == cell) continue;
      DrawCell(r, c, cell);
      drawn = cell;
      changed = true;
    }
    changedRows += changed;
  }
  // Only a frame that changed several rows may be rows that moved: ncurses looks for scrolled
  // lines (going over the whole screen) only then, and an echo is drawn without that look.
  idlok(stdscr, changedRows >= kScrollLookRows);
  shadowValid_ = rowsKnown_ = true;
  drawnGeneration_ = Shown().Generation();
  drawnNote_ = note;
  drawnCursorRow_ = 0;  // placed and sent out with the cells
  PlaceCursor();
  AskNow();
}

void CursesTerminal::AskNow() {
  if (question_.empty()) return;
  WriteAll(STDOUT_FILENO, question_);
  question_.clear();
}

void CursesTerminal::DrawNotice() {
  attr_set(A_NORMAL, 0, nullptr);
  erase();
  attr_set(A_NORMAL, static_cast<short>(colour::StyleFor(0x07, depth_).pair), nullptr);
  const std::vector<std::string> lines = SmallTerminalNotice(cols_, rows_);
  for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(rows_); ++i) {
    mvaddnstr(static_cast<int>(i), 0, lines[i].c_str(), cols_);
  }
  refresh();
  noticeShown_ = true;
  shadowValid_ = false;
  AskNow();
}

void CursesTerminal::DrawPixels() {
  pixelsDirty_ = false;
  drawnPixelGeneration_ = pixels_->Generation();
  curs_set(0);  // the cursor would stand on top of the picture
  refresh();    // whatever ncurses still holds goes out before the picture
  if (pixelRenderer) WriteAll(STDOUT_FILENO, pixelRenderer(*pixels_, rows_, cols_));
}

void CursesTerminal::ShowPixels(const PixelScreen* pixels) {
  pixels_ = pixels;
  if (pixels) {
    pixelsDirty_ = true;
  } else {
    curs_set(1);
    clearok(curscr, TRUE);  // the picture is not known to ncurses: redraw everything
    shadowValid_ = false;
  }
  Present();
}

void CursesTerminal::Beep() {
  if (active_) beep();
}

void CursesTerminal::SetNote(const std::string& text) {
  note_ = text.substr(0, 80);
}

void CursesTerminal::SetLineNote(const std::string& text) {
  lineNote_ = text.substr(0, 80);
}

void CursesTerminal::ShowView(const TextScreen* view, const std::string& note) {
  if (view != view_) {
    // The cells are compared with what is drawn, not redrawn; every row, since the rows'
    // generations are another screen's.
    drawnGeneration_ = ~uint64_t{0};
    rowsKnown_ = false;
    if (active_ && !pixels_) curs_set(view != nullptr ? 0 : 1);
  }
  view_ = view;
  viewNote_ = view != nullptr ? note.substr(0, 80) : std::string();
}

void CursesTerminal::SetTitle(const std::string& title) {
  if (!active_ || !titleStack_) return;
  refresh();  // what ncurses holds goes out first
  WriteAll(STDOUT_FILENO, TitleBytes(title));
}

}  // namespace tav
