// Loading libgensio with dlopen and looking up the functions the network line uses.
#include "line/gensio_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace tav {
namespace {

template <typename F>
void Find(void* handle, const char* name, F& into, std::string& missing) {
  into = reinterpret_cast<F>(::dlsym(handle, name));
  if (into == nullptr && missing.empty()) missing = name;
}

struct Loaded {
  std::unique_ptr<const GensioLibrary> lib;
  std::string error;
};

}  // namespace

std::unique_ptr<const GensioLibrary> OpenGensioLibrary(const char* soname, std::string& error) {
  error.clear();
  // RTLD_NODELETE: closing the handle never unmaps the code (see the header).
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : std::string(soname) + ": cannot be loaded";
    return nullptr;
  }
  auto lib = std::make_unique<GensioLibrary>();
  std::string missing;
  // A handle's lookup also searches the libraries it brought in: the os funcs are libgensioosh's.
  Find(handle, "gensio_default_os_hnd", lib->default_os_hnd, missing);
  Find(handle, "gensio_os_funcs_service", lib->os_funcs_service, missing);
  Find(handle, "gensio_err_to_str", lib->err_to_str, missing);
  Find(handle, "str_to_gensio", lib->str_to_gensio, missing);
  Find(handle, "gensio_open", lib->open, missing);
  Find(handle, "gensio_close", lib->close, missing);
  Find(handle, "gensio_free", lib->free, missing);
  Find(handle, "gensio_write", lib->write, missing);
  Find(handle, "gensio_set_read_callback_enable", lib->set_read_callback_enable, missing);
  Find(handle, "gensio_set_write_callback_enable", lib->set_write_callback_enable, missing);
  Find(handle, "gensio_to_sergensio", lib->to_sergensio, missing);
  Find(handle, "sergensio_baud", lib->sergensio_baud, missing);
  Find(handle, "sergensio_datasize", lib->sergensio_datasize, missing);
  Find(handle, "sergensio_parity", lib->sergensio_parity, missing);
  Find(handle, "sergensio_stopbits", lib->sergensio_stopbits, missing);
  Find(handle, "sergensio_flowcontrol", lib->sergensio_flowcontrol, missing);
  Find(handle, "sergensio_dtr", lib->sergensio_dtr, missing);
  Find(handle, "sergensio_rts", lib->sergensio_rts, missing);
  Find(handle, "sergensio_linestate", lib->sergensio_linestate, missing);
  if (!missing.empty()) {
    error = std::string(soname) + ": no " + missing + " in it";
    ::dlclose(handle);
    return nullptr;
  }
  return lib;
}

const GensioLibrary* Gensio(const std::string& soname, std::string* error) {
  // Never destroyed: a line's thread may still be closing down while the program exits.
  static std::mutex mutex;
  static auto* loaded = new std::map<std::string, Loaded>;
  std::lock_guard<std::mutex> lock(mutex);
  auto [it, added] = loaded->try_emplace(soname);
  if (added) it->second.lib = OpenGensioLibrary(soname.c_str(), it->second.error);
  if (error != nullptr) *error = it->second.error;
  return it->second.lib.get();
}

}  // namespace tav
