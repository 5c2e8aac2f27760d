// Loading libchafa with dlopen and looking up the functions the pixel picture needs.
#include "platform/chafa_library.h"

#ifdef TAV_HAVE_CHAFA
#include <dlfcn.h>

namespace tav {
namespace {

// Resolves the chafa functions by name into a table of typed pointers, so the program can start
// without the library. OpenChafaLibrary gives back either a complete table or null with a reason,
// and Chafa holds on to the outcome of its single attempt. Find keeps the first missing name in
// the error text, which is why that text must be empty when the lookups begin.
template <typename F>
bool Find(void* handle, const char* name, F& into, std::string& error) {
  into = reinterpret_cast<F>(::dlsym(handle, name));
  if (into == nullptr && error.empty()) error = std::string("no ") + name + " in it";
  return into != nullptr;
}

}  // namespace

const ChafaLibrary* OpenChafaLibrary(const char* soname, std::string& error) {
  error.clear();
  // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a drawing; RTLD_LOCAL
  // keeps the library's names out of later symbol lookups.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : soname;
    return nullptr;
  }
  auto lib = new ChafaLibrary;
  bool ok = true;
  // The &= does not short-circuit, so the remaining lookups still run after a miss.
  ok &= Find(handle, "chafa_term_db_get_default", lib->term_db_get_default, error);
  ok &= Find(handle, "chafa_term_db_detect", lib->term_db_detect, error);
  ok &= Find(handle, "chafa_term_info_unref", lib->term_info_unref, error);
  ok &= Find(handle, "chafa_canvas_config_new", lib->canvas_config_new, error);
  ok &= Find(handle, "chafa_canvas_config_unref", lib->canvas_config_unref, error);
  ok &= Find(handle, "chafa_canvas_config_set_pixel_mode", lib->canvas_config_set_pixel_mode,
             error);
  ok &= Find(handle, "chafa_canvas_config_set_canvas_mode", lib->canvas_config_set_canvas_mode,
             error);
  ok &= Find(handle, "chafa_canvas_config_set_dither_mode", lib->canvas_config_set_dither_mode,
             error);
  ok &= Find(handle, "chafa_canvas_config_set_preprocessing_enabled",
             lib->canvas_config_set_preprocessing_enabled, error);
  ok &= Find(handle, "chafa_canvas_config_set_geometry", lib->canvas_config_set_geometry, error);
  ok &= Find(handle, "chafa_canvas_config_set_cell_geometry",
             lib->canvas_config_set_cell_geometry, error);
  ok &= Find(handle, "chafa_canvas_new", lib->canvas_new, error);
  ok &= Find(handle, "chafa_canvas_unref", lib->canvas_unref, error);
  ok &= Find(handle, "chafa_canvas_draw_all_pixels", lib->canvas_draw_all_pixels, error);
  ok &= Find(handle, "chafa_canvas_print", lib->canvas_print, error);
  // glib comes with chafa; the handle's lookup searches the libraries it brought in.
  ok &= Find(handle, "g_string_free", lib->string_free, error);
  if (!ok) {
    error = std::string(soname) + ": " + error;
    // The table goes before the library is closed, as its pointers would dangle afterwards.
    delete lib;
    ::dlclose(handle);
    return nullptr;
  }
  // The handle is not stored or closed, so the pointers stay valid.
  return lib;
}

const ChafaLibrary* Chafa(std::string* error) {
  // Must be declared before lib, whose initialiser writes the reason into it.
  static std::string why;
  static const ChafaLibrary* const lib = OpenChafaLibrary("libchafa.so.0", why);
  if (error != nullptr) *error = why;
  return lib;
}

}  // namespace tav

#endif
