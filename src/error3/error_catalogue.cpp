// The error catalogue and the offender lines of the fatal error screen.
#include "error3/error_catalogue.h"

#include "session/session.h"

namespace tav {

// clang-format off
const std::array<CatalogueRow, kCatalogueRows> errorCatalogue = {{
    {0, 11, "DOS-access / DOS-Zugriff"},
    {1, 13, "NEXT without FOR / NEXT ohne FOR"},
    {2, 13, "syntax error / Syntaxfehler"},
    {3, 13, "RETURN without GOSUB / RETURN ohne GOSUB"},
    {4, 13, "out of DATA / keine DATA mehr"},
    {5, 10, "illegal function call / illegaler Funktionsaufruf"},
    {6, 10, "overflow / Überlauf"},
    {7, 12, "out of memory / nicht genug Speicher"},
    {8, 11, "undefined error / nicht definiert"},
    {9, 13, "subscript out of range / Index unzuläßig"},
    {10, 13, "dublicate definition / doppelte Definition"},
    {11, 10, "division by zero / Division durch Null"},
    {12, 11, "undefined Error / nicht definiert"},
    {13, 13, "type mismatch / unpassender Datentyp"},
    {14, 12, "out of string space / String Speicher voll"},
    {15, 13, "string too long / Stringlänge zu groß"},
    {16, 11, "undefined Error / nicht definiert"},
    {17, 11, "undefined Error / nicht definiert"},
    {18, 11, "undefined Error / nicht definiert"},
    {19, 13, "no RESUME / kein RESUME"},
    {20, 13, "RESUME without error / RESUME ohne Fehler"},
    {21, 11, "undefined Error / nicht definiert"},
    {22, 11, "undefined Error / nicht definiert"},
    {23, 11, "undefined Error / nicht definiert"},
    {24, 14, "COM-device time-out / COM-Timeout"},
    {25, 14, "device fault / Peripherieprobleme"},
    {26, 11, "undefined Error / nicht definiert"},
    {27, 14, "printer out of paper / kein Papier im Drucker"},
    {28, 11, "undefined Error / nicht definiert"},
    {50, 13, "FIELD overflow / FIELD-Überlauf"},
    {51, 11, "internal error / interner Fehler"},
    {52, 13, "bad file number / unzuläßige Dateinummer"},
    {53, 12, "file not found / Datei nicht gefunden"},
    {54, 13, "bad file mode / falscher Dateimodus"},
    {55, 13, "file already open / Datei bereits geöffnet"},
    {56, 11, "Undefined Error / nicht definiert"},
    {57, 14, "device I/O error / Geräte I/O Fehler"},
    {58, 12, "file already exists / Dateiname existiert bereits"},
    {59, 11, "bad record length / falsche Datensatzlänge"},
    {60, 11, "undefined Error / nicht definiert"},
    {61, 14, "disk(ette) full / Diskette/Festplatte voll"},
    {62, 12, "input past end / Dateiende überschritten"},
    {63, 12, "bad record number / illegale Datensatznummer"},
    {64, 12, "bad file name / unzuläßiger Dateiname"},
    {65, 11, "undefined Error / nicht definiert"},
    {66, 11, "undefined Error / nicht definiert"},
    {67, 12, "too many files in root directory / Stamm-Verzeichnis voll"},
    {68, 14, "device unavailable / Peripheriegerät nicht verfügbar"},
    {69, 14, "COM-buffer overflow / COM-Puffer-Überlauf"},
    {70, 12, "read-only diskette / Diskette schreibgeschützt"},
    {71, 12, "disk not ready / Laufwerk nicht bereit"},
    {72, 14, "disk media error / Spur/Sektor defekt"},
    {73, 13, "feature unavailable / Erweiterung nicht verfügbar"},
    {74, 12, "rename across disks / Umbenennen über Laufwerke"},
    {75, 12, "file/path access error / Datei gegen Zugriff gesperrt"},
    {76, 12, "path not found / Suchweg existiert nicht"},
    {201, 13, "out of stack space / Stackpuffer voll"},
    {202, 13, "temporary string memory full / temporärer Stringspeicher voll"},
    {203, 13, "SUB or FUNCTION not defined / SUB oder FUNCTION nicht definiert"},
    {204, 13, "block without its end / Block ohne Abschluß"},
    {205, 13, "program module missing / Programm-Modul fehlt"},
    {206, 12, "invalid program file / unzuläßige Programm-Datei"},
    {207, 13, "program file damaged / Programm-Datei beschädigt"},
    {208, 13, "program load failed / Programm nicht ladbar"},
    {209, 12, "incompatible mouse driver / unkompatibler Maustreiber"},
    {241, 13, "far heap corrupt / Heapspeicher korrupt"},
    {242, 14, "string/array memory corrupt / String/Arrayspeicher zerstört"},
    {243, 13, "program code corrupt / Programmcode zerstört"},
    {244, 13, "overlay not loadable / Overlay nicht ladbar"},
    {245, 13, "stack frame corrupt / Stackrahmen zerstört"},
    {256, 12, "requires DOS 2.0 or later / benötigt DOS 2.0 oder später"},
    {257, 14, "missing numeric coprocessor / kein Koprozessor"},
    {258, 14, "program too big to fit in memory / Programm zu groß"},
    {259, 14, "80286/80386 CPU required / benötigt 80286/80386 Prozessor"},
    {999, 11, "unknown error / gibt's nicht"},
}};
// clang-format on

const CatalogueRow& FindCatalogueRow(int code) {
  // Walks the rows in table order instead of using the code as an index, because the codes have
  // gaps: 28 is followed by 50, so code 50 sits at index 29.
  for (const CatalogueRow& row : errorCatalogue) {
    // The second test ends the search at the catch-all, so a code without a row, such as 30 or a
    // negative one, gets the 999 row with colour 11. This works only while 999 stays last: a row
    // placed after it would never be found. row.code is widened to int here, so a code beyond 16
    // bits cannot match by wrapping round.
    if (row.code == code || row.code == kCatchAllCode) return row;
  }
  // With the present table the 999 row ends the loop for every code; this return names that same
  // row.
  return errorCatalogue.back();
}

// Picks the lines by the row's colour, not by the failure code, so all codes of one class name the
// same offender. ShowFatalError prints "---> " once and then these lines, so their order here is
// their order on the screen.
std::vector<std::string_view> OffenderLines(int colour) {
  // The blanks inside each line are part of it: the "/" stands in column 26 (27 for the
  // programmer).
  switch (colour) {
    // Codes 5, 6 and 11 have this class. The four entries read on from one another, and only the
    // first stands behind the arrow.
    case 10:
      return {"either you or me!        /  entweder Sie oder ich!",
              "if you:                  /  falls Sie:",
              "wrong video mode         /  falscher Video Modus",
              "illegal input            /  illegale Eingabe"};
    case 12:
      return {"you, the user!           / Sie, als Benutzer(in)!"};
    // Code 9, subscript out of range, comes here through its row's colour 13. The contact line is
    // an entry of its own, so this class prints two lines.
    case 13:
      return {"possibly the programmer!  /  möglicherweise der Programmierer!", kMakerContact};
    // The table decides the class, not the range of the code: 256 has colour 12 and names the
    // user, while its neighbour 257 has 14 and comes here.
    case 14:
      return {"the device or hardware!  /  das Gerät oder die Hardware!"};
    // Colour 11 has no case of its own and lands here, as would any number outside 10 to 14. Code
    // 30, for instance, gets the catch-all row, then colour 11, then this line. The list is
    // therefore never empty.
    default:
      return {"unknown entity!          /  unbekantes Wesen!"};
  }
}

}  // namespace tav
