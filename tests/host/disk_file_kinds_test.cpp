// Which files the disk channels take: the kinds refused before anything is written (and never
// waited for), a regular file another channel holds, and names found regardless of case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disk/disk_rig.h"
#include "host/posix_files.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using test::CodeSink;
using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr int kFileAlreadyOpen = 55;

class DiskFileKinds : public ::testing::Test {
 protected:
  DiskFileKinds() { files.SetFailureSink(&sink); }
  // Opens the name on the channel of each kind of open in turn; the codes raised.
  std::vector<int> EachOpen(const std::string& name) {
    std::vector<int> codes;
    for (auto [channel, open] : kOpens) {
      sink.codes.clear();
      (files.*open)(channel, name);
      codes.push_back(sink.codes.empty() ? 0 : sink.codes.front());
      if (sink.codes.empty()) files.Close(channel);
    }
    return codes;
  }
  // A name typed to read: the one code raised (0: none), the notes, and the first bytes read.
  struct ReadCase {
    std::string typed;
    int code;
    std::string bytes;
    std::vector<std::string> notes;
  };
  void ExpectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
      sink.codes.clear();
      sink.notes.clear();
      files.OpenForReading(kSourceChannel, c.typed);
      EXPECT_EQ(sink.codes, c.code ? std::vector<int>{c.code} : std::vector<int>{}) << c.typed;
      EXPECT_EQ(sink.notes, c.notes) << c.typed;
      EXPECT_EQ(files.IsOpen(kSourceChannel), c.code == 0) << c.typed;
      if (files.IsOpen(kSourceChannel)) {
        EXPECT_EQ(files.Read(kSourceChannel, 10), c.bytes) << c.typed;
      }
      files.Close(kSourceChannel);
    }
  }
  static constexpr std::pair<int, bool (Files::*)(int, const std::string&)> kOpens[] = {
      {kTargetChannel, &Files::OpenForWriting},
      {kSourceChannel, &Files::OpenForReading},
      {kLogChannel, &Files::OpenForAppend},
  };
  TempDir dir;
  CodeSink sink;
  PosixFiles files;
};

// A FIFO with nobody at its other end, a socket, a directory and a terminal are refused with 75
// by every open, without waiting and without touching them; /dev/null and /dev/full are taken.
TEST_F(DiskFileKinds, OnlyRegularFilesAndCharacterDevicesOtherThanTerminalsAreTaken) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  fs::create_directory("dir");
  WriteFile("dir/inside", "x");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "sock");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_symlink("/dev/tty", "tty-link");
  fs::create_symlink("pipe", "pipe-link");

  const std::vector<int> refused = {kPathFileAccess, kPathFileAccess, kPathFileAccess};
  for (const char* name : {"pipe", "pipe-link", "sock", "dir", "tty-link", "/dev/tty"})
    EXPECT_EQ(EachOpen(name), refused) << name;
  ::close(sock);
  EXPECT_TRUE(fs::is_fifo("pipe"));
  EXPECT_TRUE(fs::is_socket("sock"));
  EXPECT_EQ(ReadFile("dir/inside"), "x");

  for (const char* name : {"/dev/null", "/dev/full"}) {
    if (Exists(name)) {
      EXPECT_EQ(EachOpen(name), (std::vector<int>{0, 0, 0})) << name;
    }
  }
  // A pseudo-terminal of the test's own, which sysfs does not list, is found out as well.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  EXPECT_EQ(EachOpen(::ptsname(master)), refused);
  ::close(master);
}

// The open log's file, under its name, through a hard link and a symbolic link, is refused for
// every other channel before anything on disk changes; closed, it can be opened again.
TEST_F(DiskFileKinds, ARegularFileOpenOnAnotherChannelIsRefused) {
  WriteFile("s.log", "kept");
  files.OpenForAppend(kLogChannel, "s.log");
  ASSERT_TRUE(sink.codes.empty());
  ASSERT_EQ(::link("s.log", "hard.log"), 0);
  fs::create_symlink("s.log", "soft.log");
  for (const char* name : {"s.log", "hard.log", "soft.log"}) {
    for (auto [channel, open] : {kOpens[0], kOpens[1]}) {
      sink.codes.clear();
      (files.*open)(channel, name);
      EXPECT_EQ(sink.codes, std::vector<int>{kFileAlreadyOpen}) << name << " " << channel;
      EXPECT_FALSE(files.IsOpen(channel));
    }
  }
  EXPECT_EQ(ReadFile("s.log"), "kept");

  files.Close(kLogChannel);
  sink.codes.clear();
  files.OpenForWriting(kTargetChannel, "hard.log");
  files.EmptyForWriting(kTargetChannel);
  EXPECT_TRUE(sink.codes.empty());
  EXPECT_EQ(ReadFile("s.log"), "");
}

// A name to read that does not exist stands for the one file whose name differs only in case;
// with several none is taken, and the note names them; with none it is missing as ever.
TEST_F(DiskFileKinds, ReadingFindsTheOneNameThatDiffersOnlyInCase) {
  fs::create_directory("sub");
  WriteFile("sub/Mem.Bin", "one");
  WriteFile("two.bin", "a");
  WriteFile("TWO.BIN", "b");

  ExpectReads({
      {"sub/MEM.BIN", 0, "one", {}},
      {"sub/mem.bin", 0, "one", {}},
      {"two.bin", 0, "a", {}},  // the exact name is never second-guessed
      {"Two.Bin", kFileNotFound, "", {"Names differing only in case: TWO.BIN two.bin"}},
      {"three.bin", kFileNotFound, "", {}},
      {"SUB/MEM.BIN", kPathNotFound, "", {}},  // only the last part of a path is matched so
  });
  // Writing and appending take the name as typed.
  files.OpenForWriting(kTargetChannel, "sub/MEM.BIN");
  files.EmptyForWriting(kTargetChannel);
  files.CloseAll();
  EXPECT_EQ(ReadFile("sub/Mem.Bin"), "one");
  EXPECT_TRUE(Exists("sub/MEM.BIN"));
}

// A name the directory listing shows cut ("firmwar~.bin") stands, when read, for the one file it
// cut, regardless of case; with several the note names them; an uncut "~" name is taken as it
// is, and writing never guesses.
TEST_F(DiskFileKinds, ReadingFindsTheOneFileTheListingShowsCutToTheName) {
  fs::create_directory("sub");
  WriteFile("firmware-update.bin", "fw");
  WriteFile("sub/averylongname.text", "long");
  WriteFile("notes.markdown", "n1");
  WriteFile("notes-old.markdown", "n2");
  WriteFile("abc~.txt", "tilde");  // short enough never to be cut: found as itself only
  WriteFile("abcdefgh.txt", "whole");

  ExpectReads({
      {"firmwar~.bin", 0, "fw", {}},
      {"FIRMWAR~.BIN", 0, "fw", {}},
      {"sub/averylo~.te~", 0, "long", {}},
      {"notes~.ma~", kFileNotFound, "", {}},  // "notes" is not cut; the extension is
      {"notes.ma~", 0, "n1", {}},
      {"notes-o~.ma~", 0, "n2", {}},
      {"abc~.txt", 0, "tilde", {}},
      {"abcdefg~.txt", kFileNotFound, "", {}},  // eight characters are shown whole
      {"firmwar~.bi~", kFileNotFound, "", {}},
  });

  // Two files cut to one name: neither is taken, and the note names both.
  WriteFile("firmware-backup.bin", "old");
  sink.codes.clear();
  files.OpenForReading(kSourceChannel, "Firmwar~.bin");
  EXPECT_EQ(sink.codes, std::vector<int>{kFileNotFound});
  EXPECT_EQ(sink.notes,
            std::vector<std::string>{
                "Names listed as Firmwar~.bin: firmware-backup.bin firmware-update.bin"});
  EXPECT_FALSE(files.IsOpen(kSourceChannel));

  files.OpenForWriting(kTargetChannel, "firmwar~.bin");
  files.Write(kTargetChannel, "w");
  files.CloseAll();
  EXPECT_EQ(ReadFile("firmware-update.bin"), "fw");
  EXPECT_EQ(ReadFile("firmwar~.bin"), "w");
}

}  // namespace
}  // namespace tav
