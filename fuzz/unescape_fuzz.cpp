// Fuzz target: the C escapes of --send and --until on any text: an error says what is wrong, text
// without a backslash stays as it is, and any bytes written back as escapes come back whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_rig.h"
#include "script/script_options.h"

namespace {

// Every byte as \xHH or \NNN (by its value's parity), the two forms a user writes for any byte.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, (b & 1) ? "\\x%02X" : "\\%03o", b);
    out += buf;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes, error;
  const bool ok = tav::Unescape(text, bytes, error);
  tav::fuzz::Check(ok || !error.empty(), "a refused text says why");
  if (text.find('\\') == std::string::npos) {
    tav::fuzz::Check(ok && bytes == text, "text without a backslash stays as it is");
  }
  if (!ok) return 0;
  tav::fuzz::Check(bytes.size() <= text.size(), "an escape is never shorter than its byte");
  std::string again, why;
  tav::fuzz::Check(tav::Unescape(Escaped(bytes), again, why) && again == bytes,
                   "bytes written as escapes come back whole");
  return 0;
}
