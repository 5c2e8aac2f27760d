// The POSIX disk files: channels, the failure codes of refused operations, appending at the end,
// and the DOS-style directory search.
#include "host/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "disk/disk_rig.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

using test::CodeSink;
using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Relative names in these tests land in the temporary directory, which is the working directory
// while dir lives. The members are destroyed in reverse order, so the sink outlives the files that
// were given a pointer to it.
class PosixFilesTest : public ::testing::Test {
 protected:
  PosixFilesTest() { files.SetFailureSink(&sink); }
  TempDir dir;
  CodeSink sink;
  PosixFiles files;
};

TEST_F(PosixFilesTest, WritingCreatesOrEmptiesAndReadingGivesTheBytesBack) {
  WriteFile("OLD.BIN", "old contents that must go");
  files.OpenForWriting(kTargetChannel, "OLD.BIN");
  // The explicit length of 5 matters: without it the string would end at the NUL and only "A"
  // would be written. NUL, 0x1A and CR LF must all pass through untranslated.
  files.Write(kTargetChannel, std::string("A\0\x1A\r\n", 5));
  files.Close(kTargetChannel);
  EXPECT_EQ(ReadFile("OLD.BIN"), std::string("A\0\x1A\r\n", 5));

  files.OpenForReading(kSourceChannel, "OLD.BIN");
  EXPECT_EQ(files.Length(kSourceChannel), 5);
  EXPECT_EQ(files.Read(kSourceChannel, 2), std::string("A\0", 2));
  // Two of the five bytes are taken, so a request for 10 gives the remaining 3. The next read, at
  // the end, gives an empty string and raises no code.
  EXPECT_EQ(files.Read(kSourceChannel, 10), "\x1A\r\n");
  EXPECT_EQ(files.Read(kSourceChannel, 10), "");
  files.Close(kSourceChannel);
  EXPECT_TRUE(sink.codes.empty());
}

// A file opened for writing holds what it held until it is emptied for writing (or written
// to); a channel closed before that leaves an existing file as it was and removes a new one.
TEST_F(PosixFilesTest, AFileOpenedForWritingIsEmptiedOnlyWhenTheWritingStarts) {
  struct Case {
    const char* label;
    bool existed;
    std::function<void()> then;
    const char* left;  // nullptr: no file left
  };
  const std::vector<Case> cases{
      {"closed at once", true, [] {}, "precious"},
      {"emptied", true, [&] { files.EmptyForWriting(kTargetChannel); }, ""},
      {"emptied twice, written between", true,
       [&] {
         files.EmptyForWriting(kTargetChannel);
         files.Write(kTargetChannel, "ab");
         // The second emptying comes after the writing has started and must not discard anything,
         // so "ab" is still there after the close.
         files.EmptyForWriting(kTargetChannel);
       },
       "ab"},
      {"written without emptying", true, [&] { files.Write(kTargetChannel, "ab"); }, "ab"},
      {"new, closed at once", false, [] {}, nullptr},
      {"new, emptied", false, [&] { files.EmptyForWriting(kTargetChannel); }, ""},
      {"new, all closed", false, [&] { files.CloseAll(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case starts without the file; remove does not throw when there is nothing to remove.
    std::filesystem::remove("P.BIN");
    if (c.existed) WriteFile("P.BIN", "precious");
    files.OpenForWriting(kTargetChannel, "P.BIN");
    ASSERT_TRUE(files.IsOpen(kTargetChannel));
    // The open itself already creates a missing file, so even the cases that end with no file see
    // one here. Its removal is the work of the close.
    EXPECT_EQ(Exists("P.BIN"), true);
    if (c.existed) {
      EXPECT_EQ(ReadFile("P.BIN"), "precious");
    }
    c.then();
    // In the "all closed" case the channel is already closed by now, and this second close must
    // raise nothing, as the check after the loop confirms.
    files.Close(kTargetChannel);
    EXPECT_EQ(Exists("P.BIN"), c.left != nullptr);
    if (c.left != nullptr) {
      EXPECT_EQ(ReadFile("P.BIN"), c.left);
    }
  }
  EXPECT_TRUE(sink.codes.empty());
}

TEST_F(PosixFilesTest, RefusedOperationsRaiseTheirCodesAndHaveNoEffect) {
  // SUB exists so that the two directory cases meet a real directory (75) rather than a missing
  // name (53).
  std::filesystem::create_directory("SUB");
  struct Case {
    const char* what;
    int code;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"empty name", 64, [&] { files.OpenForWriting(kTargetChannel, ""); }},
      {"star", 64, [&] { files.OpenForAppend(kLogChannel, "*.LOG"); }},
      {"question mark", 64, [&] { files.OpenForReading(kSourceChannel, "A?.BIN"); }},
      {"missing file", 53, [&] { files.OpenForReading(kSourceChannel, "NONE.BIN"); }},
      {"missing directory, read", 76, [&] { files.OpenForReading(kSourceChannel, "NO/X.BIN"); }},
      {"missing directory, write", 76, [&] { files.OpenForWriting(kTargetChannel, "NO/X.BIN"); }},
      {"missing directory, append", 76, [&] { files.OpenForAppend(kLogChannel, "NO/X.LOG"); }},
      {"directory as file", 75, [&] { files.OpenForReading(kSourceChannel, "SUB"); }},
      {"directory for writing", 75, [&] { files.OpenForWriting(kTargetChannel, "SUB"); }},
      {"write, not open", 52, [&] { files.Write(kLogChannel, "x"); }},
      {"read, not open", 52, [&] { files.Read(kSourceChannel, 4); }},
      {"length, not open", 52, [&] { files.Length(kSourceChannel); }},
      {"no such channel", 52, [&] { files.OpenForWriting(1, "X.BIN"); }},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the comparison below proves that one refusal raises exactly one
    // code, with nothing carried over from the case before.
    sink.codes.clear();
    c.run();
    EXPECT_EQ(sink.codes, std::vector<int>{c.code}) << c.what;
    // A refused open must leave its channel closed; otherwise the later "not open" cases would
    // find a file there and raise no 52.
    EXPECT_FALSE(files.IsOpen(kSourceChannel) || files.IsOpen(kTargetChannel) ||
                 files.IsOpen(kLogChannel))
        << c.what;
  }
  EXPECT_FALSE(Exists("NONE.BIN"));  // a missing file is never created by the read open
  // The open on channel 1 is refused before a file is created under that name.
  EXPECT_FALSE(Exists("X.BIN"));
}

TEST_F(PosixFilesTest, OpeningAChannelThatIsOpenIsRefusedAndKeepsTheFirstFile) {
  files.OpenForWriting(kTargetChannel, "ONE.BIN");
  // An accepted open would create TWO.BIN at once, so its absence shows that the channel is
  // checked before the disk is touched. The write below then still reaches ONE.BIN.
  files.OpenForWriting(kTargetChannel, "TWO.BIN");
  EXPECT_EQ(sink.codes, std::vector<int>{55});
  EXPECT_FALSE(Exists("TWO.BIN"));
  files.Write(kTargetChannel, "1");
  files.CloseAll();
  EXPECT_EQ(ReadFile("ONE.BIN"), "1");
  files.Close(kTargetChannel);  // closing again does nothing
  EXPECT_EQ(sink.codes.size(), 1u);
}

TEST_F(PosixFilesTest, ReadOnlyFilesCanBeRead) {
  WriteFile("RO.BIN", "abc");
  ::chmod("RO.BIN", 0444);
  // The open for reading must not ask for write access, which mode 0444 denies to an ordinary
  // user.
  files.OpenForReading(kSourceChannel, "RO.BIN");
  EXPECT_EQ(files.Read(kSourceChannel, 3), "abc");
  EXPECT_TRUE(sink.codes.empty());
}

// Whatever the file holds (end-of-file marks of a raw log included), the old bytes stay as they
// are and the new ones follow them.
TEST_F(PosixFilesTest, AppendAlwaysGoesOnAtTheEnd) {
  // Long enough to put an 0x1A mark far from the end: in one case 300 bytes follow it, in another
  // only the 4 of "tail". Neither position may move the place where the append starts.
  const std::string far = std::string(300, 'x');
  for (const std::string& before :
       {std::string(), std::string("abc"), std::string("abc\x1A"), std::string("ab\x1A\x1Azz"),
        "\x1A" + far, far + "\x1A" + "tail"}) {
    WriteFile("S.LOG", before);
    files.OpenForAppend(kLogChannel, "S.LOG");
    // Two writes show that the second follows the first instead of starting again at the old end.
    files.Write(kLogChannel, "NEW");
    files.Write(kLogChannel, "ER");
    files.Close(kLogChannel);
    EXPECT_EQ(ReadFile("S.LOG"), before + "NEWER") << before.size();
  }
  // An append open creates a missing file too, but unlike a new file opened for writing, this one
  // stays when it is closed with nothing written.
  files.OpenForAppend(kLogChannel, "FRESH.LOG");
  files.Close(kLogChannel);
  EXPECT_TRUE(Exists("FRESH.LOG"));
  EXPECT_TRUE(sink.codes.empty());
}

TEST_F(PosixFilesTest, EveryWriteToAFullDeviceRaisesDiskFull) {
  // This Linux device refuses every write for lack of space; systems without it skip the test.
  if (!Exists("/dev/full")) GTEST_SKIP();
  files.OpenForWriting(kTargetChannel, "/dev/full");
  files.Write(kTargetChannel, "abc");
  files.Write(kTargetChannel, "def");
  // One code per write, with no close in between: the failure is raised by Write itself, and the
  // first one does not silence the second.
  EXPECT_EQ(sink.codes, (std::vector<int>{kDiskFull, kDiskFull}));
}

// The name is split at its last dot, so a.tar.gz has the extension gz and "a.*" fails against the
// name part a.tar. A pattern without a dot asks for an empty extension: "*" takes README but not
// TEST.BIN. Letter case is ignored.
TEST(DosPattern, MatchesNamePartAndExtensionSeparately) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"TEST.BIN", "*.*", true},    {"README", "*.*", true},      {".", "*.*", true},
      {"..", "*.*", true},          {"README", "*", true},        {"TEST.BIN", "*", false},
      {"TEST.BIN", "*.BIN", true},  {"test.bin", "*.BIN", true},  {"TEST.BINX", "*.BIN", false},
      {"TEST.BIN", "T??T.*", true}, {"TET.BIN", "T??T.*", false}, {"TES.BIN", "TES?.BIN", true},
      {"a.tar.gz", "*.gz", true},   {"a.tar.gz", "a.*", false},   {"a.tar.gz", "a.tar.*", true},
      {"MEM.", "MEM", true},        {"DATA", "*.", true},         {"mem_log.txt", "*log.*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// The split is at the last slash. No directory becomes ".", no pattern becomes "*.*", and the root
// keeps its slash. "A:" is no directory: it stays in the pattern, completed to "A:*.*".
TEST(DosPattern, SpecsAreSplitIntoDirectoryAndPattern) {
  struct Case {
    const char* typed;
    const char* directory;
    const char* pattern;
  };
  const Case cases[] = {
      {"", ".", "*.*"},
      {"*.BIN", ".", "*.BIN"},
      {"data/", "data", "*.*"},
      {"/", "/", "*.*"},
      {"/tmp/*.c", "/tmp", "*.c"},
      {"A:", ".", "A:*.*"},
      {"sub/x?.*", "sub", "x?.*"},
  };
  for (const Case& c : cases) {
    const FileSearch s = SplitFilePattern(c.typed);
    EXPECT_EQ(s.directory, c.directory) << c.typed;
    EXPECT_EQ(s.pattern, c.pattern) << c.typed;
  }
}

TEST_F(PosixFilesTest, SearchListsMatchesWithTheDirectoryMarkAndLeavesHiddenOnesOut) {
  WriteFile("TEST.BIN", "1");
  WriteFile("NOTES", "1");
  WriteFile(".hidden", "1");
  std::filesystem::create_directory("DATA");
  // This file must appear only when DATA itself is searched, which shows that a search does not
  // descend.
  WriteFile("DATA/INNER.BIN", "1");

  auto names = [](std::vector<DirEntry> v) {
    std::vector<std::string> out;
    for (const DirEntry& e : v) out.push_back(e.name + (e.directory ? "/" : ""));
    // Sorted so that the test does not depend on the order of the search. "../" comes before "./"
    // because a dot (0x2E) sorts below a slash (0x2F).
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(files.Search("*.*")),
            (std::vector<std::string>{"../", "./", "DATA/", "NOTES", "TEST.BIN"}));
  EXPECT_EQ(names(files.Search("")), names(files.Search("*.*")));
  EXPECT_EQ(names(files.Search("*.bin")), (std::vector<std::string>{"TEST.BIN"}));
  EXPECT_EQ(names(files.Search("DATA/")), (std::vector<std::string>{"../", "./", "INNER.BIN"}));
  EXPECT_EQ(names(files.Search(dir.path().string() + "/T*.*")),
            (std::vector<std::string>{"TEST.BIN"}));
  // Checked before the failing searches below, so that their two codes are the only ones in the
  // sink.
  EXPECT_TRUE(sink.codes.empty());

  // Both failures give an empty list, and only the code tells them apart: no match in an existing
  // directory, or no such directory.
  EXPECT_TRUE(files.Search("*.XYZ").empty());
  EXPECT_TRUE(files.Search("NOWHERE/*.*").empty());
  EXPECT_EQ(sink.codes, (std::vector<int>{kFileNotFound, kPathNotFound}));
}

TEST_F(PosixFilesTest, FreeBytesOfTheSpecsDirectory) {
  std::filesystem::create_directory("DATA");
  // Only the directory part counts: DATA is empty, so the pattern matches nothing, yet no code is
  // raised.
  EXPECT_GT(files.FreeBytes("DATA/*.*"), 0);
  EXPECT_GT(files.FreeBytes(""), 0);
  EXPECT_EQ(files.FreeBytes("NOWHERE/*.*"), 0);
  EXPECT_EQ(sink.codes, std::vector<int>{kPathNotFound});
}

}  // namespace
}  // namespace tav
