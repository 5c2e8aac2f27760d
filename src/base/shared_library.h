// Loading a shared library at run time and filling a table of its functions, for the libraries
// that only some sessions need (chafa for kitty pictures, gensio for network lines).
#pragma once

#include <string>

namespace tav {

class SharedLibrary {
 public:
  // Opens `soname` for good: RTLD_NODELETE, so closing the handle never unmaps code that a
  // thread may still run, and a library once loaded stays for the program's life.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Looks `name` up into `into`; nothing when the library did not open. A handle's lookup also
  // searches the libraries it brought in.
  template <typename F>
  void Find(const char* name, F& into) {
    into = reinterpret_cast<F>(Symbol(name));
  }
  // After the lookups: whether the library opened and had every function looked up; if not,
  // `error` says why ("SONAME: no NAME in it", or the loader's message) and the handle is closed.
  bool Complete(std::string& error);

 private:
  void* Symbol(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string openError_;
  std::string missing_;  // the first function not found
};

}  // namespace tav
