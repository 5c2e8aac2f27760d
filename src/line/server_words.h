// What a network server says to a plain connection before it closes it: the words ser2net gives
// a connection it turns away ("Device open failure: ...", "Port already in use"), which a
// telnet connection closed during its negotiation never lets through.
#pragma once

#include <string>

namespace tav {

// Connects to host:port over plain TCP and reads for up to `ms` milliseconds or until the
// server closes; gives the printable text it sent, telnet commands left out, on one line and
// at most 80 characters ("" when it said nothing or could not be reached).
std::string HearServerWords(const std::string& host, const std::string& port, int ms);

// The printable text of `bytes` with telnet commands (IAC sequences) left out, line ends as
// blanks, on one line and at most 80 characters.
std::string ServerWordsOf(const std::string& bytes);

}  // namespace tav
