// The printable form of outside text.
#include "model/escaped_text.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

TEST(EscapeControls, ControlsBecomeEscapesAndTheRestStays) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"\x1b]0;pwned\x07", "\\e]0;pwned\\a"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\nnl\x7f", "tab\\x09here\\x0Anl\\x7F"},
      {"caf\xc3\xa9 \\x", "caf\xc3\xa9 \\x"},
      // Bytes from 0x80 that are no valid UTF-8 character, and the C1 controls however written.
      {"\x9b"
       "2J",
       "\\x9B2J"},
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},
      {"caf\xe9", "caf\\xE9"},
      {"\xc3", "\\xC3"},
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff\xfb\x2c", "\\xFF\\xFB,"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tav
