// Chooses between pixels and symbols for the graph view, and draws with the choice.
#include "term/pixel_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/pixel_screen.h"
#include "term/chafa_library.h"

namespace tav {
namespace {

// Returns whether the terminal's size in cells and pixels says nothing about the pixels.
bool NoPixelSize(int tty) {
  winsize ws{};
  return ioctl(tty, TIOCGWINSZ, &ws) != 0 || ws.ws_xpixel == 0 || ws.ws_ypixel == 0;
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

CellSize CellSizeAnswer(const std::string& answer) {
  const size_t start = answer.find("\x1b[6;");
  if (start == std::string::npos) return {};
  int height = 0, width = 0;
  char end = 0;
  if (std::sscanf(answer.c_str() + start + 4, "%d;%d%c", &height, &width, &end) != 3 ||
      end != 't' || height <= 0 || width <= 0) {
    return {};
  }
  return {width, height};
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
  // Picks sixel where the user asked for pixels on a terminal that did not say which: it is the
  // commoner protocol.
  if (wanted == "pixels") return PixelCapability::kSixel;
  return PixelCapability::kSymbols;
#endif
}

PixelQuestion PreparePixelQuestion(int ttyOut) {
  PixelQuestion q;
  q.override = std::getenv("TAVTERM_GRAPHICS");
  if (q.override && std::strcmp(q.override, "symbols") == 0) return q;
  const ChafaTerminalHints hints = AskChafaAboutTerminal(kChafaSoname, environ);
  q.chafaKitty = hints.kitty;
  q.chafaSixel = hints.sixel;
  q.askDa1 = !hints.kitty && !hints.sixel;
  q.askCellSize = isatty(ttyOut) && NoPixelSize(ttyOut);
  if (q.askDa1 || q.askCellSize) {
    if (q.askCellSize) q.text += "\x1b[16t";
    q.text += "\x1b[c";
  }
  return q;
}

PixelCapability AnsweredPixelCapability(const PixelQuestion& q, const std::string& answers,
                                        CellSize* answered) {
  if (answered != nullptr) *answered = q.askCellSize ? CellSizeAnswer(answers) : CellSize{};
  if (q.override && std::strcmp(q.override, "symbols") == 0) return PixelCapability::kSymbols;
  return ChoosePixelCapability(q.chafaKitty, q.chafaSixel, q.askDa1 && Da1HasSixel(answers),
                               q.override);
}

std::string PixelView::Render(const PixelScreen& p, int termRows, int termCols,
                              const TextRules& rules) const {
  if (how_ != PixelCapability::kSymbols) {
    // Uses the pixels the tty reports now (they follow font changes), else the start-up answer.
    winsize ws{};
    int cellWidth = answered_.width, cellHeight = answered_.height;
    if (ioctl(ttyOut_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
        ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      cellWidth = ws.ws_xpixel / ws.ws_col;
      cellHeight = ws.ws_ypixel / ws.ws_row;
    }
    // Only the kitty picture needs libchafa: sixel is our own.
    const ChafaLibrary* chafa = nullptr;
    if (how_ == PixelCapability::kKitty) chafa = chafa_ != nullptr ? chafa_() : Chafa();
    std::string image = RenderPixels(chafa, p, how_, termRows, termCols, cellWidth, cellHeight);
    if (!image.empty()) return image;
  }
  return RenderSymbols(p, termRows, termCols, rules);
}

}  // namespace tav
