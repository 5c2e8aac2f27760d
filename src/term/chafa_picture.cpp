// Draws the pixel screen as a sixel image (our encoder) or a kitty image (chafa, loaded at the
// first such picture), fitted to the terminal in the 16 standard colours, without dithering.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/colours.h"
#include "model/pixel_screen.h"
#include "term/chafa_library.h"
#include "term/pixel_view.h"
#include "term/scaled_picture.h"
#include "term/sixel.h"

namespace tav {

#ifdef TAV_HAVE_CHAFA
namespace {

// The 16 standard colours as the VGA shows them.
constexpr const std::array<uint32_t, 16>& kRgb = kVgaRgb;

// Returns chafa's term info with the kitty protocol's sequences, whatever the environment says.
ChafaTermInfo* KittyTermInfo(const ChafaLibrary& c) {
  ChafaTermDb* db = c.term_db_get_default();
  gchar* env[] = {const_cast<gchar*>("TERM=xterm-kitty"), nullptr};
  return c.term_db_detect(db, env);
}

}  // namespace

std::string RenderPixels(const ChafaLibrary* chafa, const PixelScreen& p, PixelCapability how,
                         int termRows, int termCols, int cellWidth, int cellHeight) {
  if (how == PixelCapability::kSymbols || termRows < 1 || termCols < 1) return "";
  cellWidth = cellWidth > 0 ? cellWidth : 8;
  cellHeight = cellHeight > 0 ? cellHeight : 16;
  // Leaves the bottom row free: a picture reaching it would scroll the terminal when the cursor
  // moves on after it.
  const int usableRows = termRows > 1 ? termRows - 1 : 1;
  const int availableWidth = termCols * cellWidth, availableHeight = usableRows * cellHeight;
  const PictureSize fitted = FitPicture(p.Width(), p.Height(), availableWidth, availableHeight);
  // Centres the picture along the side with room to spare: whole cells by the cursor, the rest as
  // a black margin in the picture itself.
  const PicturePlace place =
      CentrePicture(fitted, availableWidth, availableHeight, cellWidth, cellHeight);
  const PictureSize size{fitted.width + place.padX, fitted.height + place.padY};
  const int w = size.width, h = size.height;
  const std::vector<uint8_t> scaled =
      PadPicture(ScalePicture(p, fitted), fitted, place.padX, place.padY);

  std::string out = "\x1b[0;40m\x1b[2J\x1b[" + std::to_string(place.row + 1) + ";" +
                    std::to_string(place.col + 1) + "H";
  if (how == PixelCapability::kSixel) {
    // Encodes sixel itself: its colour registers are the standard colours themselves, and the
    // picture goes out pixel for pixel, where chafa would fit it to whole cells and six-pixel
    // bands.
    return out + EncodeSixel(scaled, w, h, kRgb);
  }
  if (chafa == nullptr) return "";
  const ChafaLibrary& c = *chafa;

  // Has chafa write the kitty picture. The canvas is whole cells; the image fills its top left
  // corner and the rest stays black, so that chafa never rescales the pixels.
  const int cols = (w + cellWidth - 1) / cellWidth, rows = (h + cellHeight - 1) / cellHeight;
  const int cw = cols * cellWidth, ch = rows * cellHeight;
  std::vector<uint8_t> rgba(static_cast<size_t>(cw) * ch * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = kRgb[scaled[static_cast<size_t>(y) * w + x]];
      uint8_t* px = &rgba[(static_cast<size_t>(y) * cw + x) * 4];
      px[0] = colour >> 16 & 0xFF;
      px[1] = colour >> 8 & 0xFF;
      px[2] = colour & 0xFF;
    }
  }

  ChafaCanvasConfig* config = c.canvas_config_new();
  c.canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
  c.canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  c.canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  c.canvas_config_set_preprocessing_enabled(config, FALSE);
  c.canvas_config_set_geometry(config, cols, rows);
  c.canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
  ChafaCanvas* canvas = c.canvas_new(config);
  c.canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), cw, ch, cw * 4);
  ChafaTermInfo* info = KittyTermInfo(c);
  GString* image = c.canvas_print(canvas, info);
  out.append(image->str, image->len);
  c.string_free(image, TRUE);
  c.term_info_unref(info);
  c.canvas_unref(canvas);
  c.canvas_config_unref(config);
  return out;
}

#else

std::string RenderPixels(const ChafaLibrary*, const PixelScreen&, PixelCapability, int, int, int,
                         int) {
  return "";
}

#endif

}  // namespace tav
