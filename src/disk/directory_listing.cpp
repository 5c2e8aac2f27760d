// Ctrl-F: lists the directory entries that match a typed filespec, four to a line,
// and the free bytes of the file system.
#include <optional>
#include <string>

#include "disk/commands.h"
#include "disk/listing_entry.h"
#include "model/colours.h"
#include "model/short_name.h"
#include "ports/files.h"
#include "session/session.h"
#include "session/text_input.h"

namespace tav {

namespace {

constexpr int kLastEntryStart = 63;  // an entry starting further right would not fit the line

std::string Padded(const std::string& part, size_t width) {
  return part + std::string(width - part.size(), ' ');
}

}  // namespace

std::string ListingEntry(const DirEntry& entry) {
  const ShortName cut = ShortNameOf(entry.name);
  std::string out = Padded(cut.name, 8);
  out += cut.hasExtension ? "." + Padded(cut.extension, 3) : "    ";
  out += entry.directory ? "<DIR> " : "      ";
  return out;
}

bool DirectoryCommand(Session& s) {
  TextScreen& screen = s.screen;
  screen.SetColour(kCyan, kBlack);
  screen.NewLine();
  // Passed on as typed; the search itself adds "*.*" to an empty filespec or one ending in a
  // directory separator.
  const std::optional<std::string> typed = DialogInput(s, "Filespec: ");
  if (!typed) {
    ShowCancelled(s);
    return false;
  }
  const std::string& filespec = *typed;
  screen.SetColour(kGreen, kBlack);
  screen.NewLine();
  const std::vector<DirEntry> entries = s.io.files.Search(filespec);
  if (!entries.empty()) {
    for (const DirEntry& entry : entries) {
      if (screen.Col() > kLastEntryStart) screen.NewLine();
      screen.Print(ListingEntry(entry));
    }
    screen.NewLine();
    // A whole number of bytes: all its digits, between the sign blank and the trailing blank.
    screen.Print(" " + std::to_string(s.io.files.FreeBytes(filespec)) + " ");
    screen.Print("Bytes free");
    screen.NewLine();
  }
  screen.SetColour(kLightGray, kBlack);
  return false;
}

}  // namespace tav
