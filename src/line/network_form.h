// The network forms of a device name: rfc2217://HOST:PORT, tcp://HOST:PORT and gensio:STACK, read
// into the gensio stack that reaches the board, with the reason when a form is wrong.
#pragma once

#include <string>

namespace tav {

struct NetworkForm {
  enum class Kind { kRfc2217, kTcp, kStack };
  Kind kind = Kind::kTcp;
  std::string host;   // without brackets; empty for a gensio stack
  std::string port;   // decimal; empty for a gensio stack
  std::string stack;  // what gensio is given
  // Where the line goes, for the user: "host H port P", or the stack.
  std::string Where() const;
  // The same, short: "host:port" ("[v6]:port"), or the stack.
  std::string HostPort() const;
};

// Whether `device` is meant as a network line: one of the forms, or anything else that starts
// with a scheme ("name://"), which is then reported as unknown rather than opened as a file.
bool IsNetworkDevice(const std::string& device);

// Reads `device`; false with `error` saying what is wrong.
bool ParseNetworkForm(const std::string& device, NetworkForm& form, std::string& error);

}  // namespace tav
