// Reading the network forms of a device name into gensio stacks.
#include "line/network_form.h"

#include <algorithm>
#include <cctype>

namespace tav {
namespace {

constexpr const char* kForms =
    " (the forms are rfc2217://HOST:PORT, tcp://HOST:PORT, gensio:STACK)";

bool IsSchemeChar(char c) {
  // The cast matters because std::isalnum is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// HOST:PORT or [IPV6]:PORT.
bool ParseHostPort(const std::string& rest, const std::string& scheme, NetworkForm& form,
                   std::string& error) {
  std::string host, port;
  if (rest.starts_with("[")) {
    const size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "no ']' after the IPv6 address in " + scheme + rest;
      return false;
    }
    // For "[::1]:4001", close is 4, so the host is "::1" and the port starts at index 6.
    host = rest.substr(1, close - 1);
    if (close + 1 >= rest.size() || rest[close + 1] != ':') {
      error = "no ':PORT' after the host in " + scheme + rest;
      return false;
    }
    port = rest.substr(close + 2);
  } else {
    // Splitting at the last colon lets a bare "::1:4001" give host "::1" and port "4001", enough
    // for the error below to show the bracketed spelling.
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
      error = "no ':PORT' after the host in " + scheme + rest;
      return false;
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string::npos) {
      error = "an IPv6 address goes in brackets, as in " + scheme + "[" + host + "]:" + port;
      return false;
    }
  }
  if (host.empty()) {
    error = "no host in " + scheme + rest;
    return false;
  }
  // The host is pasted into a stack string where commas separate fields and parentheses enclose
  // options, so one holding these would change the stack's structure.
  const bool hostOk = std::none_of(host.begin(), host.end(), [](char c) {
    return c == ',' || c == '(' || c == ')' || std::isspace(static_cast<unsigned char>(c));
  });
  // An address in brackets holds no bracket of its own ("[[::1]:4001").
  const bool bracketOk = !rest.starts_with("[") || host.find('[') == std::string::npos;
  if (!hostOk || !bracketOk) {
    error = "'" + host + "' is not a host name or address";
    return false;
  }
  // At most five digits keeps std::stoi from overflowing, and requiring at least one keeps it from
  // throwing on an empty port; the range test below runs only once this holds.
  const bool digits =
      !port.empty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) {
    error = "'" + port + "' is not a port number (1-65535) in " + scheme + rest;
    return false;
  }
  form.host = host;
  // The round trip through a number drops leading zeros, so "00080" becomes "80".
  form.port = std::to_string(std::stoi(port));
  return true;
}

}  // namespace

std::string NetworkForm::Where() const {
  if (kind == Kind::kStack) return "gensio stack '" + stack + "'";
  return "host " + host + " port " + port;
}

std::string NetworkForm::HostPort() const {
  if (kind == Kind::kStack) return stack;
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

namespace {

// Schemes are matched without case, as in URLs.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWithStack(const std::string& device) {
  // substr stops at the end of a shorter name, which then simply fails to match.
  return Lower(device.substr(0, 7)) == "gensio:";
}

}  // namespace

bool IsNetworkDevice(const std::string& device) {
  if (StartsWithStack(device)) return true;
  const size_t sep = device.find("://");
  return sep != std::string::npos && sep > 0 &&
         std::all_of(device.begin(), device.begin() + static_cast<long>(sep), IsSchemeChar);
}

bool ParseNetworkForm(const std::string& device, NetworkForm& form, std::string& error) {
  // Clears what an earlier parse left. After a failure, kind may already be set, so the form
  // counts only when true is returned.
  form = NetworkForm{};
  if (StartsWithStack(device)) {
    form.kind = NetworkForm::Kind::kStack;
    form.stack = device.substr(7);
    if (form.stack.empty()) {
      error = "no stack after gensio:";
      return false;
    }
    return true;
  }
  const size_t sep = device.find("://");
  // The scheme keeps its "://" for the comparisons and messages; without a separator it is empty
  // and ends in the unknown-form error.
  const std::string scheme = sep == std::string::npos ? "" : device.substr(0, sep + 3);
  const std::string rest = sep == std::string::npos ? device : device.substr(sep + 3);
  if (Lower(scheme) == "rfc2217://") {
    form.kind = NetworkForm::Kind::kRfc2217;
  } else if (Lower(scheme) == "tcp://") {
    form.kind = NetworkForm::Kind::kTcp;
  } else {
    error = "unknown form '" + scheme + "'" + kForms;
    return false;
  }
  if (!ParseHostPort(rest, scheme, form, error)) return false;
  // gensio separates its fields with commas, so an IPv6 address goes in as it is.
  const std::string tcp = "tcp," + form.host + "," + form.port;
  form.stack = form.kind == NetworkForm::Kind::kRfc2217 ? "telnet(rfc2217)," + tcp : tcp;
  return true;
}

}  // namespace tav
