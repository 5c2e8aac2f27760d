// The public procedure table and the system variables: names, commands, decoding.
#include "board/monitor_tables.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "board/exchange.h"

namespace tav::board {

// The order is the table's own: a name's index is its entry's index in PubProTable, so "DumpIt"
// and "WhoWho" must stay at 4 and 5, where kDumpIt and kWhoWho look.
const std::array<const char*, 30> pubProNames = {
    "PubPro", "UseEnd", "TAVVer", "CrLfP ", "DumpIt", "WhoWho", "AscBin", "BinAsc",
    "BinDec", "ChkAF ", "ChkNbr", "CrLfS ", "DecBin", "Div16 ", "DmpAsc", "GetAsc",
    "IQDrop", "IQDump", "IQPop ", "IQPush", "IQTest", "LinDmp", "MulTen", "RTSgo ",
    "RTStop", "SetPar", "SetVar", "SDelay", "LDelay", "Versi0",
};

// The names are the monitor's own: "CEcntr" and the spares occur twice.
const std::array<const char*, 57> sysNames = {
    "",       "MCFAdr", "IMode1", "NMIVec", "ILoopV", "CTaddr", "CTbyte", "CTpntr", "CTcntr",
    "CEaddr", "CEbyte", "CEpntr", "CEcntr", "CDaddr", "CDbyte", "CDpntr", "CEcntr", "CUaddr",
    "CUbyte", "CUpntr", "CUcntr", "CHaddr", "CHbyte", "CHpntr", "CHcntr", "CMaddr", "CMbyte",
    "CMpntr", "CMcntr", "CAaddr", "CAbyte", "CApntr", "CAcntr", "Param1", "Param2", "Param3",
    "Param4", "HexChr", "IQRSP ", "IMode0", "spare1", "spare2", "spare3", "Prompt", "CurCmd",
    "OldCmd", "Param0", "MonMod", "CmdNbr", "IQRSDC", "spare1", "spare2", "spare3", "spare4",
    "spare5", "spare6", "spare7",
};

// Two exchanges in a fixed order, since the second command's address is the first one's reply. A
// failure part way keeps what was already decoded, and `entriesRead` is never lowered.
bool FetchPubPro(Link& link, PubProTable& table, size_t& entriesRead, Failure* why) {
  constexpr const char* kVector = "U100,2.";
  const auto vector =
      Query(link, kVector, LineEnd::kCR, 0.2, ReplyShape{2}, kPubProVectorFailure, why);
  if (!vector) return false;
  // Only the word itself gives the list's address: no command is built from anything else.
  if (vector->size() != 2) {
    return Fail(why, vector->size() < 2 ? Fault::kShortAnswer : Fault::kLongAnswer,
                kPubProVectorFailure, kVector, vector->size(), 2);
  }
  table[0] = DecodeWord(*vector);
  entriesRead = std::max<size_t>(entriesRead, 1);
  const std::string listCommand = "U" + DecimalDigits(table[0]) + ",52.";
  const auto list = Query(link, listCommand, LineEnd::kCR, 0.2, ReplyShape{kPubProListLength},
                          kPubProListFailure, why);
  if (!list) return false;
  // Decoded before the length is checked, so a short list still fills what it covers: 10 bytes set
  // entries 1-5 and raise the count to at least 6, enough for RunVersionRoutine although this call
  // returns false.
  entriesRead = std::max(entriesRead, 1 + DecodePubProList(*list, table));
  if (list->size() < kPubProListLength)
    return Fail(why, Fault::kShortAnswer, kPubProListFailure, listCommand, list->size(),
                kPubProListLength);
  return true;
}

size_t DecodePubProList(std::string_view reply, PubProTable& table) {
  // Half the length, rounded half to even (the default rounding of nearbyint).
  const auto fields = static_cast<size_t>(std::nearbyint(static_cast<double>(reply.size()) / 2));
  // The cap keeps an overlong reply inside the table; an empty reply gives 0 and sets nothing.
  const size_t n = std::min<size_t>(fields, table.size() - 1);
  for (size_t i = 1; i <= n; ++i) {
    const size_t at = 2 * (i - 1);
    // Seven bytes round from 3.5 to 4 fields, the fourth made of the single byte at offset 6; five
    // bytes round from 2.5 to 2, and the fifth byte is dropped.
    table[i] = DecodeWord(reply.substr(at, std::min<size_t>(2, reply.size() - at)));
  }
  return n;
}

bool FetchSysVars(Link& link, SysVarTable& vars, SysBytTable& bytes, Failure* why) {
  constexpr const char* kCommand = "U65280,98.";
  const auto reply = Query(link, kCommand, LineEnd::kNone, 0.5, ReplyShape{kSystemBlockLength},
                           kSysVarsFailure, why);
  if (!reply) return false;
  if (!DecodeSysVars(*reply, vars, bytes))
    return Fail(why, Fault::kShortAnswer, kSysVarsFailure, kCommand, reply->size(),
                kSystemBlockLength);
  return true;
}

bool DecodeSysVars(std::string_view reply, SysVarTable& vars, SysBytTable& bytes) {
  // A block cut short cannot fill the tables: it counts as not received, the tables stay.
  if (reply.size() < kSystemBlockLength) return false;
  // Entry 0 is the fixed address, not part of the reply, so word i sits at offset 2 * (i - 1):
  // CHaddr, index 21, is at 40, which is board address 65320.
  vars[0] = kSystemBlock;
  for (size_t i = 1; i <= kSysWords; ++i) vars[i] = DecodeWord(reply.substr(2 * (i - 1), 2));
  // The bytes follow the 84 bytes of words: j = 1 ("Prompt") reads offset 84, board address 65364,
  // and j = 14 reads offset 97, the last. Index 0 is left untouched.
  for (size_t j = 1; j <= kSysBytes; ++j)
    bytes[j] = static_cast<uint8_t>(reply[2 * kSysWords + j - 1]);
  return true;
}

}  // namespace tav::board
