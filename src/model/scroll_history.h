// The terminal area's history: the last lines that left it (scrolled off its top or wiped by a
// clear), with their colours, kept compactly: each line as its glyphs up to the last one that is
// not a blank on black, and its attributes as runs (or one per cell where runs would be longer).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "model/text_screen.h"

namespace tav {

class ScrollHistory {
 public:
  static constexpr size_t kLines = 10000;
  using Row = std::array<Cell, TextScreen::kCols>;

  // Appends a line; the oldest goes once there are kLines.
  void Add(const Cell* cells);
  // Appends `count` lines of kCols cells each, one after the other in `rows`: a take's lines in
  // one step (a line that would go again within the same step is not kept at all).
  void Add(const Cell* rows, size_t count);
  size_t Size() const { return lines_.size(); }
  // Line i, 0 the oldest; cells past the stored end are blanks in 7 on 0.
  Row Line(size_t i) const;
  // How many lines were ever added (it keeps growing when the oldest go): a view can tell by it
  // how far the history moved under it.
  uint64_t Added() const { return added_; }
  // The bytes held for the lines (blocks in use), for the memory bound.
  size_t HeldBytes() const { return blocks_.size() * kBlockBytes; }

 private:
  static constexpr size_t kBlockBytes = 32 * 1024;
  struct Ref {
    uint64_t block;  // a block's number since the start (blocks_[block - firstBlock_])
    uint32_t offset;
  };
  uint8_t* BytesAt(const Ref& r) const { return blocks_[r.block - firstBlock_].get() + r.offset; }
  // Stores one line, the oldest having made room where the history is full.
  void Store(const Cell* cells);
  void DropOldest();

  std::deque<std::unique_ptr<uint8_t[]>> blocks_;
  std::unique_ptr<uint8_t[]> spare_;  // the last freed block, used again for the next
  uint64_t firstBlock_ = 0;
  size_t used_ = kBlockBytes;  // bytes used in the newest block
  std::deque<Ref> lines_;
  uint64_t added_ = 0;
};

}  // namespace tav
