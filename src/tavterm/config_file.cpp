// Reading the configuration file's lines and sections.
#include "tavterm/config_file.h"

namespace tav {
namespace {

std::string_view Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string ConfigPath(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return std::string(xdgConfigHome) + "/tavterm/config";
  }
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/tavterm/config";
  return {};
}

std::string ReadConfig(std::string_view text, const std::string& fileName,
                       const std::string& profile, Options& o) {
  bool chosen = true;  // the lines before the first section count for every profile
  bool found = profile.empty();
  int number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    ++number;
    const std::string where = fileName + ":" + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::string_view name =
          line.back() == ']' ? Trimmed(line.substr(1, line.size() - 2)) : std::string_view();
      if (name.empty()) return where + "a section is [NAME]";
      chosen = name == profile;
      found = found || chosen;
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return where + "not 'option = value' or [NAME]";
    // "--keys" is "keys" as on the command line; a value in quotes is the text inside them.
    std::string_view key = Trimmed(line.substr(0, equals));
    if (key.starts_with("--")) key.remove_prefix(2);
    std::string_view text = Trimmed(line.substr(equals + 1));
    if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
      text = text.substr(1, text.size() - 2);
    }
    const std::string name(key), value(text);
    // A section not chosen is checked on a copy, so that its mistakes are found too.
    Options unused = o;
    if (std::string error = SetConfigOption(chosen ? o : unused, name, value); !error.empty()) {
      return where + error;
    }
  }
  if (!found) return fileName + ": no profile [" + profile + "]";
  return {};
}

}  // namespace tav
