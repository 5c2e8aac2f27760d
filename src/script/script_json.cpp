// The results' JSON: board text decoded from code page 437, base64, the envelope.
#include "script/script_json.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "model/cp437.h"

namespace tav {

namespace {

// Results become JSON by appending to strings. Both string functions share one escaping routine,
// whose flag decides whether bytes from 0x80 on are turned from code page 437 into UTF-8 or kept
// as they are. JsonEnvelope escapes the command, device and error itself but inserts `data` and
// `extra` unchanged, so those must come as finished JSON members.
std::string Quoted(std::string_view text, bool boardText) {
  std::string out = "\"";
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else if (b >= 0x80 && boardText) {
      out += cp437::GlyphUtf8(b);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace

std::string JsonString(std::string_view text) {
  return Quoted(text, true);
}

std::string JsonText(std::string_view text) {
  return Quoted(text, false);
}

namespace {
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // Missing bytes count as zero, and n bytes give n + 1 digits: "M" makes v 0x4D0000, digits 19
    // and 16, so "TQ==".
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

bool FromBase64(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    unsigned v = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      unsigned d = 0;
      // Padding counts only in the last two places of the last group, and no digit may follow it:
      // "TQ=A" is refused.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else if (const char* at =
                     c && !pad ? std::char_traits<char>::find(kDigits, 64, c) : nullptr;
                 at != nullptr) {
        d = static_cast<unsigned>(at - kDigits);
      } else {
        return false;
      }
      v = v << 6 | d;
    }
    // Each '=' takes one byte off: "TQ==" gives v = 0x4D0000 and the single byte 0x4D.
    for (int k = 0; k < 3 - pad; ++k) bytes += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
  }
  return true;
}

std::string JsonEnvelope(const std::string& command, const std::string& device, int status,
                         const std::string& error, const std::string& data,
                         const std::string& extra) {
  std::string out = "{\"schema\": " + std::to_string(kJsonSchema) +
                    ", \"command\": " + JsonText(command) + ", \"device\": " + JsonText(device) +
                    ", \"status\": " + std::to_string(status) +
                    ", \"error\": " + (error.empty() ? "null" : JsonText(error));
  // The separating comma is added here, so `extra` must not begin with one.
  if (!extra.empty()) out += ", " + extra;
  return out + ", \"data\": {" + data + "}}\n";
}

}  // namespace tav
