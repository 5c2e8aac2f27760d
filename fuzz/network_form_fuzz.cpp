// Fuzz target: HOST:PORT of rfc2217:// and tcp:// on any text: an error says what is wrong; a form
// it takes has a host gensio can be given and a port of 1-65535, and reads back the same from
// its own short form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_rig.h"
#include "line/network_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string scheme = (data[0] & 1) ? "rfc2217://" : "tcp://";
  const std::string device =
      scheme + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  tav::NetworkForm form;
  std::string error;
  if (!tav::ParseNetworkForm(device, form, error)) {
    tav::fuzz::Check(!error.empty(), "a refused form says why");
    return 0;
  }
  tav::fuzz::Check(!form.host.empty(), "a host");
  tav::fuzz::Check(form.host.find_first_of(",() \t\n\v\f\r") == std::string::npos,
                   "no gensio separator and no blank in the host");
  const bool digits = !form.port.empty() && form.port[0] != '0' && form.port.size() <= 5 &&
                      form.port.find_first_not_of("0123456789") == std::string::npos;
  tav::fuzz::Check(digits && std::stoi(form.port) <= 65535, "a port of 1-65535 in decimal");
  tav::fuzz::Check(form.stack.ends_with("tcp," + form.host + "," + form.port),
                   "the stack reaches that host and port");
  tav::NetworkForm again;
  tav::fuzz::Check(tav::ParseNetworkForm(scheme + form.HostPort(), again, error) &&
                       again.host == form.host && again.port == form.port,
                   "the short form reads back the same");
  return 0;
}
