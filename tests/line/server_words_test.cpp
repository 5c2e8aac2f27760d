// A server's words: telnet commands left out, on one line, cut to 80 characters.
#include "line/server_words.h"

#include <gtest/gtest.h>

#include <string>

namespace tav {
namespace {

TEST(ServerWords, TelnetCommandsAndLineEndsLeftOut) {
  // IAC WILL COM-PORT (44, a comma), IAC SB ... IAC SE, then the text.
  const std::string heard =
      std::string("\xFF\xFB\x2C\xFF\xFA\x2C\x01\x00\x00\x25\x80\xFF\xF0", 13) +
      "\r\nDevice open failure: Value or file not found\r\n";
  EXPECT_EQ(ServerWordsOf(heard), "Device open failure: Value or file not found");
  EXPECT_EQ(ServerWordsOf(std::string(200, 'x')).size(), 80u);
  EXPECT_EQ(ServerWordsOf("\r\n"), "");
}

}  // namespace
}  // namespace tav
