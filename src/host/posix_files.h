// Disk files, directory search and free space on a POSIX file system, under the fixed channel
// numbers 2 to 4; every failure goes to the failure sink and the operation then has no effect.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ports/failure.h"
#include "ports/files.h"

namespace tav {

// Names are taken in code page 437 and handed to the file system in the locale's encoding; the
// names a search gives back are in code page 437 again.
class PosixFiles : public Files {
 public:
  PosixFiles() { fds_.fill(-1); }
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  // The failure handler; without one, failures are silently dropped.
  void SetFailureSink(FailureSink* sink) { sink_ = sink; }

  bool OpenForWriting(int channel, const std::string& name) override;
  bool EmptyForWriting(int channel) override;
  bool OpenForAppend(int channel, const std::string& name) override;
  bool OpenForReading(int channel, const std::string& name) override;
  bool IsOpen(int channel) const override;
  int64_t Length(int channel) override;
  std::string Read(int channel, size_t n) override;
  bool Write(int channel, std::string_view bytes) override;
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
  enum class Access { kWrite, kAppend, kRead };
  // Opens the typed name without waiting, checks what was opened, then makes it blocking. For
  // writing, `created` tells whether the open made the file. Raises the failure of a refused
  // open and gives -1.
  int OpenFile(const std::string& typed, Access access, bool* created = nullptr);
  // Whether a file of this status may be opened; raises 75 for a kind that is no disk file and 55
  // for a regular file another channel holds (the same device and inode, so links count).
  bool MayUse(const struct stat& st, int fd = -1);
  bool OpenElsewhere(const struct stat& st) const;
  // Before a channel opened for writing is closed: a file its open created and nothing was
  // written to is removed again.
  void RemoveUnwritten(int channel);
  // For a name to read that does not exist: the one entry of its directory that differs from it
  // only in case takes its place, or else, for a name with "~", the one entry the listing shows
  // cut to it. With several, raises 53 with a note naming them; false then.
  bool FindByCase(std::string& name);

  // A channel opened for writing and not emptied yet: the file holds what it held. `path` is
  // set when the open created it, so that a close before any write removes it again.
  struct Unwritten {
    bool pending = false;
    std::string path;
  };

  std::array<int, kLastChannel + 1> fds_;
  std::array<Unwritten, kLastChannel + 1> unwritten_;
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
