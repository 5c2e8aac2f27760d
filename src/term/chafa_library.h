// libchafa loaded at run time: most sessions never show a graph in real pixels, and the library
// with glib behind it costs a megabyte and a half of resident pages. The first picture loads it;
// the terminal's reading of the environment at start-up asks it in a child process.
#pragma once

#include <memory>
#include <string>

#ifdef TAV_HAVE_CHAFA
#include <chafa.h>
#endif

namespace tav {

// The soname the program loads.
inline constexpr const char* kChafaSoname = "libchafa.so.0";

#ifdef TAV_HAVE_CHAFA
// The chafa functions the program uses, looked up by name; the types come from chafa's own
// headers, so a changed signature does not compile.
struct ChafaLibrary {
  decltype(&::chafa_term_db_get_default) term_db_get_default = nullptr;
  decltype(&::chafa_term_db_detect) term_db_detect = nullptr;
  decltype(&::chafa_term_info_have_seq) term_info_have_seq = nullptr;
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
  decltype(&::g_string_free) string_free = nullptr;  // glib's, found through chafa's handle
};
#else
struct ChafaLibrary {};  // this build writes no images: there is never one
#endif

// Loads the library `soname` and looks up every function; returns null and puts the reason in
// `error` (the loader's message, or the function missing) when that fails. The library stays loaded
// for good even when the result is dropped: glib and chafa's worker threads do not survive being
// unloaded.
std::unique_ptr<const ChafaLibrary> OpenChafaLibrary(const char* soname, std::string& error);

// Returns libchafa, which the first call loads; later calls give the same answer without trying
// again. Returns null when it cannot be loaded (or the build has no chafa); `error`, when given,
// says why.
const ChafaLibrary* Chafa(std::string* error = nullptr);

// Asks chafa what it makes of the environment `envp` (NAME=value strings, null-terminated):
// whether the terminal it names takes kitty images and sixels. A forked child asks, so that the
// library never enters this process; call it before the program starts threads. Both are false
// when `soname` cannot be loaded.
struct ChafaTerminalHints {
  bool loaded = false;  // the child found the library and answered
  bool kitty = false;
  bool sixel = false;
};
ChafaTerminalHints AskChafaAboutTerminal(const char* soname, char** envp);

}  // namespace tav
