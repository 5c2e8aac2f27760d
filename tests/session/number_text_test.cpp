// Typed numbers, rounding and printed numbers.
#include "session/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tav {
namespace {

struct NumberCase {
  const char* text;
  double value;
};

// The fixture has no state; it only ties the table of cases to the test body.
class NumberFromTextCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFromTextCases, Reads) {
  EXPECT_DOUBLE_EQ(NumberFromText(GetParam().text), GetParam().value) << GetParam().text;
}

// Reading stops at the first character that does not fit, and what came before it counts: "12abc"
// is 12, "1e" is 1, "-" is 0. Blanks, tabs and line ends are skipped in front, but not after a
// sign, so "- 5" is 0. &H is hex, &B binary, and &O, &Q or a bare & octal: &17 is 8 + 7 = 15. D
// marks an exponent as E does.
INSTANTIATE_TEST_SUITE_P(
    Grammar, NumberFromTextCases,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"abc", 0}, NumberCase{" 4", 4},
                      NumberCase{"\t\n 12", 12}, NumberCase{"2.5", 2.5}, NumberCase{"-2", -2},
                      NumberCase{"+7", 7}, NumberCase{"&H2", 2}, NumberCase{"&HFF00", 65280},
                      NumberCase{"&hff", 255}, NumberCase{"&O17", 15}, NumberCase{"&Q17", 15},
                      NumberCase{"&17", 15}, NumberCase{"&B101", 5}, NumberCase{"&H", 0},
                      NumberCase{"1E3", 1000}, NumberCase{"1e-2", 0.01}, NumberCase{"2D2", 200},
                      NumberCase{"2d+1", 20}, NumberCase{"1e", 1}, NumberCase{".5", 0.5},
                      NumberCase{"12abc", 12}, NumberCase{"1 2", 1}, NumberCase{"-", 0},
                      NumberCase{"256.7", 256.7}, NumberCase{"70000", 70000},
                      NumberCase{"3.5x", 3.5}, NumberCase{"- 5", 0}));

// Digits past what a number can hold give 0, in every radix, as in the decimal form.
TEST(NumberFromText, TooManyDigitsGiveZero) {
  // A double ends just below 2^1024. The 300 hex digits and the 400 octal digits each need 1200
  // bits, and the binary ones 1100.
  EXPECT_EQ(NumberFromText("&H" + std::string(300, 'F')), 0);
  EXPECT_EQ(NumberFromText("&O" + std::string(400, '7')), 0);
  EXPECT_EQ(NumberFromText("&B" + std::string(1100, '1')), 0);
  EXPECT_EQ(NumberFromText("1" + std::string(400, '0')), 0);
  // Those numbers are beyond range; a 0 typed as such is not.
  for (const std::string& beyond :
       {"&H" + std::string(300, 'F'), std::string("1e400"), std::string("-1e400")})
    EXPECT_TRUE(NumberBeyondRange(beyond)) << beyond;
  // "abc" and "&H" also read as 0, but for want of digits, so they are not beyond range.
  for (const char* within : {"0", "1e308", "abc", "&H"}) EXPECT_FALSE(NumberBeyondRange(within));
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(0.4), 0);
  EXPECT_EQ(RoundHalfEven(256.7), 257);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

// Our own rounding gives what the maths library's nearbyint gives, at the edges too.
TEST(RoundHalfEven, AsNearbyint) {
  // 0.49999999999999994 is the last double below a half; adding 0.5 and cutting off would give 1.
  // 4503599627370495.5 is 2^52 - 0.5, near the end of the doubles that have a fraction. From 2^52
  // on each is whole and must come back unchanged.
  const double cases[] = {0.5,
                          1.5,
                          -0.5,
                          -1.5,
                          0.49999999999999994,
                          -0.49999999999999994,
                          -0.4,
                          -0.0,
                          4503599627370495.5,
                          -4503599627370495.5,
                          4503599627370497.0,
                          9007199254740993.0,
                          1e300,
                          -1e300,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (double v : cases) {
    // nearbyint follows the current rounding mode, which by default takes halves to the even
    // neighbour.
    const double want = std::nearbyint(v);
    EXPECT_EQ(RoundHalfEven(v), want) << v;
    // -0.0 equals 0.0, so the comparison above cannot see a lost sign; -0.4 and -0.5 must give
    // -0.0.
    EXPECT_EQ(std::signbit(RoundHalfEven(v)), std::signbit(want)) << v;
  }
  // NaN is not equal to itself and so cannot go through the loop.
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::nan(""))));
}

TEST(PrintedNumber, SignPositionDigitsAndTrailingBlank) {
  // A number that is not negative has a blank where the minus would stand. PrintedNumber adds a
  // blank at the end, NumberText does not, and NumberTextNoBlanks has neither.
  EXPECT_EQ(PrintedNumber(210), " 210 ");
  EXPECT_EQ(PrintedNumber(0), " 0 ");
  EXPECT_EQ(PrintedNumber(-5), "-5 ");
  EXPECT_EQ(NumberText(68), " 68");
  EXPECT_EQ(NumberText(0.5), " .5");
  EXPECT_EQ(NumberText(100.5), " 100.5");
  // The float nearest 4096.7 is about 4096.7002; at seven digits the tail rounds away.
  EXPECT_EQ(NumberText(static_cast<float>(4096.7)), " 4096.7");
  EXPECT_EQ(NumberText(1234567), " 1234567");
  // Seven digits are the most printed in full. The eighth brings the exponent form, rounded to
  // seven: 1.2345678 becomes 1.234568.
  EXPECT_EQ(NumberText(12345678), " 1.234568E+07");
  EXPECT_EQ(NumberTextNoBlanks(4096), "4096");
  EXPECT_EQ(NumberTextNoBlanks(-5), "-5");
}

}  // namespace
}  // namespace tav
