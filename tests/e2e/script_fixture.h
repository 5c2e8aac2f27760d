// The fixture of the commands for scripts: a tavsim and a directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e/board_image.h"
#include "e2e/script_rig.h"
#include "e2e/session_rig.h"

namespace tav::e2e {

inline const std::string kMemory = BoardMemoryAtStart();

// The "data" object of a result line, as its text.
inline std::string ResultData(const std::string& line) {
  const size_t at = line.find("\"data\": ");
  if (at == std::string::npos || line.size() < at + 10) return "";
  std::string data = line.substr(at + 8);
  while (!data.empty() && (data.back() == '\n' || data.back() == '}')) data.pop_back();
  return data + "}";
}

// Whether every line is one JSON result the shipped schema takes (docs/tavterm-result.schema.json,
// checked with python3-jsonschema); with `progress`, progress lines. `why` gets the checker's
// words.
inline bool ValidResults(const std::string& dir, const std::string& lines, std::string& why,
                         bool progress = false) {
  const std::string in = dir + "/results.jsonl", err = dir + "/results.why";
  WriteFileBytes(in, lines);
  const std::string command = std::string(TAV_PYTHON) +
                              " " TAV_SOURCE_DIR "/tests/json/check_results.py" +
                              (progress ? " --progress" : "") + " < " + in + " 2> " + err;
  const int status = std::system(command.c_str());
  why = FileBytes(err) + lines.substr(0, 300);
  return status == 0;
}

// A tavsim and a directory of the test's own for the command's files.
struct ScriptE2E : testing::Test {
  explicit ScriptE2E(std::vector<std::string> options = {"--no-pacing"})
      : sim(std::move(options)), dir(SessionRig::MakeDir(sim.Dir() + "/work")) {}
  CommandResult Run(std::vector<std::string> args, int ms = 20000) {
    return RunScript(dir, std::move(args), ms);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // The lines are results the schema takes.
  void ExpectValid(const std::string& lines, bool progress = false) {
    std::string why;
    EXPECT_TRUE(ValidResults(dir, lines, why, progress)) << why;
  }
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
