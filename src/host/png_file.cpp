// The PNG writer over libpng, its errors turned into a message.
#include "host/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tav {
namespace {

// Writes a picture of colour numbers as an 8-bit palette PNG. WritePng opens the file, sets up
// libpng and hands it the header, palette and rows. When libpng fails, OnError stores the message
// in WritePng's string and jumps back to its setjmp, where everything is released.
void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              const std::array<uint32_t, 16>& rgb, std::string* error) {
  std::string why;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    if (error) *error = "out of memory";
    return false;
  }
  // Made before setjmp, so that a jump back from libpng does not skip its construction or
  // destruction.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    if (error) *error = why.empty() ? "libpng failed" : why;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (size_t i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>(rgb[i] >> 16 & 0xFF);
    palette[i].green = static_cast<png_byte>(rgb[i] >> 8 & 0xFF);
    palette[i].blue = static_cast<png_byte>(rgb[i] & 0xFF);
  }
  png_set_PLTE(png, info, palette, 16);
  // Each row is a pointer into `pixels`, one byte per pixel: at width 640, row 2 starts at byte
  // 1280. `pixels` must therefore hold width times height bytes.
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail only now, on a full disk for instance. The flush's errno is kept
  // because fclose, which must run either way, can change it.
  const bool flushed = std::fflush(f) == 0;
  const int flushErr = errno;
  if (std::fclose(f) != 0 || !flushed) {
    if (error) *error = std::strerror(flushed ? errno : flushErr);
    return false;
  }
  return true;
}

}  // namespace tav
