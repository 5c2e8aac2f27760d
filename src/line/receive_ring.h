// The receive buffer every line fills from its reception thread: a ring whose memory becomes
// resident only where received bytes land. The owner guards it with its own lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tav {

class ReceiveRing {
 public:
  // Room for several minutes of line traffic at 9600 baud while the program waits for the user.
  static constexpr size_t kSize = 256 * 1024;

  // Gives the ring its memory (while the line is open) or takes it back; both empty it.
  void Allocate();
  void Release();

  size_t Count() const { return count_; }
  bool Full() const { return count_ == kSize; }

  // The contiguous free space after the newest byte, for the reception thread to fill before it
  // calls Commit; an empty ring starts again at the front, so a session touches only as many
  // pages as its longest backlog. Bytes taken meanwhile never touch this space.
  char* Space(size_t& room);
  void Commit(size_t n) { count_ += n; }
  // Copies `n` bytes in after the newest ones, as many as fit; how many did.
  size_t Put(const char* bytes, size_t n);
  // Takes up to n bytes, oldest first.
  std::string Take(size_t n);

 private:
  std::unique_ptr<char[]> bytes_;  // left uninitialised: see Space
  size_t head_ = 0, count_ = 0;
};

}  // namespace tav
