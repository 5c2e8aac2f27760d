// The session's keyboard: kept keys come back first, in the order they were read.
#include "session/key_queue.h"

#include <gtest/gtest.h>

#include "fakes/fakes.h"

namespace tav {
namespace {

std::string ReadAll(Keyboard& k) {
  std::string out;
  while (k.KeyWaiting()) out += k.ReadKey();
  return out;
}

TEST(KeyQueue, KeptKeysStayOutOfSightUntilReleasedThenComeFirst) {
  test::FakeKeyboard keyboard;
  KeyQueue keys(keyboard);
  keyboard.Type("abc");
  keys.Keep(keys.ReadKey());
  keys.Keep(keys.ReadKey());
  EXPECT_EQ(keys.KeptCount(), 2u);
  EXPECT_EQ(keys.ReadKey(), "c");
  EXPECT_FALSE(keys.KeyWaiting());
  keyboard.Type("d");
  keys.ReleaseKept();
  EXPECT_EQ(ReadAll(keys), "abd");
}

// A release whose keys were not all read yet: keys kept from them in a later transfer still come
// before the rest.
TEST(KeyQueue, AKeptKeyFromAnEarlierReleaseKeepsItsPlace) {
  test::FakeKeyboard keyboard;
  KeyQueue keys(keyboard);
  keys.Keep("a");
  keys.Keep("b");
  keys.ReleaseKept();
  keys.Keep(keys.ReadKey());  // "a", read again and kept again
  keyboard.Type("c");
  keys.ReleaseKept();
  EXPECT_EQ(ReadAll(keys), "abc");
}

TEST(KeyQueue, AWaitEndsAtOnceWhileReleasedKeysWait) {
  test::FakeKeyboard keyboard;  // empty: its own wait would end the script
  KeyQueue keys(keyboard);
  keys.Keep("a");
  keys.ReleaseKept();
  EXPECT_NO_THROW(keys.WaitForKeyOr(-1, -1));
  EXPECT_EQ(keys.ReadKey(), "a");
  EXPECT_THROW(keys.WaitForKeyOr(-1, -1), test::ScriptEnd);
}

// A bar or a prompt waiting for its key gives the line back to the reception thread first, so
// that what the board sends meanwhile goes into the receive buffer; a key already there waits
// for nothing and leaves the line where it is.
TEST(KeyQueue, AWaitForAKeyGivesTheLineBackFirst) {
  struct Line : test::FakePort {
    int WakeFd() const override { return 0; }
    void StopIdleWatching() override { ++givenBack; }
    int givenBack = 0;
  } line;
  test::FakeKeyboard keyboard;
  KeyQueue keys(keyboard);
  keys.WatchLine(&line, &line);
  keyboard.Type("a");
  EXPECT_EQ(keys.ReadKey(), "a");
  EXPECT_EQ(line.givenBack, 0);
  keyboard.onIdle = [&] {
    EXPECT_EQ(line.givenBack, 1) << "waiting with the line still the loop's";
    keyboard.Type("b");
  };
  EXPECT_EQ(keys.ReadKey(), "b");
  keyboard.Type("c");
  keys.WaitForKeyOr(line.WakeFd(), 10);
  EXPECT_EQ(line.givenBack, 2);
}

}  // namespace
}  // namespace tav
