// tavsim's command-line options and its --help text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavsim {

struct Options {
  std::string link;    // --link PATH: symlink to the pseudo-terminal's slave side
  std::string device;  // --device PATH: serve this tty instead of a pseudo-terminal
  std::string record;  // --record PATH: every byte received is appended to this file
  bool pacing = true;  // 10 bits per byte at 9600 baud
  bool silent = false;
  bool echo = false;  // --echo: send received text back as the Echo rule of --help says
  int delayMs = 0;
  long shortReply = -1;  // --short N: cut every reply to N bytes; -1 = whole replies
  std::string banner;
  int bannerDelayMs = 0;
  // --banner-on-reset: the banner and the random bytes only after the line was reset (a
  // hang-up of the pseudo-terminal, a BREAK on a device), never at a mere opening.
  bool bannerOnReset = false;
  long randomBytes = 0;
  uint32_t seed = 1;
  // --reply COMMAND=SHAPE, in order: the scripted replies (Monitor::Script).
  std::vector<std::pair<std::string, long>> replies;
  bool help = false;
};

// Parses argv; on a bad option returns false with the reason in `error`.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

extern const char* const kHelpText;

}  // namespace tavsim
