// Loading libgensio with dlopen and looking up the functions the network line uses.
#include "line/gensio_library.h"

#include <map>
#include <mutex>

#include "base/shared_library.h"

namespace tav {
namespace {

// Holds the outcome of one load attempt, kept for each soname: either the table of functions or
// the reason there is none. OpenGensioLibrary makes that outcome and Gensio keeps it in a map
// under a lock, so a failure is remembered just as a success is.
struct Loaded {
  std::unique_ptr<const GensioLibrary> lib;
  std::string error;
};

}  // namespace

std::unique_ptr<const GensioLibrary> OpenGensioLibrary(const char* soname, std::string& error) {
  SharedLibrary library(soname);
  auto lib = std::make_unique<GensioLibrary>();
  // A handle's lookup also searches the libraries it brought in: the os funcs are libgensioosh's.
  library.Find("gensio_default_os_hnd", lib->default_os_hnd);
  // The compiler checks each member's type against gensio's headers, but not that the quoted name
  // belongs to that member: keep the two in step by hand.
  library.Find("gensio_os_funcs_service", lib->os_funcs_service);
  library.Find("gensio_err_to_str", lib->err_to_str);
  library.Find("str_to_gensio", lib->str_to_gensio);
  library.Find("gensio_open", lib->open);
  library.Find("gensio_close", lib->close);
  library.Find("gensio_free", lib->free);
  library.Find("gensio_write", lib->write);
  library.Find("gensio_set_read_callback_enable", lib->set_read_callback_enable);
  library.Find("gensio_set_write_callback_enable", lib->set_write_callback_enable);
  library.Find("gensio_to_sergensio", lib->to_sergensio);
  library.Find("sergensio_baud", lib->sergensio_baud);
  library.Find("sergensio_datasize", lib->sergensio_datasize);
  library.Find("sergensio_parity", lib->sergensio_parity);
  library.Find("sergensio_stopbits", lib->sergensio_stopbits);
  library.Find("sergensio_flowcontrol", lib->sergensio_flowcontrol);
  library.Find("sergensio_dtr", lib->sergensio_dtr);
  library.Find("sergensio_rts", lib->sergensio_rts);
  library.Find("sergensio_sbreak", lib->sergensio_sbreak);
  library.Find("sergensio_linestate", lib->sergensio_linestate);
  library.Find("str_to_gensio_child", lib->str_to_gensio_child);
  library.Find("gensio_control", lib->control);
  library.Find("gensio_ref", lib->ref);
  library.Find("gensio_set_attr_from_child", lib->set_attr_from_child);
  library.Find("gensio_filter_alloc_data", lib->filter_alloc_data);
  library.Find("gensio_filter_free_data", lib->filter_free_data);
  library.Find("gensio_filter_free", lib->filter_free);
  library.Find("gensio_filter_get_user_data", lib->filter_get_user_data);
  library.Find("gensio_gensio_ll_alloc", lib->gensio_ll_alloc);
  library.Find("gensio_ll_free", lib->ll_free);
  library.Find("base_gensio_alloc", lib->base_gensio_alloc);
  // The one check for all the lookups above: a partly filled table is dropped here, so a caller
  // tests the returned pointer and not each member.
  if (!library.Complete(error)) return nullptr;
  return lib;
}

// The lock is held through the load, so a second thread asking meanwhile waits for the result. The
// pointer stays good after the lock is let go, as entries are never erased.
const GensioLibrary* Gensio(const std::string& soname, std::string* error) {
  // Never destroyed: a line's thread may still be closing down while the program exits.
  static std::mutex mutex;
  static auto* loaded = new std::map<std::string, Loaded>;
  std::lock_guard<std::mutex> lock(mutex);
  // The first call for a name inserts an empty entry and gets `added` true; the second finds that
  // entry, gets false and skips the load, even if the first left `lib` null.
  auto [it, added] = loaded->try_emplace(soname);
  if (added) it->second.lib = OpenGensioLibrary(soname.c_str(), it->second.error);
  // Assigned on success too, replacing whatever the caller's string held.
  if (error != nullptr) *error = it->second.error;
  return it->second.lib.get();
}

}  // namespace tav
