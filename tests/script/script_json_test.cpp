// The results' JSON: board text as code page 437, the program's own text as it is, base64 both
// ways, and the envelope.
#include "script/script_json.h"

#include <gtest/gtest.h>

namespace tav {
namespace {

TEST(ScriptJson, BoardTextIsCodePage437) {
  EXPECT_EQ(JsonString("caf\xE9"), "\"cafΘ\"");  // never Latin-1 "é"
  EXPECT_EQ(JsonString("\xC9\xCD\xBB\xB0"), "\"╔═╗░\"");
  EXPECT_EQ(JsonString("a\"b\\c\r\n\t\x01\x7F"), "\"a\\\"b\\\\c\\r\\n\\t\\u0001\\u007f\"");
  EXPECT_EQ(JsonText("/dev/ttyÜ"), "\"/dev/ttyÜ\"");  // the program's own text keeps its UTF-8
}

TEST(ScriptJson, Base64BothWays) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string("\0\xff\x80", 3), "AP+A"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64(bytes), text);
    std::string back;
    ASSERT_TRUE(FromBase64(text, back)) << text;
    EXPECT_EQ(back, bytes);
  }
  std::string back;
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "=Zm9"})
    EXPECT_FALSE(FromBase64(bad, back)) << bad;
}

TEST(ScriptJson, OneEnvelope) {
  EXPECT_EQ(JsonEnvelope("query", "COM1", 0, "", "\"words\": []"),
            "{\"schema\": 1, \"command\": \"query\", \"device\": \"COM1\", \"status\": 0, "
            "\"error\": null, \"data\": {\"words\": []}}\n");
  EXPECT_EQ(JsonEnvelope("reset", "d", 9, "no \"lines\"", "", "\"step\": 3"),
            "{\"schema\": 1, \"command\": \"reset\", \"device\": \"d\", \"status\": 9, "
            "\"error\": \"no \\\"lines\\\"\", \"step\": 3, \"data\": {}}\n");
}

}  // namespace
}  // namespace tav
