// Writing an indexed picture as a PNG file (libpng): one palette entry per colour number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

// Writes `pixels` (row by row, `width` x `height`, each a colour number below 16) to `path`
// with `rgb` (0xRRGGBB) as the palette. False with the reason in `error` when the file cannot be
// made or written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              const std::array<uint32_t, 16>& rgb, std::string* error);

}  // namespace tav
