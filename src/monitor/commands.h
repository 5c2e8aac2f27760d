// The monitor query commands of the terminal loop.
#pragma once

namespace tav {

struct Session;

// A command key's handler returns whether the key then goes to the board (only Ctrl-C's does).

bool AddressesCommand(Session& s);        // Ctrl-A
bool SysVariablesCommand(Session& s);     // Ctrl-S
bool TavVersionCommand(Session& s);       // Ctrl-U
bool ExtendedVersionCommand(Session& s);  // Ctrl-P
void ShowExtendedVersion(Session& s);
bool DefinedWordsCommand(Session& s);  // Ctrl-W
void ListDefinedWords(Session& s);
bool ViewMemoryCommand(Session& s);  // Ctrl-V

}  // namespace tav
