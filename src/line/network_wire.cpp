// The network line's own layer over its TCP connection: the stack made with it, the bytes counted
// on their way out and the server's option requests on their way in, the socket's count of the
// bytes the server acknowledged, and the reset that ends a lost connection at once.
#include "line/network_wire.h"

#include <dirent.h>
#include <fcntl.h>
#include <gensio/gensio_control.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "line/gensio_library.h"

namespace tav {
namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

// The filter's function knows its wire by the filter's user data, which takes the library to
// read; every stack is made with the one library the program loaded.
std::atomic<const GensioLibrary*> wireLibrary{nullptr};

int FilterFunction(gensio_filter* filter, int op, void* func, void* data, gensiods* count,
                   void* buf, const void* cbuf, gensiods buflen, const char* const* auxdata) {
  auto* wire = static_cast<NetworkWire*>(wireLibrary.load()->filter_get_user_data(filter));
  return wire->Filter(filter, op, func, data, count, buf, cbuf, buflen, auxdata);
}

// The port of a socket address, or -1.
int PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

}  // namespace

int NetworkWire::MakeStack(const GensioLibrary& gio, gensio_os_funcs* os, const NetworkForm& form,
                           gensio_event onEvent, void* data, gensio** top, NetworkWire** wire) {
  wireLibrary.store(&gio);
  // The TCP layer reads up to 64 KiB at a time (gensio's default is 1 KiB): a flood is then
  // taken in few large pieces.
  const std::string tcpStack = "tcp(readbuf=65536)," + form.host + "," + form.port;
  gensio* tcp = nullptr;
  int err = gio.str_to_gensio(tcpStack.c_str(), os, nullptr, nullptr, &tcp);
  if (err != 0) return err;
  auto* made = new NetworkWire(gio, form);
  made->telnet_ = form.kind == NetworkForm::Kind::kRfc2217;
  made->tcp_ = tcp;
  gensio_filter* filter = gio.filter_alloc_data(os, FilterFunction, made);
  if (filter == nullptr) {
    delete made;
    gio.free(tcp);
    return GE_NOMEM;
  }
  gensio_ll* ll = gio.gensio_ll_alloc(os, tcp);
  if (ll == nullptr) {
    gio.filter_free(filter);  // frees the wire too
    gio.free(tcp);
    return GE_NOMEM;
  }
  gio.ref(tcp);  // the layer's own reference; it stays the tcp layer's owner on success
  const bool raw = form.kind == NetworkForm::Kind::kTcp;
  gensio* base = gio.base_gensio_alloc(os, ll, filter, tcp, "tavwire", raw ? onEvent : nullptr,
                                       raw ? data : nullptr);
  if (base == nullptr) {
    gio.ll_free(ll);
    gio.filter_free(filter);
    gio.free(tcp);
    return GE_NOMEM;
  }
  gio.set_attr_from_child(base, tcp);
  gio.free(tcp);  // the reference taken above
  if (raw) {
    *top = base;
  } else {
    err = gio.str_to_gensio_child(base, "telnet(rfc2217)", os, onEvent, data, top);
    if (err != 0) {
      gio.free(base);
      return err;
    }
  }
  *wire = made;
  return 0;
}

void NetworkWire::Read(Telnet& state, const unsigned char* p, size_t n, unsigned long long& data,
                       int& requests) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    switch (state) {
      case Telnet::kData:
        if (c == kIac) {
          state = Telnet::kIac;
        } else {
          ++data;
        }
        break;
      case Telnet::kIac:
        if (c == kIac) {
          ++data;  // a data byte 255, doubled
          state = Telnet::kData;
        } else if (c >= kWill && c <= kDont) {
          ++requests;
          state = Telnet::kVerb;
        } else if (c == kSb) {
          state = Telnet::kSub;
        } else {
          state = Telnet::kData;
        }
        break;
      case Telnet::kVerb:
        state = Telnet::kData;  // the option's number
        break;
      case Telnet::kSub:
        if (c == kIac) state = Telnet::kSubIac;
        break;
      case Telnet::kSubIac:
        state = c == kSe ? Telnet::kData : Telnet::kSub;
        break;
    }
  }
}

int NetworkWire::WriteDown(void* handler, void* data, gensiods* count, const gensio_sg* sg,
                           gensiods sglen, const char* const* auxdata) {
  gensiods took = 0;
  const int err =
      reinterpret_cast<gensio_ul_filter_data_handler>(handler)(data, &took, sg, sglen, auxdata);
  if (err != 0) return err;
  if (count != nullptr) *count = took;
  if (took == 0) return 0;
  // The bytes the socket took, and the user's among them.
  unsigned long long users = 0;
  gensiods left = took;
  for (gensiods i = 0; i < sglen && left > 0; ++i) {
    const gensiods n = std::min<gensiods>(sg[i].buflen, left);
    if (telnet_) {
      int requests = 0;
      Read(out_, static_cast<const unsigned char*>(sg[i].buf), n, users, requests);
    } else {
      users += n;
    }
    left -= n;
  }
  wireOut_ += took;
  dataOut_ += users;
  marks_.push_back({wireOut_, dataOut_});
  return 0;
}

int NetworkWire::ReadUp(void* handler, void* data, gensiods* count, unsigned char* buf,
                        gensiods buflen, const char* const* auxdata) {
  if (!refusal_.empty()) {
    // Refused: nothing more goes up.
    if (count != nullptr) *count = buflen;
    return GE_PROTOERR;
  }
  if (telnet_ && buf != nullptr && buflen > 0) {
    // Looked at whole before any of it goes up: past the limit, none of it does.
    Telnet ahead = in_;
    unsigned long long unused = 0;
    int requests = requests_;
    Read(ahead, buf, buflen, unused, requests);
    if (requests > kMostOptionRequests) {
      refusal_ = form_.HostPort() + " sent " + std::to_string(requests) +
                 " telnet option requests in its negotiation: refused";
      if (count != nullptr) *count = buflen;
      return GE_PROTOERR;
    }
  }
  gensiods took = 0;
  const int err =
      reinterpret_cast<gensio_ll_filter_data_handler>(handler)(data, &took, buf, buflen, auxdata);
  if (err != 0) return err;
  if (count != nullptr) *count = took;
  if (telnet_ && buf != nullptr) {
    unsigned long long unused = 0;
    Read(in_, buf, took, unused, requests_);
  }
  return 0;
}

int NetworkWire::Filter(gensio_filter* filter, int op, void* func, void* data, gensiods* count,
                        void* buf, const void* cbuf, gensiods buflen, const char* const* auxdata) {
  switch (op) {
    // Nothing is held (every byte passes through at once), and nothing is to be done to open or
    // close.
    case kFilterUlReadPending:
    case kFilterLlWritePending:
    case kFilterLlReadNeeded:
    case kFilterCheckOpenDone:
    case kFilterTryConnect:
    case kFilterTryDisconnect:
    case kFilterSetup:
    case kFilterCleanup:
      return 0;
    case kFilterUlWrite:
      return WriteDown(func, data, count, static_cast<const gensio_sg*>(cbuf), buflen, auxdata);
    case kFilterLlWrite:
      return ReadUp(func, data, count, static_cast<unsigned char*>(buf), buflen, auxdata);
    case kFilterFree:
      if (fd_ >= 0) ::close(fd_);
      gio_.filter_free_data(filter);
      delete this;
      return 0;
    default:
      return GE_NOTSUP;
  }
}

void NetworkWire::Attach() {
  // A descriptor of the wire's own: the socket outlives gensio's close of its descriptor (at a
  // failure, before the failure is told), so its last count can still be read.
  const int found = FindSocket();
  fd_ = found >= 0 ? ::fcntl(found, F_DUPFD_CLOEXEC, 3) : -1;
  if (fd_ < 0) return;
  // The kernel's count of acknowledged bytes may count the connection's opening too: it is
  // set against the queue once, here. The queue is read first: an acknowledgement between the
  // two makes the count smaller, never larger.
  tcp_info info{};
  socklen_t len = sizeof info;
  int queued = 0;
  if (::ioctl(fd_, SIOCOUTQ, &queued) == 0 &&
      ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
      len >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    const unsigned long long acked = wireOut_ - std::min<unsigned long long>(queued, wireOut_);
    ackOffset_ = info.tcpi_bytes_acked > acked ? info.tcpi_bytes_acked - acked : 0;
  }
}

int NetworkWire::FindSocket() const {
  // gensio does not hand out its socket: it is the one of this program's sockets whose local
  // port is the connection's, connected to the server's port.
  char text[32] = "0";
  gensiods len = sizeof text;
  if (gio_.control(tcp_, 0, GENSIO_CONTROL_GET, GENSIO_CONTROL_LPORT, text, &len) != 0) return -1;
  const int localPort = std::atoi(text);
  const int serverPort = std::atoi(form_.port.c_str());
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
        ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
      continue;
    }
    if (PortOf(local) == localPort && PortOf(peer) == serverPort) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool NetworkWire::AcknowledgedOnTheWire(unsigned long long& wire) const {
  if (fd_ < 0) return false;
  // The kernel's count of the bytes the server acknowledged outlives a reset by the server,
  // which empties the socket's queue; the queue is the count where the kernel has none.
  tcp_info info{};
  socklen_t len = sizeof info;
  if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
      len >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    wire = info.tcpi_bytes_acked >= ackOffset_ ? info.tcpi_bytes_acked - ackOffset_ : 0;
    wire = std::min(wire, wireOut_);
    return true;
  }
  int queued = 0;
  if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) return false;
  wire = wireOut_ - std::min<unsigned long long>(queued, wireOut_);
  return true;
}

bool NetworkWire::Acknowledged(unsigned long long& bytes) {
  if (frozen_) {
    bytes = ackedAtEnd_;
    return true;
  }
  unsigned long long ackedWire = 0;
  if (!AcknowledgedOnTheWire(ackedWire)) return false;
  while (!marks_.empty() && marks_.front().wire <= ackedWire) {
    acked_ = marks_.front();
    marks_.pop_front();
  }
  bytes = acked_.data;
  if (!marks_.empty()) {
    // Part of a write acknowledged: its user's bytes at most as many as its bytes not
    // acknowledged yet are still out, so at least the rest arrived.
    const Mark& part = marks_.front();
    const unsigned long long out = part.wire - ackedWire;
    if (part.data > out) bytes = std::max(bytes, part.data - out);
  }
  return true;
}

void NetworkWire::Freeze() {
  if (frozen_) return;
  unsigned long long acked = 0;
  if (Acknowledged(acked)) ackedAtEnd_ = acked;
  frozen_ = true;
}

void NetworkWire::Reset() {
  const bool ended = frozen_;
  Freeze();
  if (ended || fd_ < 0) return;
  // Disconnecting the socket sends the server a reset and drops its queue; gensio closes its
  // descriptor as usual.
  const linger now{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  sockaddr none{};
  none.sa_family = AF_UNSPEC;
  // A socket that the server already closed has nothing left to drop.
  (void)::connect(fd_, &none, sizeof none);
}

}  // namespace tav
