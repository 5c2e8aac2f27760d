// Fuzz target: the key decoder fed any byte stream in any pieces, with escape time-outs where the
// input says; every key it gives is one byte, or two bytes starting with 0, or a paste.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_rig.h"
#include "ports/keyboard.h"
#include "term/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tav::KeyDecoder decoder(in.ConsumeBool() ? tav::KeyDecoder::Encoding::kUtf8
                                           : tav::KeyDecoder::Encoding::kLatin1);
  while (in.remaining_bytes() > 0) {
    const uint8_t op = in.ConsumeIntegral<uint8_t>();
    if (op % 5 == 0) {
      decoder.TimeoutPassed();
      tav::fuzz::Check(!decoder.Pending(), "nothing waits after the escape delay");
    } else {
      decoder.Feed(in.ConsumeRandomLengthString(64));
    }
    while (decoder.HasKey()) {
      const std::string key = decoder.TakeKey();
      tav::fuzz::Check(
          key.size() == 1 || (key.size() == 2 && key[0] == '\0') || tav::IsPasteKey(key),
          "a key is one byte, or 0 and a scan code, or a paste");
    }
  }
  return 0;
}
