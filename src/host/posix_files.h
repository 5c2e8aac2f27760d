// Disk files, directory search and free space on a POSIX file system, under the fixed channel
// numbers 2 to 4; every failure goes to the failure sink and the operation then has no effect.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ports/failure.h"
#include "ports/files.h"

namespace tav {

class PosixFiles : public Files {
 public:
  PosixFiles() { fds_.fill(-1); }
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  // The failure handler; without one, failures are silently dropped.
  void SetFailureSink(FailureSink* sink) { sink_ = sink; }

  void OpenForWriting(int channel, const std::string& name) override;
  void OpenForAppend(int channel, const std::string& name) override;
  void OpenForReading(int channel, const std::string& name) override;
  bool IsOpen(int channel) const override;
  int64_t Length(int channel) override;
  std::string Read(int channel, size_t n) override;
  void Write(int channel, std::string_view bytes) override;
  void Close(int channel) override;
  void CloseAll() override;
  std::vector<DirEntry> Search(const std::string& filespec) override;
  int64_t FreeBytes(const std::string& filespec) override;

 private:
  static constexpr int kFirstChannel = 2;
  static constexpr int kLastChannel = 4;

  void Fail(int code);
  // The descriptor of an open channel, or -1 after raising 52.
  int OpenFd(int channel);
  // Checks channel and name before an open; false after raising the failure.
  bool MayOpen(int channel, const std::string& name);
  // Opens with the flags, raising the failure of a refused open; -1 then.
  int OpenFile(const std::string& name, int flags);

  std::array<int, kLastChannel + 1> fds_;
  FailureSink* sink_ = nullptr;
};

// How a filespec is searched: the directory to read ("." when the filespec names none)
// and the name pattern, with "*.*" for an empty filespec or one ending in "/", ":" or "\".
struct FileSearch {
  std::string directory;
  std::string pattern;
};
FileSearch SplitFilePattern(std::string_view filespec);

// Whether a file name matches a DOS name pattern. Name and pattern are each split at their last
// dot into a name part and an extension (none when there is no dot; "." and ".." are all name
// part). The parts are matched separately: "*" stands for any run of characters, "?" for any
// one character or for nothing at the end of a part. So "*.*" matches every name, with or
// without an extension, while "*" matches only names without one. Letters match regardless of
// case.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

}  // namespace tav
