// Ctrl-F: the 18-column entries, four to a line, the free-space line and a search that finds
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "disk/commands.h"
#include "disk/disk_rig.h"
#include "disk/listing_entry.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

using test::DiskRig;

// Checks the listing from the single entry up to the whole command. ListingEntry is tested on its
// own first; the fixture then runs DirectoryCommand on real files in a temporary directory, with
// the filespec typed on the fake keyboard, and the tests read the result back from the screen rows
// and the failure sink. Entries are compared as sorted sets.
TEST(ListingEntry, NameAndExtensionInTheirColumnsAndTheDirectoryMark) {
  struct Case {
    DirEntry entry;
    const char* shown;
  };
  // A file has 8 columns for the name, 4 for the dot and extension, and 6 blanks. The split is at
  // the last dot, and a part that is too long is cut and ends in "~". A directory name is not
  // split: it fills 12 columns and "<DIR> " the other 6.
  const Case cases[] = {
      {{"TEST.BIN", false}, "TEST    .BIN      "},
      {{"DATA", true}, "DATA        <DIR> "},
      {{".", true}, ".           <DIR> "},
      {{"..", true}, "..          <DIR> "},
      {{"12345678.123", false}, "12345678.123      "},
      {{"mem.b", false}, "mem     .b        "},
      {{"README.", false}, "README            "},
      {{"averylongname.text", false}, "averylo~.te~      "},
      {{"a.tar.gz", false}, "a.tar   .gz       "},
      {{"projects.d", true}, "projects.d  <DIR> "},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingEntry(c.entry), c.shown) << c.entry.name;
}

// The four 18-column slices of a listing row, sorted (the file system gives them in its own
// order).
std::vector<std::string> Entries(const Session& s, int row, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(s.screen.RowText(row).substr(i * 18, 18));
  std::sort(out.begin(), out.end());
  return out;
}

// The rig member is built before the constructor body runs and has already moved into its
// temporary directory, so the relative paths land there and go away with it.
class DirectoryListing : public ::testing::Test {
 protected:
  DirectoryListing() {
    std::filesystem::create_directory("disk");
    std::filesystem::create_directory("disk/DATA");
    test::WriteFile("disk/TEST.BIN", "1");
    // No expected listing below contains this name, so a listing that showed it would fail.
    test::WriteFile("disk/.hidden", "1");
  }
  DiskRig d;
};

TEST_F(DirectoryListing, EntriesStandFourToALineThenTheFreeBytes) {
  d.rig.keyboard.Type("disk/\r");
  d.s().keyText = "\x06";
  const bool toBoard = DirectoryCommand(d.s());

  const TextScreen& screen = d.s().screen;
  EXPECT_EQ(screen.RowText(3).substr(0, 16), "Filespec: disk/ ");
  EXPECT_EQ(screen.RowAttributes(3).substr(0, 10), "1-15:3/0 1");
  EXPECT_EQ(screen.RowText(4), std::string(80, ' '));
  EXPECT_EQ(Entries(d.s(), 5, 4),
            (std::vector<std::string>{".           <DIR> ", "..          <DIR> ",
                                      "DATA        <DIR> ", "TEST    .BIN      "}));
  // Four entries of 18 columns end at column 72, and the last 8 stay blank.
  EXPECT_EQ(screen.RowText(5).substr(72), std::string(8, ' '));
  EXPECT_EQ(screen.RowAttributes(5).substr(0, 9), "1-72:2/0 ");
  // The free space depends on the machine, so only the form of the line is checked.
  EXPECT_TRUE(std::regex_match(screen.RowText(6), std::regex(R"( \d+ Bytes free *)")))
      << screen.RowText(6);
  EXPECT_EQ(screen.Row(), 7);
  // The listing's colour 2 must not carry over into later terminal output.
  EXPECT_EQ(screen.Attribute(), 0x07);
  EXPECT_FALSE(toBoard);
  EXPECT_TRUE(d.rig.port.writes.empty());
  EXPECT_TRUE(d.sink.codes.empty());
}

TEST_F(DirectoryListing, AFifthEntryStartsTheNextLine) {
  test::WriteFile("disk/NOTES", "1");
  d.rig.keyboard.Type("disk/*.*\r");
  DirectoryCommand(d.s());
  const TextScreen& screen = d.s().screen;
  // Which entry falls on the second line depends on the file system, so the four of the first row
  // and the one below are sorted together before the comparison.
  std::vector<std::string> all = Entries(d.s(), 5, 4);
  all.push_back(screen.RowText(6).substr(0, 18));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{".           <DIR> ", "..          <DIR> ",
                                           "DATA        <DIR> ", "NOTES             ",
                                           "TEST    .BIN      "}));
  EXPECT_EQ(screen.RowText(6).substr(18), std::string(62, ' '));
  EXPECT_TRUE(std::regex_match(screen.RowText(7), std::regex(R"( \d+ Bytes free *)")));
}

TEST_F(DirectoryListing, AnEmptySpecListsTheCurrentDirectory) {
  // The rig's directory holds only "disk", so three entries are expected here.
  d.rig.keyboard.Type("\r");
  DirectoryCommand(d.s());
  EXPECT_EQ(
      Entries(d.s(), 5, 3),
      (std::vector<std::string>{".           <DIR> ", "..          <DIR> ", "disk        <DIR> "}));
  EXPECT_TRUE(d.sink.codes.empty());
}

TEST_F(DirectoryListing, NoMatchIsFileNotFoundAndAMissingDirectoryPathNotFound) {
  struct Case {
    const char* typed;
    int code;
  };
  for (const Case c : {Case{"disk/*.XYZ", kFileNotFound}, Case{"nowhere/", kPathNotFound}}) {
    // Both cases share one session, so the codes and the screen are cleared to keep the first
    // result out of the second.
    d.sink.codes.clear();
    d.s().screen.Clear();
    d.rig.keyboard.Type(std::string(c.typed) + "\r");
    DirectoryCommand(d.s());
    EXPECT_EQ(d.sink.codes, std::vector<int>{c.code}) << c.typed;
    // A failed search leaves both rows blank, with neither entries nor a free-space line.
    EXPECT_EQ(d.s().screen.RowText(4), std::string(80, ' '));
    EXPECT_EQ(d.s().screen.RowText(5), std::string(80, ' '));
    EXPECT_EQ(d.s().screen.Attribute(), 0x07);
  }
  EXPECT_EQ(d.s().lastFileError, kPathNotFound);  // kept until a disk dialog clears it
}

}  // namespace
}  // namespace tav
