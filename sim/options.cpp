// Parsing tavsim's options; the help text that documents them and the monitor's behaviour.
#include "options.h"

#include <cstdlib>
#include <string_view>

namespace tavsim {
namespace {

// Strict wrapper around strtol: the whole text has to be one number within [low, high]. Leading
// blanks and a sign pass, because strtol takes them. `value` is written only on success, so a
// caller's default survives a refusal.
bool Number(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // `end == text` means no digit was read, which also covers empty text; a character left at `end`
  // refuses input such as "12x". A number too large for long comes back clamped to the limit of
  // long, so the range test refuses it as long as the caller's bounds are narrower.
  if (end == text || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

// The banner text with the escapes \r, \n, \t, \\ and \xHH turned into their bytes.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is copied as it is; this
    // test also keeps the `++i` below inside the text.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    // Consuming the escaped character here keeps the loop from reading it again: in `\\n` the
    // second backslash is used up as a plain backslash and the n after it stays a letter.
    char c = text[++i];
    if (c == 'r')
      out.push_back('\r');
    else if (c == 'n')
      out.push_back('\n');
    else if (c == 't')
      out.push_back('\t');
    else if (c == 'x' && i + 2 < text.size()) {
      // Here `i` stands on the x and both digits are known to exist. For `\x41` the size is 4 and
      // i is 1, so substr(2, 2) is "41" and the byte is 0x41, "A". With fewer than two characters
      // after it, the x is copied as a letter instead.
      out.push_back(
          static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16)));
      // Moves to the second digit; the loop's own step then goes past it.
      i += 2;
    } else
      out.push_back(c);
  }
  return out;
}

}  // namespace

// A raw string, so the backslashes and quotes below are printed as written. The defaults and
// limits it quotes are repeated by hand from Options and ParseOptions and have to be changed
// together with them. The extern declaration in options.h is what makes this const pointer visible
// to main.
const char* const kHelpText = R"HELP(Usage: tavsim [options]
Simulates the TAV board's monitor firmware TAV-BIOS on a serial line.

Without --device it makes a pseudo-terminal pair, prints the slave's path on standard output
(one line) and serves the master side; open the slave (or the --link name) as the serial port,
for example TAVTERM_COM1=/tmp/tav-com1 tavterm. Raw 9600 baud 8N1, no flow control.

Options:
  --link PATH         make PATH a symbolic link to the slave (an old link is replaced; the link
                      is removed at exit)
  --device PATH       serve an existing tty (a null-modem cable) at 9600 raw instead
  --no-pacing         send as fast as possible (default: 10 bits per byte at 9600 baud,
                      about 1.04 ms per byte)
  --echo              echo what is received (see Echo below); without it typed text is not
                      sent back, as on the board, whose monitor does not echo commands
  --silent            never answer and never echo (downloads are still stored)
  --delay-ms N        wait N ms before each reply
  --short N           cut every reply to at most N bytes
  --banner TEXT       send TEXT each time the serial port is opened (\r \n \t \\ \xHH escapes)
  --banner-delay-ms N send the banner N ms after the opening (default 0)
  --banner-on-reset   a board that boots on a reset: banner and random bytes only after the
                      line was reset, not at every opening. On a pseudo-terminal the reset is
                      a hang-up: the last program closed the port with HUPCL set (tavterm
                      does, unless --no-reset); the next opening gets the banner. On a device,
                      a BREAK received sends the banner at once.
  --random-bytes N    send N random bytes each time the port is opened (after the banner); from
                      256 on every byte value 0-255 is among them
  --seed N            seed of the random bytes (default 1)
  --reply CMD=SHAPE   script the reply to the command text CMD (e.g. U4096,512.): SHAPE is
                      "silent" (no reply) or a byte count N (a "U" sends N memory bytes from
                      its address on, any other reply is cut to N); repeated for one CMD, the
                      entries are used one per command in order, then replies are whole again
  --record PATH       write every byte received to PATH (made or emptied at the start), as it
                      comes: what the other program sent, in order
  --help              this text

Commands (addr, count and n are decimal numbers; blanks inside them are skipped):
  H                   reply "TAV-BIOS 2.0 ready" CR LF; a "." or CR right after it is ignored
  Uaddr,count.        reply count raw memory bytes from addr on (wrapping at 65536; at most
                      65536 bytes)
  Daddr,count. or Daddr,count,
                      store the count bytes that follow from addr on; no reply
  Eaddr.              run a public procedure: WhoWho (entry 5) replies "TAV-BIOS V2.0 (tavsim)"
                      CR LF, DumpIt (entry 4) a hex and ASCII dump of the range set by M, the
                      other entries "routine at addr done" CR LF; any other address replies
                      "no routine at addr" CR LF
  Mn,n,n,n,n.         set Param0 (byte) and Param1-Param4 (words) of the system block; DumpIt
                      dumps Param2 bytes from Param1 on; no reply
  AVer.               reply "TAV-BIOS Ext-A V2.03 (tavsim)" CR LF
  AList[,arg].        reply the list of defined words (text with blanks, CR LF inside)
  Aname[,arg].        any other name replies "Ext-A: unknown name name" CR LF
A CR right after a finished command is ignored (TAVTERM sends "U100,2." CR).

Echo (only with --echo): the monitor echoes what it receives, except the bytes of a command it
recognises, which it holds back from the command letter on; when a byte shows that they do not
form a command (a "U" followed by a letter, say), the held-back bytes are echoed and that byte is
read afresh. A CR outside a command is echoed as CR LF; every other byte is echoed unchanged. So
typed text comes back as typed, and replies to commands are never mixed with an echo.

Board memory: see docs/tavsim.md (word at 100 = 8192, procedure list at 8192, sine at 4096,
ramp at 4352, text at 2048, system block at 65280).

When the program on the slave side closes the port, a half-read command is forgotten, pending
output is dropped and the slave's unread input is flushed; the next opening starts afresh.
SIGTERM or SIGINT ends tavsim and removes its link.
)HELP";

// Goes through argv once and stores each option as it is met, so `o` may be partly filled when
// this returns false. A repeated option overwrites the earlier value, except --reply, whose
// entries add up.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument and advances the loop's own `i`, so that the value is not then read
    // as an option. Whatever follows is taken, even a word that starts with "--"; null means argv
    // has ended.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    // A missing value and a bad one give the same message. `arg` still names the option here,
    // although value() has already moved `i`.
    auto number = [&](long low, long high, long& out) {
      const char* v = value();
      if (v == nullptr || !Number(v, low, high, out)) {
        error = std::string(arg) + " needs a number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
      }
      return true;
    };
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help, so a bad option later in the line still makes main print the
      // error and return 2 instead of the help.
      o.help = true;
    } else if (arg == "--no-pacing") {
      o.pacing = false;
    } else if (arg == "--echo") {
      o.echo = true;
    } else if (arg == "--silent") {
      o.silent = true;
    } else if (arg == "--banner-on-reset") {
      o.bannerOnReset = true;
    } else if (arg == "--link" || arg == "--device" || arg == "--banner" || arg == "--record") {
      const char* v = value();
      if (v == nullptr) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      if (arg == "--link")
        o.link = v;
      else if (arg == "--device")
        o.device = v;
      else if (arg == "--record")
        o.record = v;
      else
        o.banner = Unescape(v);
    } else if (arg == "--delay-ms") {
      if (!number(0, 600000, n)) return false;
      // The cast loses nothing, since the range check has already limited n to 600000.
      o.delayMs = static_cast<int>(n);
    } else if (arg == "--banner-delay-ms") {
      if (!number(0, 600000, n)) return false;
      o.bannerDelayMs = static_cast<int>(n);
    } else if (arg == "--short") {
      if (!number(0, 1L << 30, n)) return false;
      // 0 is a real setting that cuts replies to nothing, and Simulator::Queue then drops the
      // empty piece. The -1 for whole replies cannot be typed, because the lower bound is 0.
      o.shortReply = n;
    } else if (arg == "--random-bytes") {
      if (!number(0, 1L << 30, n)) return false;
      o.randomBytes = n;
    } else if (arg == "--reply") {
      const char* v = value();
      // A missing value becomes empty text, which has no "=" and so ends in the same error as a
      // malformed one.
      const std::string text = v ? v : "";
      // The last "=" separates the two parts, so the command text may itself contain one. In
      // "U4096,512.=100" it is at index 10: the command is the 10 characters before it and the
      // shape is "100".
      const size_t eq = text.rfind('=');
      // Stays -1 for "silent", the length Monitor::Script takes as no reply at all; a typed number
      // cannot be negative.
      long length = -1;
      const std::string shape = eq == std::string::npos ? "" : text.substr(eq + 1);
      // Refuses a missing "=", an empty command and a shape that is neither "silent" nor a number
      // in range. "CMD=" fails too, as Number finds no digit in an empty shape.
      if (eq == std::string::npos || eq == 0 ||
          (shape != "silent" && !Number(shape.c_str(), 0, 1L << 24, length))) {
        error = "--reply needs COMMAND=silent or COMMAND=N (N from 0 to 16777216)";
        return false;
      }
      // Order matters: entries for one command are used up one by one, in the order they were
      // given.
      o.replies.emplace_back(text.substr(0, eq), length);
    } else if (arg == "--seed") {
      if (!number(0, 0xFFFFFFFFL, n)) return false;
      // The upper bound is the largest 32-bit value, so the cast keeps the seed exact. The
      // simulator's generator starts from it, which makes a run's random bytes repeatable.
      o.seed = static_cast<uint32_t>(n);
    } else {
      // Bare words end up here as well, since tavsim takes no positional arguments.
      error = "unknown option " + std::string(arg) + " (see --help)";
      return false;
    }
  }
  // Checked after the loop so that the order of the two options does not matter. A link names the
  // slave of a pseudo-terminal, and main makes none when a device is given.
  if (!o.link.empty() && !o.device.empty()) {
    error = "--link and --device exclude each other";
    return false;
  }
  return true;
}

}  // namespace tavsim
