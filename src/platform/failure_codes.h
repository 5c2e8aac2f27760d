// The one table from host errors (errno) to the program's failure codes.
#pragma once

#include <string_view>

namespace tav {

// Failure codes the program raises itself.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kFileNotOpen = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kComBufferOverflow = 69;
inline constexpr int kAccessDenied = 70;
inline constexpr int kMediaError = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;

// What the failing operation was doing; the same errno can mean different things.
enum class HostOp { kOpen, kRead, kWrite, kClose, kSearch, kSize, kDevice };

// The failure code for a host error.
int FailureCodeForErrno(int err, HostOp op);

// 64 for a name that is empty or holds "*" or "?", else 0.
int FileNameFailure(std::string_view name);

}  // namespace tav
