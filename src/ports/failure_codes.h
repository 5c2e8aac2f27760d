// The one table from host errors (errno) to the program's failure codes.
#pragma once

#include <string>
#include <string_view>

namespace tav {

// Failure codes the program raises itself.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kFileNotOpen = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kComBufferOverflow = 69;
inline constexpr int kAccessDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kMediaError = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;

// What the failing operation was doing; the same errno can mean different things. kOpen and
// kSearch work on a name; kRead, kWrite, kClose and kSize on an open disk file; kDevice is any
// operation on the serial device (its open, a lock on it, its reads and writes).
enum class HostOp { kOpen, kRead, kWrite, kClose, kSearch, kSize, kDevice };

// The failure code for a host error. EAGAIN is a lock conflict here (flock with LOCK_NB); a read
// that merely finds no data must not come this way.
int FailureCodeForErrno(int err, HostOp op);

// The failure code for a failed open(2) of a disk file: like FailureCodeForErrno(err, kOpen),
// except that ENOENT is told apart by the path: a directory in it that does not exist gives 76
// ("Path not found"), a missing file 53 ("File not found"); an empty path gives 64.
int OpenFailureCode(const std::string& path, int err);

// 64 for a name that is empty or holds "*" or "?", else 0.
int FileNameFailure(std::string_view name);

}  // namespace tav
