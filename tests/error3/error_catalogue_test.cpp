// The shape of the error catalogue and its offender lines.
#include "error3/error_catalogue.h"

#include <gtest/gtest.h>

#include "session/session.h"

namespace tav {
namespace {

// The ranges hold 29, 27, 9, 5 and 4 codes, 75 rows with the catch-all. Comparing whole lists
// catches a missing, doubled or misplaced row at once.
TEST(ErrorCatalogue, CodesInOrderWithoutGapsInsideTheRanges) {
  std::vector<int> want;
  for (auto [first, last] : {std::pair{0, 28}, {50, 76}, {201, 209}, {241, 245}, {256, 259}}) {
    for (int c = first; c <= last; ++c) want.push_back(c);
  }
  // The catch-all has to be the last row.
  want.push_back(999);
  std::vector<int> got;
  for (const CatalogueRow& row : errorCatalogue) {
    got.push_back(row.code);
    EXPECT_NE(row.text.find(" / "), std::string_view::npos) << row.code;
    EXPECT_GE(row.colour, 10) << row.code;
    EXPECT_LE(row.colour, 14) << row.code;
  }
  EXPECT_EQ(got, want);
}

TEST(ErrorCatalogue, LookupStopsAtTheCodeOrAtTheCatchAll) {
  EXPECT_EQ(FindCatalogueRow(68).text, "device unavailable / Peripheriegerät nicht verfügbar");
  EXPECT_EQ(FindCatalogueRow(68).colour, 14);
  // 30 lies in the gap between 28 and 50, -1 below the first code and 32767 above the last; all
  // three must end at the catch-all.
  EXPECT_EQ(FindCatalogueRow(30).code, 999);
  EXPECT_EQ(FindCatalogueRow(-1).code, 999);
  EXPECT_EQ(FindCatalogueRow(32767).code, 999);
  EXPECT_EQ(FindCatalogueRow(999).text, "unknown error / gibt's nicht");
}

TEST(ErrorCatalogue, TheSlashOfEveryOffenderLineStandsInItsColumn) {
  for (int colour = 10; colour <= 14; ++colour) {
    const auto lines = OffenderLines(colour);
    ASSERT_FALSE(lines.empty());
    const size_t column = colour == 13 ? 27 : 26;
    // find counts from 0 and columns from 1, hence the + 1. Colour 13 has its slash one column
    // further right than the others.
    EXPECT_EQ(lines[0].find('/') + 1, column) << colour;
  }
  EXPECT_EQ(OffenderLines(10).size(), 4u);
  ASSERT_EQ(OffenderLines(13).size(), 2u);
  EXPECT_EQ(OffenderLines(13)[1], kMakerContact);
  EXPECT_EQ(OffenderLines(11).size(), 1u);
}

}  // namespace
}  // namespace tav
