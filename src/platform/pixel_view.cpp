// Choosing between pixels and symbols for the graph view, and drawing with the choice.
#include "platform/pixel_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/chafa_library.h"
#include "platform/pixel_screen.h"

namespace tav {
namespace {

// Sends DA1 and collects the answer up to its final "c", at most about 200 ms.
std::string AskDa1(int ttyIn, int ttyOut) {
  // Both ends must be terminals: the question goes out on one and the answer is typed in on the
  // other.
  if (!isatty(ttyIn) || !isatty(ttyOut)) return "";
  termios saved{};
  if (tcgetattr(ttyIn, &saved) != 0) return "";
  termios raw = saved;
  // The answer has no line end, so canonical mode would hold it back, and echo would show it on
  // the screen.
  raw.c_lflag &= ~(ICANON | ECHO);
  // With both values 0 a read returns at once; the waiting is left to poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(ttyIn, TCSANOW, &raw);
  std::string answer;
  if (write(ttyOut, "\x1b[c", 3) == 3) {
    for (int waited = 0; waited < 200 && answer.find('c') == std::string::npos;) {
      pollfd pfd{ttyIn, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) {
        // Only polls that bring nothing count, so ten of them end the wait.
        waited += 20;
        continue;
      }
      char buf[64];
      const ssize_t n = read(ttyIn, buf, sizeof buf);
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
  }
  // Reached on success, timeout and read failure alike, so the terminal gets its old mode back.
  tcsetattr(ttyIn, TCSANOW, &saved);
  return answer;
}

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// An empty variable counts as unset.
bool Set(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

PixelCapability EnvironmentPixelCapability(const std::function<const char*(const char*)>& env) {
  const char* term = env("TERM");
  const char* program = env("TERM_PROGRAM");
  // Inside screen or tmux the outer terminal's variables are inherited but its images do not
  // get through.
  const bool multiplexed = StartsWith(term, "screen") || StartsWith(term, "tmux");
  if (program != nullptr && strcasecmp(program, "WezTerm") == 0) return PixelCapability::kSixel;
  // TERM describes the innermost terminal, so a match here is taken before the inherited variables
  // below.
  if (term != nullptr && std::strcmp(term, "xterm-kitty") == 0) return PixelCapability::kKitty;
  for (const char* sixelTerm : {"foot", "mlterm", "yaft"})
    if (StartsWith(term, sixelTerm)) return PixelCapability::kSixel;
  // With TERM "tmux-256color" and KITTY_WINDOW_ID set the answer is symbols, because this test
  // comes first.
  if (multiplexed) return PixelCapability::kSymbols;
  if (Set(env("KITTY_WINDOW_ID"))) return PixelCapability::kKitty;
  // iTerm2 draws sixel since 3.3; its own image protocol is not one of ours.
  if ((program != nullptr && std::strcmp(program, "iTerm.app") == 0) ||
      (env("LC_TERMINAL") != nullptr && std::strcmp(env("LC_TERMINAL"), "iTerm2") == 0))
    return PixelCapability::kSixel;
  // Konsole draws sixel from its 22.04 releases on (the version reads 220370 and up).
  if (const char* konsole = env("KONSOLE_VERSION"); Set(konsole) && std::atol(konsole) >= 220370)
    return PixelCapability::kSixel;
  // DetectPixelCapability reads this as "no hint" and goes on to ask the terminal itself.
  return PixelCapability::kSymbols;
}

bool Da1HasSixel(const std::string& answer) {
  const size_t start = answer.find("\x1b[?");
  if (start == std::string::npos) return false;
  const size_t end = answer.find('c', start);
  if (end == std::string::npos) return false;
  // "ESC[?62;4;22c" leaves "62;4;22", the text between the three-character opening and the final
  // "c".
  const std::string list = answer.substr(start + 3, end - start - 3);
  size_t pos = 0;
  // Whole fields are compared, so 14 or 64 does not pass for 4. After the last field pos is one
  // past the size, which ends the loop.
  while (pos <= list.size()) {
    size_t semi = list.find(';', pos);
    if (semi == std::string::npos) semi = list.size();
    if (list.substr(pos, semi - pos) == "4") return true;
    pos = semi + 1;
  }
  return false;
}

PixelCapability ChoosePixelCapability(bool chafaKitty, bool chafaSixel, bool da1Sixel,
                                      const char* override) {
  // Null and unknown words behave alike: the detected abilities decide.
  const std::string wanted = override ? override : "";
  if (wanted == "symbols") return PixelCapability::kSymbols;
#ifndef TAV_HAVE_CHAFA
  (void)chafaKitty, (void)chafaSixel, (void)da1Sixel;
  return PixelCapability::kSymbols;  // this build writes no images
#else
  // Kitty wins when both protocols are on offer.
  if (chafaKitty) return PixelCapability::kKitty;
  if (chafaSixel || da1Sixel) return PixelCapability::kSixel;
  // Asked for pixels on a terminal that did not say which: sixel is the commoner protocol.
  if (wanted == "pixels") return PixelCapability::kSixel;
  return PixelCapability::kSymbols;
#endif
}

PixelCapability DetectPixelCapability(int ttyIn, int ttyOut) {
  const char* override = std::getenv("TAVTERM_GRAPHICS");
  const PixelCapability hinted =
      EnvironmentPixelCapability([](const char* name) { return std::getenv(name); });
  const bool kitty = hinted == PixelCapability::kKitty, sixel = hinted == PixelCapability::kSixel;
  // Returns before the query, so a user who asked for symbols gets no escape sequence and no wait.
  if (override && std::strcmp(override, "symbols") == 0) return PixelCapability::kSymbols;
  // The terminal is asked only when the environment named no protocol, which spares the others up
  // to 200 ms.
  const bool da1 = !kitty && !sixel && Da1HasSixel(AskDa1(ttyIn, ttyOut));
  return ChoosePixelCapability(kitty, sixel, da1, override);
}

std::string PixelView::Render(const PixelScreen& p, int termRows, int termCols) const {
  if (how_ != PixelCapability::kSymbols) {
    winsize ws{};
    // Both stay 0 when the size query fails, and also when the terminal reports its rows and
    // columns but no pixel size.
    int cellWidth = 0, cellHeight = 0;
    if (ioctl(ttyOut_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cellWidth = ws.ws_xpixel / ws.ws_col;
      cellHeight = ws.ws_ypixel / ws.ws_row;
    }
    std::string image = RenderPixels(p, how_, termRows, termCols, cellWidth, cellHeight);
    // An empty image means no pixels could be made, and the symbols below take over.
    if (!image.empty()) return image;
  }
  std::string out = RenderSymbols(p, termRows, termCols);
#ifdef TAV_HAVE_CHAFA
  std::string why;
  // Chafa stands last in the condition, so choosing symbols never loads the library. If it did
  // load and the image was still empty, no note appears.
  if (how_ != PixelCapability::kSymbols && !noted_ && Chafa(&why) == nullptr) {
    noted_ = true;  // said once; the next drawing covers it
    AppendNote(out, "No real pixels: " + why + ". The graph is shown in symbols.", termRows,
               termCols);
  }
#endif
  return out;
}

void AppendNote(std::string& out, const std::string& note, int termRows, int termCols) {
  // Zero columns would turn termCols - 1 into a huge length in the cast below.
  if (termRows < 1 || termCols < 1) return;
  // Starts at column 1 of the bottom row, in bright white on red.
  out += "\x1b[" + std::to_string(termRows) + ";1H\x1b[0;97;41m";
  // The last column stays free, so the note cannot trigger a wrap at the row's end: 80 columns
  // take at most 79 bytes.
  out.append(note, 0, std::min(note.size(), static_cast<size_t>(termCols - 1)));
  out += "\x1b[0m";
}

}  // namespace tav
