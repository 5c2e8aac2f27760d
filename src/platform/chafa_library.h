// libchafa loaded at run time, the first time the graph is drawn as real pixels: most sessions
// never show one, and the library with glib behind it costs a megabyte of resident pages.
#pragma once

#ifdef TAV_HAVE_CHAFA
#include <chafa.h>

#include <string>

namespace tav {

// The chafa functions the pixel picture uses, looked up by name; the types come from chafa's
// own headers.
struct ChafaLibrary {
  decltype(&::chafa_term_db_get_default) term_db_get_default = nullptr;
  decltype(&::chafa_term_db_detect) term_db_detect = nullptr;
  decltype(&::chafa_term_info_unref) term_info_unref = nullptr;
  decltype(&::chafa_canvas_config_new) canvas_config_new = nullptr;
  decltype(&::chafa_canvas_config_unref) canvas_config_unref = nullptr;
  decltype(&::chafa_canvas_config_set_pixel_mode) canvas_config_set_pixel_mode = nullptr;
  decltype(&::chafa_canvas_config_set_canvas_mode) canvas_config_set_canvas_mode = nullptr;
  decltype(&::chafa_canvas_config_set_dither_mode) canvas_config_set_dither_mode = nullptr;
  decltype(&::chafa_canvas_config_set_preprocessing_enabled)
      canvas_config_set_preprocessing_enabled = nullptr;
  decltype(&::chafa_canvas_config_set_geometry) canvas_config_set_geometry = nullptr;
  decltype(&::chafa_canvas_config_set_cell_geometry) canvas_config_set_cell_geometry = nullptr;
  decltype(&::chafa_canvas_new) canvas_new = nullptr;
  decltype(&::chafa_canvas_unref) canvas_unref = nullptr;
  decltype(&::chafa_canvas_draw_all_pixels) canvas_draw_all_pixels = nullptr;
  decltype(&::chafa_canvas_print) canvas_print = nullptr;
  gchar* (*string_free)(GString*, gboolean) = nullptr;  // glib's g_string_free, through chafa
};

// The library named `soname`, or null with the reason in `error` when it cannot be loaded or
// lacks a function. Each successful call keeps the library loaded for good.
const ChafaLibrary* OpenChafaLibrary(const char* soname, std::string& error);
// libchafa.so.0, loaded at the first call; later calls give the same answer without trying
// again. `error` tells why it is null.
const ChafaLibrary* Chafa(std::string* error = nullptr);

}  // namespace tav

#endif
