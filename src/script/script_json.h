// JSON text for the results of the commands for scripts: strings of board text, base64 for
// bytes, and the one envelope every result comes in (docs/json.md).
#pragma once

#include <string>
#include <string_view>

namespace tav {

// The version of the results' shape: the envelope's "schema".
inline constexpr int kJsonSchema = 1;

// A JSON string of board text: quotes, backslashes and control characters escaped, bytes from
// 0x80 on decoded as code page 437 (0xE9 is "Θ"), the board's character set.
std::string JsonString(std::string_view text);
// The program's own text (a device or file name, a failure line) as a JSON string: UTF-8 kept.
std::string JsonText(std::string_view text);
// The bytes as base64 (RFC 4648, padded), and back; false for text that is no base64.
std::string Base64(std::string_view bytes);
bool FromBase64(std::string_view text, std::string& bytes);

// {"schema": 1, "command": ..., "device": ..., "status": N, "error": null or "...",
//  "data": {...}}: `data` is the object's members, `extra` more members of the envelope (a
// step's number in a run).
std::string JsonEnvelope(const std::string& command, const std::string& device, int status,
                         const std::string& error, const std::string& data,
                         const std::string& extra = {});

}  // namespace tav
