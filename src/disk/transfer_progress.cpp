// The progress note of a disk transfer.
#include "disk/transfer_progress.h"

#include <cmath>

#include "tavterm/session.h"

namespace tav {

namespace {
constexpr double kNoteInterval = 0.25;  // seconds between two redraws of the note
}

std::string ProgressText(const std::string& label, const std::string& name, int64_t done,
                         int64_t total, double seconds) {
  const long long rate = seconds > 0 ? std::llround(static_cast<double>(done) / seconds) : 0;
  return label + " " + name + "  " + std::to_string(done) + " / " + std::to_string(total) +
         " bytes  " + std::to_string(rate) + " B/s";
}

TransferProgress::TransferProgress(Session& s, std::string label, std::string name, int64_t total)
    : s_(s), label_(std::move(label)), name_(std::move(name)), total_(total) {
  start_ = s_.io.clock.Now();
  Show(0);
}

void TransferProgress::Update(int64_t done) {
  if (s_.io.clock.Now() - last_ < kNoteInterval) return;
  Show(done);
}

void TransferProgress::Show(int64_t done) {
  last_ = s_.io.clock.Now();
  s_.io.display.SetNote(ProgressText(label_, name_, done, total_, last_ - start_));
  // A steady stream never lets the loop wait for input, where the screen is brought up to date.
  s_.io.display.Present();
}

void TransferProgress::Clear() {
  s_.io.display.SetNote("");
  s_.io.display.Present();
}

}  // namespace tav
