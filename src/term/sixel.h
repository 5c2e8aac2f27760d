// A sixel image of an indexed picture, with colour registers defined from a palette of our own,
// so that the terminal shows exactly the picture's colours and nothing is resampled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

// Returns the DCS ... ST sequence that draws `pixels` (row by row, `width` x `height`, each a
// palette index 0-15) at 1:1 from the cursor. Registers 0-15 are set to `rgb` (0xRRGGBB); every
// pixel is painted, black ones too.
std::string EncodeSixel(const std::vector<uint8_t>& pixels, int width, int height,
                        const std::array<uint32_t, 16>& rgb);

}  // namespace tav
