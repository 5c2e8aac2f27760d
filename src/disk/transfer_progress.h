// The progress note of a running disk transfer on row 25: file, bytes so far of the total and
// the rate, redrawn at most four times a second; at the end of a whole transfer its final
// figures for a few seconds.
#pragma once

#include <cstdint>
#include <string>

namespace tav {

struct Session;

class TransferProgress {
 public:
  // `label` is "Rcv" or "Xmt"; shows the note for 0 bytes at once.
  TransferProgress(Session& s, std::string label, std::string name, int64_t total);
  // Shows `done` bytes, unless the note was redrawn less than a quarter second ago.
  void Update(int64_t done);
  // Removes the note.
  void Clear();
  // The transfer ran to its end: its final figures stay on row 25 for kFinalNoteSeconds (the
  // terminal loop takes them away, or the next command key does).
  void Finish(int64_t done);

 private:
  void Show(int64_t done);

  Session& s_;
  std::string label_, name_;
  int64_t total_;
  double start_, last_;
};

inline constexpr double kFinalNoteSeconds = 3.0;

// "Rcv MEM.BIN  1200 / 4096 bytes  960 B/s".
std::string ProgressText(const std::string& label, const std::string& name, int64_t done,
                         int64_t total, double seconds);
// "Rcv MEM.BIN  4096 / 4096 bytes  4.3 s": the whole time, in tenths of a second.
std::string FinalNoteText(const std::string& label, const std::string& name, int64_t done,
                          int64_t total, double seconds);

}  // namespace tav
