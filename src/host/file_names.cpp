// File names between code page 437 and the locale's encoding, and their comparison regardless of
// case, one character at a time through the C library's multibyte conversions (LC_CTYPE).
#include "host/file_names.h"

#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "model/cp437.h"

namespace tav {

namespace {

// Under a locale of plain ASCII (the C locale) names are bytes: nothing is converted.
bool AsciiLocale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset == nullptr || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
         std::strcmp(codeset, "ASCII") == 0;
}

// The characters of a name in the locale; a byte that starts no character stands for itself,
// moved out of the way of real characters, so that it matches only the same byte.
std::wstring Characters(std::string_view name) {
  constexpr wchar_t kLoneByte = 0x110000;
  std::wstring out;
  std::mbstate_t state{};
  while (!name.empty()) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, name.data(), name.size(), &state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      out.push_back(kLoneByte + static_cast<unsigned char>(name[0]));
      name.remove_prefix(1);
      state = {};
      continue;
    }
    out.push_back(wc);
    name.remove_prefix(n);
  }
  return out;
}

}  // namespace

std::string NameForFileSystem(std::string_view typed) {
  if (AsciiLocale()) return std::string(typed);
  std::string out;
  for (const char ch : typed) {
    const auto b = static_cast<unsigned char>(ch);
    char encoded[MB_LEN_MAX];
    std::mbstate_t state{};
    const size_t n = b < 0x80
                         ? static_cast<size_t>(-1)
                         : std::wcrtomb(encoded, static_cast<wchar_t>(cp437::Glyph(b)), &state);
    if (n == static_cast<size_t>(-1))
      out.push_back(ch);
    else
      out.append(encoded, n);
  }
  return out;
}

std::string NameForScreen(std::string_view name) {
  if (AsciiLocale()) return std::string(name);
  std::string out;
  std::mbstate_t state{};
  while (!name.empty()) {
    const auto b = static_cast<unsigned char>(name[0]);
    wchar_t wc = 0;
    const size_t n = b < 0x80 ? 1 : std::mbrtowc(&wc, name.data(), name.size(), &state);
    if (b < 0x80) {
      out.push_back(name[0]);
    } else if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      out.push_back(name[0]);  // not a character of the locale: the byte as it is
      state = {};
      name.remove_prefix(1);
      continue;
    } else {
      const int glyph = cp437::ByteFor(static_cast<char32_t>(wc));
      out.push_back(glyph > 0 ? static_cast<char>(glyph) : '?');
    }
    name.remove_prefix(n);
  }
  return out;
}

bool SameButForCase(std::string_view a, std::string_view b) {
  const std::wstring wa = Characters(a), wb = Characters(b);
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i) {
    if (wa[i] != wb[i] &&
        std::towlower(static_cast<wint_t>(wa[i])) != std::towlower(static_cast<wint_t>(wb[i])))
      return false;
  }
  return true;
}

}  // namespace tav
