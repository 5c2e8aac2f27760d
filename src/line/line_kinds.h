// The kinds of line a device name can open: a test of the name's form and a maker of the line.
// The device port asks the table once, when the device is named; a new kind of line is its own
// file pair and one entry in LineKinds.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "line/line.h"

namespace tav {

struct LineKind {
  const char* name;
  bool (*takes)(const std::string& device);  // whether the name has this kind's form
  std::unique_ptr<Line> (*make)();           // a closed line of this kind
};

template <class KindOfLine>
std::unique_ptr<Line> MakeLine() {
  return std::make_unique<KindOfLine>();
}

// The program's kinds, asked in order; the last, the termios line, takes any name.
std::span<const LineKind> LineKinds();

// The first of `kinds` that takes `device`, or null.
const LineKind* KindOf(std::span<const LineKind> kinds, const std::string& device);

}  // namespace tav
