// The monitor query commands of the terminal loop.
#pragma once

namespace tav {

struct Session;

void AddressesCommand(Session& s);        // Ctrl-A
void SysVariablesCommand(Session& s);     // Ctrl-S
void TavVersionCommand(Session& s);       // Ctrl-U
void ExtendedVersionCommand(Session& s);  // Ctrl-P
void ShowExtendedVersion(Session& s);
void DefinedWordsCommand(Session& s);  // Ctrl-W
void ListDefinedWords(Session& s);
void ViewMemoryCommand(Session& s);  // Ctrl-V

}  // namespace tav
