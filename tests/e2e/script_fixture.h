// The fixture of the commands for scripts: a tavsim and a directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/script_rig.h"
#include "e2e/session_rig.h"

namespace tav::e2e {

inline const std::string kMemory = BoardMemoryAtStart();

// A tavsim and a directory of the test's own for the command's files.
struct ScriptE2E : testing::Test {
  explicit ScriptE2E(std::vector<std::string> options = {"--no-pacing"})
      : sim(std::move(options)), dir(SessionRig::MakeDir(sim.Dir() + "/work")) {}
  CommandResult Run(std::vector<std::string> args, int ms = 20000) {
    return RunScript(dir, std::move(args), ms);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // The file a receive of `count` bytes cut short kept: more than a little, less than all, and
  // the board's memory from the start.
  std::string KeptPrefix(const std::string& name, size_t count) const {
    const std::string kept = FileBytes(Path(name));
    EXPECT_GT(kept.size(), 100u);
    EXPECT_LT(kept.size(), count);
    EXPECT_EQ(kept, kMemory.substr(0, kept.size()));
    return kept;
  }

  Simulator sim;
  std::string dir;
};

}  // namespace tav::e2e
