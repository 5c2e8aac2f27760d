// Fuzz target: the start-up fetch of the public procedure table from any two board replies, and
// the Ctrl-A screen that shows what it read.
#include <cstddef>
#include <cstdint>

#include "fuzz_rig.h"
#include "monitor/commands.h"
#include "monitor/tables.h"
#include "session/monitor_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tav::fuzz::ReplyRig r(in);
  tav::Session& s = r.rig.s;
  tav::FetchPubPro(s);
  tav::fuzz::CheckCursor(s.screen);
  // The list command names the address the vector gave.
  const std::string& sent = r.rig.port.sent;
  if (sent.size() > 8) {
    tav::fuzz::Check(sent == "U100,2.\rU" + tav::board::DecimalDigits(s.board.PubPro[0]) + ",52.\r",
                     "the list is asked for at the vector's address");
  }
  tav::AddressesCommand(s);
  tav::fuzz::CheckCursor(s.screen);
  tav::fuzz::Check(r.rig.recorded.codes.empty(), "no failure raised");
  return 0;
}
