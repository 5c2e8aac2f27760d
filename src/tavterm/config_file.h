// The configuration file: "option = value" lines for the long options, and [NAME] sections
// that --profile NAME reads over them.
#pragma once

#include <string>
#include <string_view>

#include "tavterm/options.h"

namespace tav {

// Where the file is: $XDG_CONFIG_HOME/tavterm/config, or ~/.config/tavterm/config when that is
// not set (or not an absolute path); empty when neither variable helps.
std::string ConfigPath(const char* xdgConfigHome, const char* home);

// Reads the file's `text` into `o`: the lines before the first section, then those of every
// section [profile] (none when `profile` is empty). Every line is checked, in every section.
// Returns what is wrong as "FILE:LINE: what" (or "FILE: no profile [NAME]"), or "".
std::string ReadConfig(std::string_view text, const std::string& fileName,
                       const std::string& profile, Options& o);

}  // namespace tav
