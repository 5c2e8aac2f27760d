// A server's words to a plain connection.
#include "line/server_words.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tav {

std::string ServerWordsOf(const std::string& bytes) {
  constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // An IAC that is the very last byte fails this test and is dropped below, since 255 lies
    // outside the printable range.
    if (b == kIac && i + 1 < bytes.size()) {
      const auto command = static_cast<unsigned char>(bytes[++i]);
      if (command >= kWill && command <= kDont) {
        // These commands take three bytes, so IAC WILL 1 is skipped whole; if the option is cut
        // off, the index passes the end and the loop stops.
        ++i;  // the option
      } else if (command == kSb) {
        // Stops on the IAC of the closing IAC SE, and the step after it moves onto SE; an
        // unterminated block swallows the rest of the input.
        while (i + 1 < bytes.size() && !(static_cast<unsigned char>(bytes[i]) == kIac &&
                                         static_cast<unsigned char>(bytes[i + 1]) == kSe))
          ++i;
        ++i;
      }
      continue;
    }
    if (b == '\r' || b == '\n' || b == '\t') {
      // A blank is added only after a non-blank, so CR LF gives one blank and leading line ends
      // give none.
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else if (b >= 32 && b < 127) {
      text += static_cast<char>(b);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

std::string HearServerWords(const std::string& host, const std::string& port, int ms) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return {};
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  const bool connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
  ::freeaddrinfo(found);
  std::string heard;
  // The limit starts here, after the lookup and the connect, which take their own time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (connected && heard.size() < 4096) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    // On a timeout or a poll error, what was heard so far is still returned.
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    heard.append(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return ServerWordsOf(heard);
}

}  // namespace tav
