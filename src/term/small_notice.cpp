// Fits the small-terminal notice to the terminal, wrapping it word by word.
#include "term/small_notice.h"

#include <algorithm>

namespace tav {
namespace {

// Joins with single spaces, so the length of the result is the exact number of columns its line
// takes.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Fills lines of at most `width` columns word by word; a word longer than a line is cut into
// pieces of the line's width.
std::vector<std::string> Wrap(const std::vector<std::string>& words, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string word : words) {
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += " " + word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    // With a width of 3, "tavterm" gives the lines "tav" and "ter", and "m" stays to begin the
    // next line. The width must be at least 1: at 0 nothing would be erased and the loop would not
    // end.
    while (word.size() > width) {
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> SmallTerminalNotice(int cols, int rows) {
  const size_t width = static_cast<size_t>(std::max(cols, 1));
  const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
  const std::vector<std::string> need = {"tavterm", "needs", "a",     "terminal",
                                         "of",      "at",    "least", "80 x 24;"};
  // The size is one word, so that Wrap breaks inside it only when it is wider than a line.
  const std::vector<std::string> have = {"this", "one", "is", size};
  const std::string needLine = Join(need), haveLine = Join(have);
  // At 60 x 20 the halves take 45 and 19 columns: 65 with the space is too wide, so they go on two
  // lines.
  if (needLine.size() + 1 + haveLine.size() <= width) return {needLine + " " + haveLine};
  if (needLine.size() <= width && haveLine.size() <= width) return {needLine, haveLine};
  std::vector<std::string> all = need;
  all.insert(all.end(), have.begin(), have.end());
  std::vector<std::string> lines = Wrap(all, width);
  if (lines.size() <= static_cast<size_t>(std::max(rows, 1))) return lines;
  // Even this wording may need more rows than there are; DrawNotice leaves out the surplus lines.
  return Wrap({"tavterm", "needs", "80 x 24,", "has", size}, width);
}

}  // namespace tav
