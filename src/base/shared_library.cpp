// Opening a shared library with dlopen and looking its functions up.
#include "base/shared_library.h"

#include <dlfcn.h>

namespace tav {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails the
  // opening rather than a later call.
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    openError_ = why != nullptr ? why : soname_ + ": cannot be loaded";
  }
}

void* SharedLibrary::Symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  void* symbol = ::dlsym(handle_, name);
  // Only the first missing name is kept, and Complete reports that one.
  if (symbol == nullptr && missing_.empty()) missing_ = name;
  return symbol;
}

bool SharedLibrary::Complete(std::string& error) {
  error = !openError_.empty() ? openError_
          : !missing_.empty() ? soname_ + ": no " + missing_ + " in it"
                              : std::string();
  if (!error.empty() && handle_ != nullptr) {
    ::dlclose(handle_);
    // Keeps a second Complete from closing the handle again; it returns the same error.
    handle_ = nullptr;
  }
  return error.empty();
}

}  // namespace tav
