// What tavterm asks of the terminal beyond drawing, and gives back at the end: the window title
// (saved on the terminal's title stack, then "tavterm: DEVICE"), the mouse's wheel reports, the
// keys told apart and bracketed paste.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// Returns whether the terminal keeps a title stack (XTWINOPS 22 and 23), by its name and
// environment: TERM xterm* (xterm, and VTE-based terminals and kitty, which call themselves
// xterm-256color and xterm-kitty), *kitty*, tmux*, screen* inside tmux (TMUX set), or any TERM with
// VTE_VERSION set. Elsewhere (the Linux console, GNU screen, ...) the title is left alone.
bool KeepsTitleStack(const char* term, const char* tmux, const char* vteVersion);

// The bytes that save the user's title, and give it back.
inline constexpr std::string_view kSaveTitle = "\x1b[22;0t";
inline constexpr std::string_view kRestoreTitle = "\x1b[23;0t";
// SGR mouse reports (button presses, the wheel among them), asked for and given back.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

// Returns whether to ask the terminal to tell keys apart: xterm's modifyOtherKeys at level 2,
// with the question whether it is in force, and the kitty keyboard protocol's question, whose flag
// "disambiguate" the terminal gets once it answers. False on the Linux console, which reads
// private SGR sequences as its own. The bytes below ask for these and for bracketed paste, and
// give them back.
bool AsksForOtherKeys(const char* term);
inline constexpr std::string_view kOtherKeysOn = "\x1b[>4;2m\x1b[?4m\x1b[?u";
inline constexpr std::string_view kOtherKeysOff = "\x1b[>4m";
inline constexpr std::string_view kKittyKeysOn = "\x1b[>1u";
inline constexpr std::string_view kKittyKeysOff = "\x1b[<u";
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";

// Returns the bytes that make `title` the window's title, its control characters escaped.
std::string TitleBytes(std::string_view title);

}  // namespace tav
