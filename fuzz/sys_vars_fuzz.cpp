// Fuzz target: Ctrl-S with any reply to the system-block request: the tables take a whole block
// or stay as they were, and the screen follows in every case.
#include <cstddef>
#include <cstdint>

#include "fuzz_rig.h"
#include "monitor/commands.h"
#include "monitor/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tav::fuzz::ReplyRig r(in);
  tav::Session& s = r.rig.s;
  // Two rounds: the second finds the tables the first left.
  for (int round = 0; round < 2; ++round) {
    const auto varsBefore = s.board.SysVar;
    const auto bytesBefore = s.board.SysByt;
    r.replies.clear();
    tav::SysVariablesCommand(s);
    tav::fuzz::CheckCursor(s.screen);
    const std::string reply = r.LastReply();
    if (reply.size() >= 98) {
      tav::fuzz::Check(s.board.SysVar[0] == 65280, "a whole block fills SysVar");
      tav::fuzz::Check(s.board.SysByt[14] == static_cast<uint8_t>(reply[97]),
                       "the last system byte is the block's 98th");
    } else {
      tav::fuzz::Check(s.board.SysVar == varsBefore && s.board.SysByt == bytesBefore,
                       "a block cut short leaves the tables");
    }
    tav::fuzz::Check(s.board.SysByt[0] == 0, "SysByt index 0 stays unused");
  }
  tav::fuzz::Check(r.rig.recorded.codes.empty(), "no failure raised");
  return 0;
}
