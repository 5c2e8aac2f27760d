// The shared libraries a session carries: a session on a local port never maps libgensio, which
// only the network line loads.
#include <gtest/gtest.h>

#include <string>

#include "e2e/session_rig.h"
#include "e2e/vterm_harness.h"

namespace tav::e2e {
namespace {

TEST(LibrariesE2E, LocalSessionNeverMapsGensio) {
  SessionRig rig({"--no-pacing"});
  ASSERT_TRUE(OpenSession(rig.t)) << rig.t.ScreenText();
  rig.Dump("0", "32");  // a command's round trip too, not only the start-up
  ASSERT_TRUE(rig.t.WaitUntil([&] { return RowStartingWith(rig.t, "0010: ") > 0; }))
      << rig.t.ScreenText();
  const std::string maps = FileBytes("/proc/" + std::to_string(rig.t.Pid()) + "/maps");
  ASSERT_NE(maps.find("libtinfo"), std::string::npos) << maps;  // the program's own maps
  EXPECT_EQ(maps.find("libgensio"), std::string::npos) << maps;
}

}  // namespace
}  // namespace tav::e2e
