// The part of gensio's interface for layers of one's own (its gensio_base.h, gensio_class.h and
// gensio_ll_gensio.h), declared here as the library exports it: those headers name parameters
// `typename` and do not compile as C++.
#pragma once

#include <gensio/gensio.h>

struct gensio_filter;
struct gensio_ll;

extern "C" {

using gensio_ul_filter_data_handler = int (*)(void* cb_data, gensiods* rcount, const gensio_sg* sg,
                                              gensiods sglen, const char* const* auxdata);
using gensio_ll_filter_data_handler = int (*)(void* cb_data, gensiods* rcount, unsigned char* buf,
                                              gensiods buflen, const char* const* auxdata);
using gensio_filter_func = int (*)(gensio_filter* filter, int op, void* func, void* data,
                                   gensiods* count, void* buf, const void* cbuf, gensiods buflen,
                                   const char* const* auxdata);

gensio_filter* gensio_filter_alloc_data(gensio_os_funcs* o, gensio_filter_func func,
                                        void* user_data);
void gensio_filter_free_data(gensio_filter* filter);
void gensio_filter_free(gensio_filter* filter);
void* gensio_filter_get_user_data(gensio_filter* filter);
gensio_ll* gensio_gensio_ll_alloc(gensio_os_funcs* o, gensio* child);
void gensio_ll_free(gensio_ll* ll);
gensio* base_gensio_alloc(gensio_os_funcs* o, gensio_ll* ll, gensio_filter* filter, gensio* child,
                          const char* type_name, gensio_event cb, void* user_data);
void gensio_set_attr_from_child(gensio* io, gensio* child);
}

namespace tav {

// The operations a filter's function is called for (gensio_base.h's GENSIO_FILTER_FUNC_*).
enum GensioFilterOp : int {
  kFilterUlReadPending = 2,
  kFilterLlWritePending = 3,
  kFilterLlReadNeeded = 4,
  kFilterCheckOpenDone = 5,
  kFilterTryConnect = 6,
  kFilterTryDisconnect = 7,
  kFilterUlWrite = 8,
  kFilterLlWrite = 9,
  kFilterSetup = 12,
  kFilterCleanup = 13,
  kFilterFree = 14,
  kFilterIoError = 18,
};

}  // namespace tav
