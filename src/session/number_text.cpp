// Conversion of typed text to numbers and the printed forms of numbers.
#include "session/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tav {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A number beyond double precision reads as 0; `beyond` says so.
double Finite(double v, bool& beyond) {
  beyond = !std::isfinite(v);
  return beyond ? 0 : v;
}

double ReadRadix(std::string_view s, size_t i, int radix, bool& beyond) {
  double v = 0;
  for (; i < s.size() && DigitValue(s[i]) < radix; ++i) v = v * radix + DigitValue(s[i]);
  return Finite(v, beyond);  // too many digits for a number, as in the decimal form
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

double ReadNumber(std::string_view s, bool& beyond) {
  beyond = false;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  if (i < s.size() && s[i] == '&') {
    ++i;
    const char p =
        i < s.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[i]))) : '\0';
    if (p == 'H') return ReadRadix(s, i + 1, 16, beyond);
    if (p == 'O' || p == 'Q') return ReadRadix(s, i + 1, 8, beyond);
    if (p == 'B') return ReadRadix(s, i + 1, 2, beyond);
    return ReadRadix(s, i, 8, beyond);
  }
  // Collect the longest piece that forms a decimal number, then let the C library convert it.
  std::string piece;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) piece += s[i++];
  bool digits = false;
  while (i < s.size() && IsDigit(s[i])) piece += s[i++], digits = true;
  if (i < s.size() && s[i] == '.') {
    piece += s[i++];
    while (i < s.size() && IsDigit(s[i])) piece += s[i++], digits = true;
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    const size_t firstDigit = j;
    while (j < s.size() && IsDigit(s[j])) exponent += s[j++];
    if (j > firstDigit) piece += exponent;
  }
  return Finite(std::strtod(piece.c_str(), nullptr), beyond);
}

}  // namespace

double NumberFromText(std::string_view s) {
  bool beyond = false;
  return ReadNumber(s, beyond);
}

bool NumberBeyondRange(std::string_view s) {
  bool beyond = false;
  ReadNumber(s, beyond);
  return beyond;
}

double RoundHalfEven(double v) {
  // nearbyint in the default rounding mode, without the maths library (which would otherwise be
  // loaded for this alone): from 2^52 on the spacing of doubles is 1, so adding and taking away
  // 2^52 rounds to a whole number, and the processor rounds a half to the even one.
  constexpr double kTwo52 = 4503599627370496.0;
  if (!(v > -kTwo52 && v < kTwo52)) return v;  // whole already, infinite or not a number
  const double r = v < 0 ? (v - kTwo52) + kTwo52 : (v + kTwo52) - kTwo52;
  return r == 0 && std::signbit(v) ? -0.0 : r;  // -0.4 gives -0, as nearbyint does
}

std::string NumberText(double v) {
  std::string digits;
  const double a = std::fabs(v);
  if (a == std::floor(a) && a < 1e7) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", a);
    digits = buf;
  } else {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.7G", a);
    digits = buf;
    const auto e = digits.find('E');
    std::string mantissa = digits.substr(0, e);
    const std::string exponent = e == std::string::npos ? "" : digits.substr(e);
    if (mantissa.find('.') != std::string::npos) {
      while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
      if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    }
    if (mantissa.size() > 1 && mantissa[0] == '0' && mantissa[1] == '.') mantissa.erase(0, 1);
    digits = mantissa + exponent;
  }
  return (v < 0 ? "-" : " ") + digits;
}

std::string PrintedNumber(double v) {
  return NumberText(v) + " ";
}

std::string NumberTextNoBlanks(double v) {
  std::string t = NumberText(v);
  std::string out;
  for (char c : t)
    if (c != ' ') out += c;
  return out;
}

std::string RightAlign(std::string_view text, int width) {
  const int pad = width - static_cast<int>(text.size());
  return std::string(pad > 0 ? pad : 0, ' ') + std::string(text);
}

}  // namespace tav
