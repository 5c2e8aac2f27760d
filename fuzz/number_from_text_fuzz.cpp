// Fuzz target: NumberFromText on any bytes gives a finite number, and the printed forms of that
// number hold no surprises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_rig.h"
#include "session/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double v = tav::NumberFromText(text);
  tav::fuzz::Check(std::isfinite(v), "NumberFromText gives a finite number");
  const double r = tav::RoundHalfEven(v);
  tav::fuzz::Check(std::isfinite(r) && std::fabs(r - v) <= 0.5, "rounding moves at most a half");
  const std::string printed = tav::NumberText(v);
  tav::fuzz::Check(!printed.empty() && (printed[0] == ' ' || printed[0] == '-'),
                   "the number text starts with its sign position");
  tav::fuzz::Check(tav::NumberTextNoBlanks(v).find(' ') == std::string::npos,
                   "no blanks in the command form");
  return 0;
}
