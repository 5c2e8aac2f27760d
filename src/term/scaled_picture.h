// The pixel screen at the size of the terminal: the largest picture of the screen's shape that
// fits, enlarged pixel for pixel or reduced so that every one-pixel line stays, with the text
// layer drawn small in a font face of its own rather than shrunk.
#pragma once

#include <cstdint>
#include <vector>

namespace tav {

class PixelScreen;

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Returns the largest width x height with the aspect of `width` x `height` that fits into the
// available pixels (at least 1 x 1), at any scale.
PictureSize FitPicture(int width, int height, int availableWidth, int availableHeight);

// Where a picture of `size` stands when centred in the available pixels: the terminal cell of its
// top left corner (0-based) and the black margin inside that cell, so that the side with room to
// spare has half of it on either hand.
struct PicturePlace {
  int row = 0, col = 0;    // cells from the top left corner
  int padX = 0, padY = 0;  // pixels of margin inside that cell
  bool operator==(const PicturePlace&) const = default;
};
PicturePlace CentrePicture(PictureSize size, int availableWidth, int availableHeight, int cellWidth,
                           int cellHeight);
// Returns the picture with `padX` black columns on its left and `padY` black rows above it.
std::vector<uint8_t> PadPicture(const std::vector<uint8_t>& picture, PictureSize size, int padX,
                                int padY);

// Ranks a colour for an output pixel that several screen pixels fall on: the data line
// (14) above text (15) above frames and grid (7) above any other colour above black.
int ColourRank(int colour);

// Returns the screen as `size.width` x `size.height` colour numbers, row by row. Enlarged, each
// output pixel is the screen pixel under it. Reduced, each takes the highest-ranked colour of the
// screen pixels that fall on it, and the printed text is drawn again at its place in the font face
// that fits the smaller text row (16, 14 or 8 rows); lines drawn over the text stay on top of it.
std::vector<uint8_t> ScalePicture(const PixelScreen& p, PictureSize size);

}  // namespace tav
