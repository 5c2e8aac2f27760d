// File names between code page 437 and the locale's encoding: typed names on the file system,
// listed names on the screen, under a UTF-8 locale and under the plain ASCII one.
#include "host/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "disk/disk_rig.h"
#include "host/posix_files.h"

namespace tav {
namespace {

// The locale's character set for the time of a test.
class Locale {
 public:
  explicit Locale(const char* name) : old_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~Locale() { std::setlocale(LC_CTYPE, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

TEST(FileNames, CodePage437LettersBecomeUtf8AndBack) {
  const Locale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  struct Case {
    std::string typed;  // code page 437
    std::string onDisk;
  };
  const Case cases[] = {
      {"mem.bin", "mem.bin"},
      {"f\x81r.bin", "f\xC3\xBCr.bin"},                                  // für
      {"\x8E\x99\x9A\xE1.log", "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F.log"},  // ÄÖÜß
      {"data/\x84.txt", "data/\xC3\xA4.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameForFileSystem(c.typed), c.onDisk) << c.typed;
    EXPECT_EQ(NameForScreen(c.onDisk), c.typed) << c.typed;
  }
  // A character without a glyph of its own shows as '?', one that is no UTF-8 as its byte.
  EXPECT_EQ(NameForScreen("\xE2\x82\xAC.txt"), "?.txt");  // €
  EXPECT_EQ(NameForScreen("f\x81r"), "f\x81r");
  EXPECT_EQ(NameForScreen("\xE2\x99\xA5"), "\x03");  // ♥ has one
}

TEST(FileNames, UnderThePlainAsciiLocaleNamesAreBytes) {
  const Locale plain("C");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(NameForFileSystem("f\x81r.bin"), "f\x81r.bin");
  EXPECT_EQ(NameForScreen("f\xC3\xBCr.bin"), "f\xC3\xBCr.bin");
}

TEST(FileNames, CaseIsIgnoredForEveryLetter) {
  const Locale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_TRUE(SameButForCase("Mem.Bin", "MEM.BIN"));
  EXPECT_TRUE(SameButForCase("f\xC3\xBCr.bin", "F\xC3\x9CR.BIN"));  // für, FÜR
  EXPECT_FALSE(SameButForCase("mem.bin", "mem.bi"));
  EXPECT_FALSE(SameButForCase("mem.bin", "men.bin"));
  EXPECT_TRUE(SameButForCase("a\x81", "A\x81"));  // a stray byte matches only itself
  EXPECT_FALSE(SameButForCase("a\x81", "a\x82"));
}

// Typed with the keyboard's code page 437 letters, a name makes and opens the UTF-8 file, and
// the listing shows it with its glyphs again.
TEST(FileNames, TypedNamesReachTheFileSystemInTheLocalesEncoding) {
  const Locale utf8("C.UTF-8");
  if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  test::TempDir dir;
  test::CodeSink sink;
  PosixFiles files;
  files.SetFailureSink(&sink);
  files.OpenForWriting(kTargetChannel, "f\x81r.bin");
  files.Write(kTargetChannel, "ok");
  files.Close(kTargetChannel);
  EXPECT_EQ(test::ReadFile("f\xC3\xBCr.bin"), "ok");

  files.OpenForReading(kSourceChannel, "F\x9AR.BIN");  // FÜR.BIN: the one name of other case
  EXPECT_EQ(files.Read(kSourceChannel, 4), "ok");
  files.Close(kSourceChannel);

  std::vector<std::string> names;
  for (const DirEntry& e : files.Search("*.BIN")) names.push_back(e.name);
  EXPECT_EQ(names, std::vector<std::string>{"f\x81r.bin"});
  EXPECT_TRUE(sink.codes.empty());
}

}  // namespace
}  // namespace tav
