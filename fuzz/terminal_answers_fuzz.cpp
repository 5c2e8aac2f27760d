// Fuzz target: TerminalAnswers fed any bytes in any pieces. Every byte comes out once, as a key or
// in an answer, in its order; each answer is a whole DA1 or cell-size answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_rig.h"
#include "term/terminal_answers.h"

namespace {

// Whether `small` is `big` with bytes left out, in the same order.
bool IsSubsequence(std::string_view small, std::string_view big) {
  size_t at = 0;
  for (char c : small) {
    at = big.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

bool Digits(std::string_view s, size_t& i, bool semicolons) {
  const size_t start = i;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (semicolons && s[i] == ';'))) ++i;
  return i > start || semicolons;
}

// Whether `answers` is a run of "ESC [ ? digits-and-; c" and "ESC [ 6 ; digits ; digits t".
bool WholeAnswers(std::string_view answers) {
  size_t i = 0;
  while (i < answers.size()) {
    const std::string_view rest = answers.substr(i);
    if (rest.starts_with("\x1b[?")) {
      i += 3;
      if (!Digits(answers, i, true) || i == answers.size() || answers[i++] != 'c') return false;
    } else if (rest.starts_with("\x1b[6;")) {
      i += 4;
      if (!Digits(answers, i, false) || i == answers.size() || answers[i++] != ';') return false;
      if (!Digits(answers, i, false) || i == answers.size() || answers[i++] != 't') return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tav::TerminalAnswers answers;
  std::string fed, keys;
  while (in.remaining_bytes() > 0) {
    const std::string piece = in.ConsumeRandomLengthString(32);
    fed += piece;
    keys += answers.Take(piece);
  }
  // A plain key after everything lets out whatever was held back as a possible answer's start.
  fed += 'x';
  keys += answers.Take("x");
  tav::fuzz::Check(!keys.empty() && keys.back() == 'x', "the last key comes out");
  tav::fuzz::Check(keys.size() + answers.Answers().size() == fed.size(),
                   "every byte comes out once, as a key or in an answer");
  tav::fuzz::Check(IsSubsequence(keys, fed), "the keys keep their order");
  tav::fuzz::Check(IsSubsequence(answers.Answers(), fed), "the answers keep their order");
  tav::fuzz::Check(WholeAnswers(answers.Answers()), "only whole answers are taken");
  return 0;
}
