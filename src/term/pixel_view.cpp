// Choosing between pixels and symbols for the graph view, and drawing with the choice.
#include "term/pixel_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "model/pixel_screen.h"
#include "term/chafa_library.h"

namespace tav {
namespace {

// Sends DA1 and collects the answer up to its final "c", at most about 200 ms.
std::string AskDa1(int ttyIn, int ttyOut) {
  if (!isatty(ttyIn) || !isatty(ttyOut)) return "";
  termios saved{};
  if (tcgetattr(ttyIn, &saved) != 0) return "";
  termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(ttyIn, TCSANOW, &raw);
  std::string answer;
  if (write(ttyOut, "\x1b[c", 3) == 3) {
    for (int waited = 0; waited < 200 && answer.find('c') == std::string::npos;) {
      pollfd pfd{ttyIn, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) {
        waited += 20;
        continue;
      }
      char buf[64];
      const ssize_t n = read(ttyIn, buf, sizeof buf);
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
  }
  tcsetattr(ttyIn, TCSANOW, &saved);
  return answer;
}

}  // namespace

bool Da1HasSixel(const std::string& answer) {
  const size_t start = answer.find("\x1b[?");
  if (start == std::string::npos) return false;
  const size_t end = answer.find('c', start);
  if (end == std::string::npos) return false;
  const std::string list = answer.substr(start + 3, end - start - 3);
  size_t pos = 0;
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
  const std::string wanted = override ? override : "";
  if (wanted == "symbols") return PixelCapability::kSymbols;
#ifndef TAV_HAVE_CHAFA
  (void)chafaKitty, (void)chafaSixel, (void)da1Sixel;
  return PixelCapability::kSymbols;  // this build writes no images
#else
  if (chafaKitty) return PixelCapability::kKitty;
  if (chafaSixel || da1Sixel) return PixelCapability::kSixel;
  // Asked for pixels on a terminal that did not say which: sixel is the commoner protocol.
  if (wanted == "pixels") return PixelCapability::kSixel;
  return PixelCapability::kSymbols;
#endif
}

PixelCapability DetectPixelCapability(int ttyIn, int ttyOut) {
  const char* override = std::getenv("TAVTERM_GRAPHICS");
  if (override && std::strcmp(override, "symbols") == 0) return PixelCapability::kSymbols;
  const ChafaTerminalHints hints = AskChafaAboutTerminal(kChafaSoname, environ);
  const bool da1 = !hints.kitty && !hints.sixel && Da1HasSixel(AskDa1(ttyIn, ttyOut));
  return ChoosePixelCapability(hints.kitty, hints.sixel, da1, override);
}

std::string PixelView::Render(const PixelScreen& p, int termRows, int termCols) const {
  if (how_ != PixelCapability::kSymbols) {
    winsize ws{};
    int cellWidth = 0, cellHeight = 0;
    if (ioctl(ttyOut_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cellWidth = ws.ws_xpixel / ws.ws_col;
      cellHeight = ws.ws_ypixel / ws.ws_row;
    }
    // Only the kitty picture needs libchafa: sixel is our own.
    const ChafaLibrary* chafa = nullptr;
    if (how_ == PixelCapability::kKitty) chafa = chafa_ != nullptr ? chafa_() : Chafa();
    std::string image = RenderPixels(chafa, p, how_, termRows, termCols, cellWidth, cellHeight);
    if (!image.empty()) return image;
  }
  return RenderSymbols(p, termRows, termCols);
}

}  // namespace tav
