// The block view commands and their two screens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav {

struct Session;
class PixelScreen;

// A command key's handler returns whether the key then goes to the board (only Ctrl-C's does).

bool GraphBlockCommand(Session& s);  // Ctrl-G
bool TableBlockCommand(Session& s);  // Ctrl-D
void ShowTable(Session& s, std::string_view addressText, std::string_view half);
// The table's title, and its row `r` (0-15): 16 byte values, the first right-aligned in 4
// columns, the others in 5.
std::string TableTitle(std::string_view addressText);
std::string TableRow(std::string_view half, size_t r);
// The graph screen of a block in `mode` (12, 9 or 2) on the pixel screen: the title and the two
// halves' framed, gridded line graphs side by side.
void DrawGraph(PixelScreen& p, int mode, std::string_view addressText, std::string_view block);
// Row 24 of the graph screen: each half's smallest and largest byte.
void PrintGraphStatistics(PixelScreen& p, std::string_view lowHalf, std::string_view highHalf);
// DrawGraph on the session's pixel screen; `buffer` (the block) is left holding the high half.
void ShowGraph(Session& s, int mode, std::string_view addressText, std::string& buffer);

}  // namespace tav
