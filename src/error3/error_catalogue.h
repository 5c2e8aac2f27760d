// The error catalogue of the fatal error screen: one row per failure code with its colour class
// and its English / German text, and the offender lines of each colour class.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tav {

struct CatalogueRow {
  int16_t code;
  int16_t colour;         // 10-14: the colour of the text and the class of the offender lines
  std::string_view text;  // "English / German", in UTF-8 (printed through Cp437)
};

inline constexpr size_t kCatalogueRows = 75;
inline constexpr int kCatchAllCode = 999;

// In ascending order of code; the last row, 999, is the catch-all.
extern const std::array<CatalogueRow, kCatalogueRows> errorCatalogue;

// The first row whose code equals `code`, or the 999 row, whichever comes first.
const CatalogueRow& FindCatalogueRow(int code);

// The offender lines of a colour class, in UTF-8; the programmer class ends with the maker's
// contact line.
std::vector<std::string_view> OffenderLines(int colour);

}  // namespace tav
