// Takes the terminal's answers out of its key bytes.
#include "term/terminal_answers.h"

#include <cctype>
#include <utility>

namespace tav {
namespace {

enum class Match { kNo, kPartial, kAnswer };

bool Digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Tells whether `s` from `at` (an ESC) holds a DA1 answer "ESC [ ? digits and ; c", and puts its
// length in `length`.
Match Da1(std::string_view s, size_t at, size_t* length) {
  const std::string_view intro = "\x1b[?";
  size_t i = at;
  for (char c : intro) {
    if (i == s.size()) return Match::kPartial;
    if (s[i++] != c) return Match::kNo;
  }
  while (i < s.size() && (Digit(s[i]) || s[i] == ';')) ++i;
  if (i == s.size()) return Match::kPartial;
  if (s[i] != 'c') return Match::kNo;
  *length = i + 1 - at;
  return Match::kAnswer;
}

// Does the same for the cell size "ESC [ 6 ; digits ; digits t". Its start is also the start of a
// key with a modifier (Ctrl-PgDn is ESC [ 6 ; 5 ~), which the next byte tells apart.
Match CellSize(std::string_view s, size_t at, size_t* length) {
  const std::string_view intro = "\x1b[6;";
  size_t i = at;
  for (char c : intro) {
    if (i == s.size()) return Match::kPartial;
    if (s[i++] != c) return Match::kNo;
  }
  for (int number = 0; number < 2; ++number) {
    const size_t start = i;
    while (i < s.size() && Digit(s[i])) ++i;
    if (i == s.size()) return Match::kPartial;
    if (i == start) return Match::kNo;
    if (s[i++] != (number == 0 ? ';' : 't')) return Match::kNo;
  }
  *length = i - at;
  return Match::kAnswer;
}

}  // namespace

std::string TerminalAnswers::Take(std::string_view bytes) {
  std::string in = held_;
  in.append(bytes);
  held_.clear();
  std::string keys;
  keys.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '\x1b') {
      keys += in[i++];
      continue;
    }
    size_t length = 0;
    const Match da1 = Da1(in, i, &length);
    const Match cell = da1 == Match::kAnswer ? Match::kNo : CellSize(in, i, &length);
    if (da1 == Match::kAnswer || cell == Match::kAnswer) {
      if (da1 == Match::kAnswer) awaiting_ = false;
      answers_.append(in, i, length);
      i += length;
      continue;
    }
    // A lone ESC or "ESC [" at the end is a key's start for the key decoder to time out; only a
    // longer start of an answer waits for its rest, or any while an answer is awaited.
    if ((da1 == Match::kPartial || cell == Match::kPartial) && (in.size() - i >= 3 || awaiting_)) {
      held_ = in.substr(i);
      break;
    }
    keys += in[i++];
  }
  return keys;
}

std::string TerminalAnswers::GiveUp() {
  awaiting_ = false;
  return std::exchange(held_, {});
}

}  // namespace tav
