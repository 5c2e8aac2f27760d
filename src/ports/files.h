// Disk files under the program's fixed channel numbers (2 transmit source, 3 receive target,
// 4 session log), directory search and free space. Failures go to the failure handler with the
// program's failure codes (its bar is shown before the call returns); the failed operation then
// has no effect. The opens, EmptyForWriting and Write return whether they worked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

inline constexpr int kPortChannel = 1;
inline constexpr int kSourceChannel = 2;
inline constexpr int kTargetChannel = 3;
inline constexpr int kLogChannel = 4;

struct DirEntry {
  std::string name;  // the whole name as the file system gives it, in code page 437
  bool directory = false;
};

// Names are code page 437 text, as typed. Only regular files and character devices other than
// terminals are disk files: any other kind is refused with 75, and a regular file that another
// channel holds with 55; an open never waits.
class Files {
 public:
  virtual ~Files() = default;
  // Opens the file for writing, creating it when there is none. What an existing file holds
  // stays until EmptyForWriting (or the first write); a channel closed before that leaves the
  // file as it was, and removes one that the open created.
  virtual bool OpenForWriting(int channel, const std::string& name) = 0;
  // Empties the file opened with OpenForWriting: the writes start from nothing. Does nothing
  // (and works) the second time or for a channel opened otherwise.
  virtual bool EmptyForWriting(int channel) = 0;
  // Opens for appending, creating it; every write goes to the end of the file.
  virtual bool OpenForAppend(int channel, const std::string& name) = 0;
  // Opens an existing file for binary reading. When no file has the name, the one whose name
  // differs from it only in case is opened, or else the one the directory listing shows cut to
  // it ("firmwar~.bin"); with several, none is (53, naming them).
  virtual bool OpenForReading(int channel, const std::string& name) = 0;
  virtual bool IsOpen(int channel) const = 0;
  virtual int64_t Length(int channel) = 0;
  // Reads up to n bytes from the current position.
  virtual std::string Read(int channel, size_t n) = 0;
  // Writes all the bytes; false when any of them did not go (some may have).
  virtual bool Write(int channel, std::string_view bytes) = 0;
  // Closing a channel that is not open does nothing.
  virtual void Close(int channel) = 0;
  virtual void CloseAll() = 0;
  // The entries matching a filespec (a path and a name pattern) with "*" and "?"; none raises 53
  // ("File not found"), a missing directory 76.
  virtual std::vector<DirEntry> Search(const std::string& filespec) = 0;
  // Free bytes of the file system holding the filespec's directory.
  virtual int64_t FreeBytes(const std::string& filespec) = 0;
};

}  // namespace tav
