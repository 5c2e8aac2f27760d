// The progress note of a disk transfer.
#include "disk/transfer_progress.h"

#include <climits>
#include <cstdio>

#include "session/session.h"

namespace tav {

namespace {

constexpr double kNoteInterval = 0.25;  // seconds between two redraws of the note

// Bytes per second rounded half away from zero, as llround does, without the maths library. A
// note after the first comes at least kNoteInterval after the start, so the rate always fits.
long long Rate(int64_t done, double seconds) {
  if (!(seconds > 0)) return 0;
  const double r = static_cast<double>(done) / seconds;
  const double a = r < 0 ? -r : r;
  if (!(a < 9.2e18)) return r < 0 ? LLONG_MIN : LLONG_MAX;
  long long n = static_cast<long long>(a);
  if (a - static_cast<double>(n) >= 0.5) ++n;
  return r < 0 ? -n : n;
}

}  // namespace

std::string ProgressText(const std::string& label, const std::string& name, int64_t done,
                         int64_t total, double seconds) {
  const long long rate = Rate(done, seconds);
  return label + " " + name + "  " + std::to_string(done) + " / " + std::to_string(total) +
         " bytes  " + std::to_string(rate) + " B/s";
}

std::string FinalNoteText(const std::string& label, const std::string& name, int64_t done,
                          int64_t total, double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds > 0 && seconds < 1e9 ? seconds : 0.0);
  return label + " " + name + "  " + std::to_string(done) + " / " + std::to_string(total) +
         " bytes  " + time;
}

TransferProgress::TransferProgress(Session& s, std::string label, std::string name, int64_t total)
    : s_(s), label_(std::move(label)), name_(std::move(name)), total_(total) {
  start_ = s_.io.clock.Now();
  s_.loop.noteClearAt = 0;  // a finished transfer's note gives way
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

void TransferProgress::Finish(int64_t done) {
  const double now = s_.io.clock.Now();
  s_.io.display.SetNote(FinalNoteText(label_, name_, done, total_, now - start_));
  s_.io.display.Present();
  s_.loop.noteClearAt = now + kFinalNoteSeconds;
}

}  // namespace tav
