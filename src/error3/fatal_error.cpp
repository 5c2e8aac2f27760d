// The fatal error screen: names the failure from the catalogue and its likely offender, waits for
// Enter, closes every channel and ends the program.
#include <string>

#include "error3/error_catalogue.h"
#include "error3/failure_handler.h"
#include "model/colours.h"
#include "model/cp437.h"
#include "session/number_text.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {

void ShowFatalError(Session& s, int code) {
  TextScreen& screen = s.screen;
  // Back to the 80 x 25 colour text mode: whole screen, cleared, cursor home.
  s.io.display.ShowPixels(nullptr);
  screen.Reset();

  screen.SetColour(kLightRed, kBlack);
  screen.NewLine();
  screen.Print(Cp437("* *   F A T A L  E R R O R   /   B Ö S A R T I G E R  F E H L E R   * *"));
  screen.NewLine();
  screen.NewLine();

  const CatalogueRow& row = FindCatalogueRow(code);
  screen.SetColour(row.colour, kBlack);
  screen.Print(Cp437(row.text));
  screen.NewLine();
  screen.NewLine();

  screen.SetColour(kWhite, kBlack);
  screen.Print("Offender is probably: / Schuldiger ist wahrscheinlich:");
  screen.NewLine();
  screen.Print("---> ");
  for (std::string_view line : OffenderLines(row.colour)) {
    screen.Print(Cp437(line));
    screen.NewLine();
  }
  screen.NewLine();

  screen.SetColour(kLightRed, kBlack);
  screen.Print("* *  ABORT  ON  ERROR    /    ABBRUCH  DURCH  FEHLER");
  screen.NewLine();
  screen.NewLine();
  screen.Print("Error Number:");
  screen.Print(PrintedNumber(0));
  screen.Print(" -");
  screen.Print(PrintedNumber(code));
  screen.NewLine();

  screen.SetColour(kLightGray, kBlack);
  screen.NewLine();
  LineInput(s, Cp437("Please press ---> [RET] <--- drücken, bitte "));  // what was typed is ignored

  s.io.files.CloseAll();
  s.io.port.Close();
  screen.NewLine();
  s.io.display.Present();
  throw ProgramEnd{kFatalStatus, ""};
}

}  // namespace tav
