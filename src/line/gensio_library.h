// libgensio loaded at run time: only a network line needs it, and the library with what it
// brings (sctp, tcp wrappers, the kerberos and rpc libraries) costs a megabyte of resident pages
// in every session. The first network open loads it.
#pragma once

#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs_public.h>
#include <gensio/sergensio.h>

#include <memory>
#include <string>

#include "line/gensio_filter_api.h"

namespace tav {

// The soname the program loads; libgensioosh comes in with it.
inline constexpr const char* kGensioSoname = "libgensio.so.4";
// The Debian package that ships it, for the message when it is missing.
inline constexpr const char* kGensioPackage = "libgensio4";

// The gensio functions the network line uses, looked up by name; the types come from gensio's
// own headers, so a changed signature does not compile.
struct GensioLibrary {
  decltype(&::gensio_default_os_hnd) default_os_hnd = nullptr;
  decltype(&::gensio_os_funcs_service) os_funcs_service = nullptr;
  decltype(&::gensio_err_to_str) err_to_str = nullptr;
  decltype(&::str_to_gensio) str_to_gensio = nullptr;
  decltype(&::gensio_open) open = nullptr;
  decltype(&::gensio_close) close = nullptr;
  decltype(&::gensio_free) free = nullptr;
  decltype(&::gensio_write) write = nullptr;
  decltype(&::gensio_set_read_callback_enable) set_read_callback_enable = nullptr;
  decltype(&::gensio_set_write_callback_enable) set_write_callback_enable = nullptr;
  decltype(&::gensio_to_sergensio) to_sergensio = nullptr;
  decltype(&::sergensio_baud) sergensio_baud = nullptr;
  decltype(&::sergensio_datasize) sergensio_datasize = nullptr;
  decltype(&::sergensio_parity) sergensio_parity = nullptr;
  decltype(&::sergensio_stopbits) sergensio_stopbits = nullptr;
  decltype(&::sergensio_flowcontrol) sergensio_flowcontrol = nullptr;
  decltype(&::sergensio_dtr) sergensio_dtr = nullptr;
  decltype(&::sergensio_rts) sergensio_rts = nullptr;
  decltype(&::sergensio_sbreak) sergensio_sbreak = nullptr;
  decltype(&::sergensio_linestate) sergensio_linestate = nullptr;
  // The layer of the program's own under telnet (network_wire.cpp).
  decltype(&::str_to_gensio_child) str_to_gensio_child = nullptr;
  decltype(&::gensio_control) control = nullptr;
  decltype(&::gensio_ref) ref = nullptr;
  decltype(&::gensio_set_attr_from_child) set_attr_from_child = nullptr;
  decltype(&::gensio_filter_alloc_data) filter_alloc_data = nullptr;
  decltype(&::gensio_filter_free_data) filter_free_data = nullptr;
  decltype(&::gensio_filter_free) filter_free = nullptr;
  decltype(&::gensio_filter_get_user_data) filter_get_user_data = nullptr;
  decltype(&::gensio_gensio_ll_alloc) gensio_ll_alloc = nullptr;
  decltype(&::gensio_ll_free) ll_free = nullptr;
  decltype(&::base_gensio_alloc) base_gensio_alloc = nullptr;
};

// The library `soname` with every function found, or null with the reason in `error` (the
// loader's message, or the function missing). The library stays loaded for good even when the
// result is dropped: gensio keeps state tied to its first os funcs for the program's life.
std::unique_ptr<const GensioLibrary> OpenGensioLibrary(const char* soname, std::string& error);

// `soname` loaded, once for the program for each name; later calls give the same answer without
// trying again. Null when it cannot be loaded; `error`, when given, says why.
const GensioLibrary* Gensio(const std::string& soname = kGensioSoname,
                            std::string* error = nullptr);

}  // namespace tav
