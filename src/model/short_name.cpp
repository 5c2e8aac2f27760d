// The listing's 8.3 form of a name.
#include "model/short_name.h"

namespace tav {
namespace {

// Splits a name at its last dot, cuts each part to its width in bytes, and joins the parts again
// for typing. The "~" counts towards the width.
std::string Cut(std::string_view part, size_t width) {
  if (part.size() > width) return std::string(part.substr(0, width - 1)) + "~";
  return std::string(part);
}

}  // namespace

ShortName ShortNameOf(std::string_view name) {
  ShortName out;
  std::string_view base = name, extension;
  const auto dot = name.find_last_of('.');
  if (name != "." && name != ".." && dot != std::string_view::npos) {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
    // A name ending in a dot has no extension, so "readme." is typed back as "readme".
    out.hasExtension = !extension.empty();
  }
  out.name = Cut(base, 8);
  out.extension = Cut(extension, 3);
  return out;
}

std::string TypedShortName(std::string_view name) {
  const ShortName s = ShortNameOf(name);
  return s.hasExtension ? s.name + "." + s.extension : s.name;
}

}  // namespace tav
