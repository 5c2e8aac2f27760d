// tavsim as a program: its link name opened as a raw tty, the monitor's commands and replies
// byte for byte, the board memory's fixed contents, and the fault options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "line/posix_serial_port.h"
#include "ports/failure.h"
#include "ports/failure_codes.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Word(int value) {
  return Bytes({value & 0xFF, value >> 8});
}

// A running tavsim with --no-pacing and --link in a fresh directory, and the link opened raw.
class Sim {
 public:
  // With `sameLink`, serves under the link name of an earlier simulator (a restart).
  explicit Sim(std::vector<std::string> extra = {}, std::string sameLink = "") {
    if (sameLink.empty()) {
      dir_ = fs::temp_directory_path() /
             ("tavsim-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
      fs::create_directories(dir_);
      link = (dir_ / "com1").string();
    } else {
      link = sameLink;
    }
    std::vector<std::string> args = {TAVSIM_BIN, "--no-pacing", "--link", link};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') slavePath.push_back(c);
    ::close(out[0]);
  }
  ~Sim() {
    Close();
    Stop();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void Open() {
    fd_ = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0) << link;
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `n` bytes are in, or 3 seconds have passed.
  std::string Read(size_t n) { return ReadFor(n, 3000); }
  // Whatever arrives within `ms` milliseconds (for replies that must not come).
  std::string Quiet(int ms) { return ReadFor(SIZE_MAX, ms); }
  std::string Ask(const std::string& command, size_t n) {
    Send(command);
    return Read(n);
  }

  std::string link;
  std::string slavePath;

 private:
  std::string ReadFor(size_t n, int ms) {
    std::string got;
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p = {fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - got.size()));
      if (r > 0) got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }

  static inline int counter_ = 0;
  fs::path dir_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

const std::string kBanner = "TAV-BIOS 2.0 ready\r\n";

std::string SineThenRamp() {
  std::string s;
  for (int k = 0; k < 256; ++k) {
    s.push_back(static_cast<char>(std::lround(128.0 + 127.0 * std::sin(2.0 * M_PI * k / 256.0))));
  }
  for (int k = 0; k < 256; ++k) s.push_back(static_cast<char>(k));
  return s;
}

TEST(Tavsim, PrintsTheSlaveAndLinksToIt) {
  Sim sim;
  ASSERT_FALSE(sim.slavePath.empty());
  EXPECT_EQ(fs::read_symlink(sim.link).string(), sim.slavePath);
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(sim.link)));
}

TEST(Tavsim, AnswersTheProbe) {
  Sim sim;
  sim.Open();
  EXPECT_EQ(sim.Ask("H", kBanner.size()), kBanner);
}

TEST(Tavsim, PublicProcedureFetchIgnoresTheCarriageReturns) {
  Sim sim;
  sim.Open();
  // The CR after each "U" is not echoed: the "H" reply follows the memory bytes directly.
  EXPECT_EQ(sim.Ask("U100,2.\rH", 2 + kBanner.size()), Bytes({0x00, 0x20}) + kBanner);
  std::string list;
  for (int i = 0; i < 29; ++i) list += Word(0x2100 + 0x40 * i);
  EXPECT_EQ(sim.Ask("U8192,52.\rH", 52 + kBanner.size()), list.substr(0, 52) + kBanner);
  EXPECT_EQ(sim.Ask("U8192,58.", 58), list);
}

TEST(Tavsim, MemoryHoldsTheBlockViewPatterns) {
  Sim sim;
  sim.Open();
  EXPECT_EQ(sim.Ask("U4096,512.", 512), SineThenRamp());
  EXPECT_EQ(sim.Ask("U2048,45.", 45), "The quick brown fox jumps over the lazy dog. ");
  // Addresses wrap at 65536: the last byte of memory, then the first (JP 2100h).
  EXPECT_EQ(sim.Ask("U65535,4.", 4), Bytes({0x00, 0xC3, 0x00, 0x21}));
}

TEST(Tavsim, SystemBlockHoldsItsVariablesAndBytes) {
  Sim sim;
  sim.Open();
  std::string block = sim.Ask("U65280,98.", 98);
  ASSERT_EQ(block.size(), 98u);
  EXPECT_EQ(block.substr(0, 8), Word(10240) + Word(1) + Word(102) + Word(10304));
  EXPECT_EQ(block.substr(40, 8), Word(0xFF54) + Word(1) + Word(0xFF54) + Word(0));
  EXPECT_EQ(block[84], '>');
  EXPECT_EQ(block.substr(85, 2), "HU");
}

TEST(Tavsim, DownloadThenUploadRoundTrip) {
  Sim sim;
  sim.Open();
  // Both terminators of the count; the data bytes may hold command letters and any value.
  sim.Send(std::string("D30000,6.HU\r", 12) + Bytes({0x00, 0xFF, 0x7F}));
  EXPECT_EQ(sim.Ask("U30000,6.", 6), std::string("HU\r", 3) + Bytes({0x00, 0xFF, 0x7F}));
  const std::string vars = Bytes({0x54, 0xFF, 0x01, 0x00, 0x54, 0xFF, 0x00, 0x00});
  sim.Send("D65320,8," + vars);
  EXPECT_EQ(sim.Ask("U65320,8.", 8), vars);
  EXPECT_EQ(sim.Quiet(100), "");
}

TEST(Tavsim, RunsPublicProceduresAndDumpsTheRangeOfM) {
  Sim sim;
  sim.Open();
  const std::string who = "TAV-BIOS V2.0 (tavsim)\r\n";
  EXPECT_EQ(sim.Ask("E8704.", who.size()), who);
  // The monitor version command: WhoWho, then "H." as sent by the terminal.
  EXPECT_EQ(sim.Ask("E8704.H.", who.size() + kBanner.size()), who + kBanner);
  const std::string dump =
      "1000: 80 83 86 89 8C 90 93 96 99 9C 9F A2 A5 A8 AB AE  ................\r\n"
      "1010: B1 B3 B6 B9 BC BF C1 C4 C7 C9 CC CE D1 D3 D5 D8  ................\r\n"
      "0800: 54 68 65                                         The\r\n";
  sim.Send("M4,4096,32,0,0.E8640.M4,2048,3,0,0.");
  EXPECT_EQ(sim.Ask("E8640.", dump.size()), dump);
  const std::string done = "routine at 8448 done\r\n", none = "no routine at 1234\r\n";
  EXPECT_EQ(sim.Ask("E8448.E1234.", done.size() + none.size()), done + none);
}

TEST(Tavsim, ExtendedCommandsReplyText) {
  Sim sim;
  sim.Open();
  const std::string ver = "TAV-BIOS Ext-A V2.03 (tavsim)\r\n";
  EXPECT_EQ(sim.Ask("AVer.", ver.size()), ver);
  sim.Send("AList,N.");
  std::string list = sim.Read(1000);
  EXPECT_GT(list.size(), 200u);
  EXPECT_EQ(list.substr(0, 10), "Ver, List,");
  EXPECT_NE(list.find("\r\n"), std::string::npos);
  EXPECT_EQ(list.substr(list.size() - 8), "Boot, \r\n");
}

TEST(Tavsim, EchoesWhatIsNoCommand) {
  Sim sim({"--echo"});
  sim.Open();
  EXPECT_EQ(sim.Ask("abc\r", 5), "abc\r\n");
  // "U" then a letter is no command: both come back, and "H" is still read afresh.
  EXPECT_EQ(sim.Ask("UxU-5H", 5 + kBanner.size()), "UxU-5" + kBanner);
}

// Without --echo typed text is not sent back, as on the board; commands are answered as ever,
// and with --record every byte received is in the file, in order.
TEST(Tavsim, NoEchoWithoutTheOptionAndTheRecordHoldsWhatCame) {
  const std::string record = std::filesystem::temp_directory_path() /
                             ("tavsim-record-" + std::to_string(::getpid()) + ".bin");
  {
    Sim sim({"--record", record});
    sim.Open();
    EXPECT_EQ(sim.Ask("abc\rUxH", kBanner.size()), kBanner);
    EXPECT_EQ(sim.Quiet(300), "");
    sim.Send(std::string("\x00\xff\x1b", 3));
    EXPECT_EQ(sim.Quiet(300), "");
  }
  std::ifstream in(record, std::ios::binary);
  const std::string recorded((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(recorded, std::string("abc\rUxH\x00\xff\x1b", 10));
  std::filesystem::remove(record);
}

TEST(Tavsim, SilentNeverAnswers) {
  Sim sim({"--silent"});
  sim.Open();
  sim.Send("HU100,2.abc");
  EXPECT_EQ(sim.Quiet(300), "");
}

TEST(Tavsim, ShortCutsEveryReply) {
  Sim sim({"--echo", "--short", "5"});
  sim.Open();
  EXPECT_EQ(sim.Ask("U4096,512.Hxy", 12), SineThenRamp().substr(0, 5) + "TAV-B" + "xy");
}

TEST(Tavsim, BannerOnEveryOpeningAndAFreshStartAfterReopen) {
  Sim sim({"--banner", "BOOT\\r\\n"});
  sim.Open();
  EXPECT_EQ(sim.Read(6), "BOOT\r\n");
  sim.Send("U100,");  // a command left half-way when the port closes
  sim.Close();
  // A program that restarts takes a moment; tavsim sees the closing as soon as it happens.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sim.Open();
  EXPECT_EQ(sim.Read(6), "BOOT\r\n");
  EXPECT_EQ(sim.Ask("H", kBanner.size()), kBanner);
}

TEST(Tavsim, RandomBytesHoldEveryValue) {
  Sim sim({"--random-bytes", "300"});
  sim.Open();
  std::string bytes = sim.Read(300);
  ASSERT_EQ(bytes.size(), 300u);
  std::vector<bool> seen(256);
  for (char c : bytes) seen[static_cast<unsigned char>(c)] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

class Failures : public tav::FailureSink {
 public:
  void HandleFailure(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

// Reads from the port until `n` bytes are in or the time is up.
std::string PortRead(tav::PosixSerialPort& port, size_t n, int ms = 3000) {
  std::string got;
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < n && Clock::now() < deadline) {
    pollfd p = {port.WakeFd(), POLLIN, 0};
    ::poll(&p, 1, 20);
    got += port.Take(port.Waiting());
  }
  return got;
}

// The terminal's port outlives a simulator restart: one device error, then the session goes on
// under the same link name.
TEST(Tavsim, SerialPortFollowsASimulatorRestart) {
  auto first = std::make_unique<Sim>();
  const std::string link = first->link;
  Failures failures;
  tav::PosixSerialPort port;
  port.SetFailureSink(&failures);
  port.OpenDevice(link);
  ASSERT_TRUE(port.IsOpen());
  port.Write("H");
  EXPECT_EQ(PortRead(port, kBanner.size()), kBanner);

  EXPECT_EQ(first->Stop(), 0);
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (failures.codes.empty() && Clock::now() < deadline) {
    port.Waiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(failures.codes, std::vector<int>{tav::kDeviceIoError});

  Sim second({"--banner", "BOOT\\r\\n"}, link);
  EXPECT_EQ(PortRead(port, 6), "BOOT\r\n");
  port.Write("U100,2.\r");
  EXPECT_EQ(PortRead(port, 2), Bytes({0x00, 0x20}));
  EXPECT_EQ(failures.codes.size(), 1u);
  port.Close();
}

}  // namespace
