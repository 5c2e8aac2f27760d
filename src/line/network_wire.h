// A layer of the program's own between the network line's top layer and its TCP connection:
// gensio's tcp layer, this layer on it (a gensio filter), and for RFC 2217 gensio's telnet layer
// on top. It sees every byte on the wire. Going out, it counts the bytes the socket took and the
// user's bytes among them, so that with the socket's own count of the bytes the server
// acknowledged the line knows how many of the user's bytes the server took. Coming in, it
// counts the server's telnet option requests: a server that floods them is refused before
// gensio's telnet layer, whose reply buffer would overflow, sends anything garbled.
#pragma once

#include <gensio/gensio_types.h>

#include <cstddef>
#include <deque>
#include <string>

#include "line/network_form.h"

struct gensio_filter;

namespace tav {

struct GensioLibrary;

// One connection's wire, made with its stack and freed by gensio with it.
class NetworkWire {
 public:
  // More telnet option requests than this from a server refuse it: ser2net sends 8, and the
  // replies to this many fit in gensio's telnet reply buffer (256 bytes) with room to spare.
  static constexpr int kMostOptionRequests = 32;

  // The stack for `form` (rfc2217:// or tcp://) with the wire in it: its top gensio in `top`,
  // its wire in `wire` (owned by the stack). 0 or gensio's error.
  static int MakeStack(const GensioLibrary& gio, gensio_os_funcs* os, const NetworkForm& form,
                       gensio_event onEvent, void* data, gensio** top, NetworkWire** wire);

  // Why the wire refused the server (empty while it did not).
  const std::string& Refusal() const { return refusal_; }

  // Finds the connection's socket, once it is connected (gensio's tcp layer tells its local
  // port only then).
  void Attach();
  // The user's bytes on this connection the server acknowledged, at least; false when the
  // socket cannot tell (it was not found).
  bool Acknowledged(unsigned long long& bytes);
  // Ends the connection at once with a reset: what the socket still holds never reaches the
  // server. The stack is closed as usual afterwards.
  void Reset();

  // The filter's work (network_wire.cpp).
  int Filter(gensio_filter* filter, int op, void* func, void* data, gensiods* count, void* buf,
             const void* cbuf, gensiods buflen, const char* const* auxdata);

 private:
  NetworkWire(const GensioLibrary& gio, const NetworkForm& form) : gio_(gio), form_(form) {}
  int FindSocket() const;
  bool AcknowledgedOnTheWire(unsigned long long& wire) const;
  void Freeze();
  int WriteDown(void* handler, void* data, gensiods* count, const gensio_sg* sg, gensiods sglen,
                const char* const* auxdata);
  int ReadUp(void* handler, void* data, gensiods* count, unsigned char* buf, gensiods buflen,
             const char* const* auxdata);

  // A telnet stream read byte by byte: in data, after IAC, after an option verb, in a
  // subnegotiation, after IAC there.
  enum class Telnet { kData, kIac, kVerb, kSub, kSubIac };
  // Reads `n` bytes on from `state`: the data bytes among them, and the option requests.
  static void Read(Telnet& state, const unsigned char* p, size_t n, unsigned long long& data,
                   int& requests);
  struct Mark {
    unsigned long long wire, data;  // the wire's bytes and the user's bytes among them, to here
  };

  const GensioLibrary& gio_;
  NetworkForm form_;
  gensio* tcp_ = nullptr;
  int fd_ = -1;  // the wire's own descriptor of the connection's socket, or -1
  bool telnet_ = false;
  Telnet out_ = Telnet::kData, in_ = Telnet::kData;
  unsigned long long wireOut_ = 0, dataOut_ = 0;
  std::deque<Mark> marks_;  // what each write put on the wire, not all acknowledged yet
  Mark acked_{0, 0};        // the last mark the server acknowledged whole
  int requests_ = 0;
  std::string refusal_;
  // The connection ended (failed, or reset): its count of acknowledged bytes stays as it was.
  bool frozen_ = false;
  unsigned long long ackedAtEnd_ = 0;
  unsigned long long ackOffset_ = 0;  // what the kernel's count has more than the wire's bytes
};

}  // namespace tav
