// The receive ring: free space handed out contiguous, bytes taken oldest first.
#include "line/receive_ring.h"

#include <algorithm>

namespace tav {

void ReceiveRing::Allocate() {
  bytes_.reset(new char[kSize]);
  head_ = count_ = 0;
}

void ReceiveRing::Release() {
  bytes_.reset();
  head_ = count_ = 0;
}

char* ReceiveRing::Space(size_t& room) {
  // An empty ring restarts at the front for the longest contiguous run. Take must not do this: it
  // may run while the device is being read into space already handed out.
  if (count_ == 0) head_ = 0;
  const size_t tail = (head_ + count_) % kSize;
  // Were kSize 8, head_ 3 and count_ 2, tail would be 5 and room 3, though 6 are free.
  room = std::min(kSize - count_, kSize - tail);
  return bytes_.get() + tail;
}

size_t ReceiveRing::Put(const char* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t room = 0;
    char* into = Space(room);
    // Full: the rest is left out, and the returned count tells.
    if (room == 0) break;
    const size_t now = std::min(room, n - done);
    std::copy_n(bytes + done, now, into);
    Commit(now);
    done += now;
  }
  return done;
}

std::string ReceiveRing::Take(size_t n) {
  std::string out(std::min(n, count_), '\0');
  const size_t first = std::min(out.size(), kSize - head_);
  std::copy_n(bytes_.get() + head_, first, out.data());
  std::copy_n(bytes_.get(), out.size() - first, out.data() + first);
  // Moves head_ by what count_ loses, so the tail stays put.
  head_ = (head_ + out.size()) % kSize;
  count_ -= out.size();
  return out;
}

}  // namespace tav
