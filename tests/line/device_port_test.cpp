// The device port over the kinds of line: the name's form picks the kind, a kind of the test's own
// is one entry, the row-25 note follows whatever line is open, and the losses of earlier lines
// still count.
#include "line/device_port.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "ports/failure_codes.h"

namespace tav {
namespace {

// A line the test drives by hand, opened by any "hand:" name.
class HandLine : public Line {
 public:
  static inline HandLine* last = nullptr;  // the one made last

  HandLine() { last = this; }
  ~HandLine() override {
    Close();
    if (last == this) last = nullptr;
  }
  void OpenDevice(const std::string&) override {
    if (MakeEvents({&wakeFd_}) != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Restart(false);
    open_ = true;
  }
  void Write(std::string_view bytes) override { sent += bytes; }
  void Close() override {
    if (!open_) return;
    CloseEvents({&wakeFd_});
    open_ = false;
  }

  // Lost, with the line's own word for row 25 or none; and back.
  void Lose(const std::string& note) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++losses_;
    down_ = true;
    downNote_ = note;
    goneReported_ = false;
    Signal();
  }
  void Say(const std::string& note) {
    std::lock_guard<std::mutex> lock(mutex_);
    downNote_ = note;
    Signal();
  }
  void Back() {
    std::lock_guard<std::mutex> lock(mutex_);
    down_ = false;
    Signal();
  }
  void Receive(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.Put(bytes.data(), bytes.size());
    Signal();
  }

  std::string sent;

 private:
  void RoomMade() override {}
};

bool HandName(const std::string& device) {
  return device.starts_with("hand:");
}

constexpr LineKind kHandKinds[] = {{"hand", HandName, MakeLine<HandLine>}};

struct Rig {
  Rig() {
    port.SetFailureSink(&failures);
    port.SetNoteDisplay(&display);
  }
  DevicePort port{kHandKinds};
  test::RecordingFailures failures;
  test::FakeDisplay display;
};

TEST(LineKinds, TheNamesFormPicksTheKind) {
  const struct {
    const char* device;
    const char* kind;
  } cases[] = {
      {"rfc2217://board:2000", "network"},
      {"tcp://10.0.0.2:4001", "network"},
      {"gensio:tcp,board,2000", "network"},
      {"/dev/ttyUSB0", "termios"},
      {"ttyS1", "termios"},
      {"/tmp/rfc2217://x", "termios"},
  };
  for (const auto& c : cases) {
    const LineKind* kind = KindOf(LineKinds(), c.device);
    ASSERT_NE(kind, nullptr) << c.device;
    EXPECT_STREQ(kind->name, c.kind) << c.device;
  }
}

TEST(DevicePort, AKindOfItsOwnCarriesTheSessionsTraffic) {
  Rig rig;
  rig.port.OpenDevice("hand:1");
  ASSERT_TRUE(rig.port.IsOpen());
  ASSERT_NE(HandLine::last, nullptr);
  HandLine::last->Receive("board");
  EXPECT_EQ(rig.port.Waiting(), 5u);
  EXPECT_EQ(rig.port.Take(9), "board");
  rig.port.Write("key");
  EXPECT_EQ(HandLine::last->sent, "key");
  EXPECT_TRUE(rig.failures.codes.empty());
}

TEST(DevicePort, ANameNoKindTakesIsUnavailable) {
  Rig rig;
  rig.port.OpenDevice("/dev/ttyS0");
  EXPECT_FALSE(rig.port.IsOpen());
  EXPECT_EQ(rig.failures.codes, std::vector<int>{kDeviceUnavailable});
  EXPECT_EQ(rig.port.OpenFailure(), "tavterm: /dev/ttyS0: no kind of line takes this name");
}

TEST(DevicePort, TheNoteOnRow25FollowsTheLineWhateverItsKind) {
  Rig rig;
  rig.port.OpenDevice("hand:1");
  HandLine& line = *HandLine::last;
  line.Lose("");
  EXPECT_EQ(rig.port.Waiting(), 0u);
  EXPECT_EQ(rig.failures.codes, std::vector<int>{kDeviceIoError});  // the loss, once
  line.Say("line lost: no answer");  // the line's own word replaces the plain one
  rig.port.ServeLineNote();
  line.Back();
  rig.port.ServeLineNote();
  rig.port.Close();  // the note goes with the port
  const std::vector<std::string> notes = {"line lost, reconnecting; keys are not sent",
                                          "line lost: no answer", "reconnected", ""};
  EXPECT_EQ(rig.display.notes, notes);
  EXPECT_EQ(rig.failures.codes, std::vector<int>{kDeviceIoError});
}

TEST(DevicePort, TheLossesOfEarlierLinesStillCount) {
  Rig rig;
  rig.port.OpenDevice("hand:1");
  HandLine::last->Lose("");
  EXPECT_EQ(rig.port.LineLosses(), 1u);
  rig.port.OpenDevice("hand:2");  // a new line
  EXPECT_EQ(rig.port.LineLosses(), 1u);
  HandLine::last->Lose("");
  EXPECT_EQ(rig.port.LineLosses(), 2u);
}

}  // namespace
}  // namespace tav
