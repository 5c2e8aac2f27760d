// The printable form of outside text.
#include "model/escaped_text.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

TEST(EscapeControls, ControlsBecomeEscapesAndTheRestStays) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},       {"\x1b]0;pwned\x07", "\\e]0;pwned\\a"},
      {std::string("a\0b", 3), "a\\x00b"},    {"tab\there\nnl\x7f", "tab\\x09here\\x0Anl\\x7F"},
      {"caf\xc3\xa9 \\x", "caf\xc3\xa9 \\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tav
