// The terminal's drawing strings, read once from terminfo.
#include "term/terminal_strings.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tav {
namespace {

// Returns the string without its padding ($<5>, $<2*/>: delays for terminals of old, which no
// terminal this program draws on needs; sent as they stand they would be text on the screen).
std::string WithoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      // Digits, '.', '*' and '/' are all a delay may hold. If anything but '>' ends the run, the
      // "$<" is ordinary text and is kept.
      while (*end != '\0' && (std::isdigit(static_cast<unsigned char>(*end)) || *end == '.' ||
                              *end == '*' || *end == '/')) {
        ++end;
      }
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Looks in the entry setupterm made current, so it works only before Load's del_curterm. A missing
// capability and a name that is no string both come back empty.
std::string String(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  // tigetstr says "not a string capability" with (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return WithoutPadding(s);
}

std::string Formatted(const std::string& format, int a, int b = 0) {
  // An absent capability stays empty, so callers can append the result without asking whether the
  // terminal has it.
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), a, b);
  return s != nullptr ? WithoutPadding(s) : std::string();
}

void AppendNumber(int n, std::string& out) {
  // Room for the longest 32-bit int, 11 characters with its sign; to_chars writes no terminator.
  char buf[12];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

}  // namespace

bool TerminalStrings::Load(const char* term, int fd, TerminalStrings& t) {
  // With somewhere to put the error, setupterm returns on failure instead of printing a message
  // and exiting. `t` is still untouched then.
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return false;
  t.cup = String("cup");
  t.csr = String("csr");
  t.ind = String("ind");
  t.ri = String("ri");
  t.cr = String("cr");
  t.clear = String("clear");
  t.sgr0 = String("sgr0");
  t.bold = String("bold");
  t.rev = String("rev");
  t.smacs = String("smacs");
  t.rmacs = String("rmacs");
  t.enacs = String("enacs");
  t.civis = String("civis");
  t.cnorm = String("cnorm");
  t.smcup = String("smcup");
  t.rmcup = String("rmcup");
  t.bel = String("bel");
  t.smir = String("smir");
  t.rmir = String("rmir");
  t.insertOne = String("ich1");
  if (t.insertOne.empty()) t.insertOne = Formatted(String("ich"), 1);
  // tigetflag gives -1 for a name that is no flag, so only a positive answer counts as set.
  t.autoMargins = tigetflag(const_cast<char*>("am")) > 0;
  t.lateWrap = tigetflag(const_cast<char*>("xenl")) > 0;
  t.eraseInColour = tigetflag(const_cast<char*>("bce")) > 0;
  t.colours = tigetnum(const_cast<char*>("colors"));
  t.pairs = tigetnum(const_cast<char*>("pairs"));
  // tigetnum is negative where the entry gives no size; the size kept is at least 1 x 1.
  t.rows = std::max(tigetnum(const_cast<char*>("lines")), 1);
  t.cols = std::max(tigetnum(const_cast<char*>("cols")), 1);
  const std::string setaf = String("setaf"), setab = String("setab");
  if (setaf.empty() || setab.empty()) t.colours = t.pairs = 0;  // setf/setb terminals: no colour
  for (int c = 0; c < 16 && c < t.colours; ++c) {
    t.foreground[c] = Formatted(setaf, c);
    t.background[c] = Formatted(setab, c);
  }
  const std::string acsc = String("acsc");
  // acsc is a list of pairs, the VT100 letter and then this terminal's character: "qD" stores 'D'
  // under 'q'. An odd last byte is ignored.
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    if (letter < t.lineDrawing.size()) t.lineDrawing[letter] = acsc[i + 1];
  }
  // Without both switching strings the set cannot be entered and left, so no letter is offered and
  // SymbolWriter falls back to ASCII.
  if (t.smacs.empty() || t.rmacs.empty()) t.lineDrawing.fill(0);
  // The check for empty matters: find would report an empty rmacs at position 0.
  t.resetLeavesLineDrawing = !t.rmacs.empty() && t.sgr0.find(t.rmacs) != std::string::npos;
  t.ansiCup_ = t.cup == "\x1b[%i%p1%d;%p2%dH";
  del_curterm(cur_term);  // everything needed is copied
  return true;
}

void TerminalStrings::MoveTo(int row, int col, std::string& out) const {
  if (!ansiCup_) {
    // cup gets the position counted from 0; a description that counts from 1 adds the one itself
    // (%i).
    out += Formatted(cup, row, col);
    return;
  }
  // Row 4, column 9 becomes ESC [ 5 ; 10 H.
  out += "\x1b[";
  AppendNumber(row + 1, out);
  out += ';';
  AppendNumber(col + 1, out);
  out += 'H';
}

void TerminalStrings::ScrollRegion(int top, int bottom, std::string& out) const {
  out += Formatted(csr, top, bottom);
}

}  // namespace tav
