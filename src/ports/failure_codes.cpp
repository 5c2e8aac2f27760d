// Host errors to failure codes: one table, a column per kind of operation.
#include "ports/failure_codes.h"

#include <sys/stat.h>

#include <cerrno>

namespace tav {

namespace {

// Turns an errno value into one of the program's failure codes through a fixed table with a column
// for each kind of operation. FailureCodeForErrno finds the row by errno and the column by HostOp,
// and uses a catch-all row for values the table does not list. OpenFailureCode comes before it for
// disk file opens, since ENOENT alone does not tell a missing directory from a missing file.
// FileNameFailure judges a name by its text alone, without asking the system.
struct ErrnoRow {
  int err;
  int onName;    // open, directory search
  int onFile;    // read, write, close, size of an open disk file
  int onDevice;  // the serial device: a device that cannot be opened or is in use is 68
};

// clang-format off
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT,       kFileNotFound,      kFileNotFound,      kDeviceUnavailable},
    {ENOTDIR,      kPathNotFound,      kPathNotFound,      kDeviceUnavailable},
    {ELOOP,        kPathNotFound,      kPathNotFound,      kDeviceUnavailable},
    {EACCES,       kPathFileAccess,    kPathFileAccess,    kDeviceUnavailable},
    {EPERM,        kPathFileAccess,    kPathFileAccess,    kDeviceUnavailable},
    {EISDIR,       kPathFileAccess,    kPathFileAccess,    kDeviceUnavailable},
    {ENOTTY,       kPathFileAccess,    kPathFileAccess,    kDeviceUnavailable},
    {EROFS,        kAccessDenied,      kAccessDenied,      kDeviceUnavailable},
    {EBUSY,        kAccessDenied,      kAccessDenied,      kDeviceUnavailable},
    {ETXTBSY,      kAccessDenied,      kAccessDenied,      kDeviceUnavailable},
    {EWOULDBLOCK,  kAccessDenied,      kAccessDenied,      kDeviceUnavailable},
    {EDEADLK,      kAccessDenied,      kAccessDenied,      kDeviceUnavailable},
    {ENOLCK,       kAccessDenied,      kAccessDenied,      kDeviceUnavailable},
    {ENOSPC,       kDiskFull,          kDiskFull,          kDeviceIoError},
    {EDQUOT,       kDiskFull,          kDiskFull,          kDeviceIoError},
    {EFBIG,        kDiskFull,          kDiskFull,          kDeviceIoError},
    {EIO,          kMediaError,        kMediaError,        kDeviceIoError},
    {EMEDIUMTYPE,  kMediaError,        kMediaError,        kDeviceUnavailable},
    {ENOMEDIUM,    kDiskNotReady,      kDiskNotReady,      kDeviceUnavailable},
    {ETIMEDOUT,    kDiskNotReady,      kDiskNotReady,      kDeviceTimeout},
    {ENODEV,       kDeviceUnavailable, kDeviceUnavailable, kDeviceUnavailable},
    {ENXIO,        kDeviceUnavailable, kDeviceUnavailable, kDeviceUnavailable},
    {EMFILE,       kTooManyFiles,      kTooManyFiles,      kTooManyFiles},
    {ENFILE,       kTooManyFiles,      kTooManyFiles,      kTooManyFiles},
    {EBADF,        kFileNotOpen,       kFileNotOpen,       kFileNotOpen},
    {ENAMETOOLONG, kBadFileName,       kBadFileName,       kDeviceUnavailable},
    {EILSEQ,       kBadFileName,       kBadFileName,       kDeviceUnavailable},
    {EINVAL,       kBadFileName,       kPathFileAccess,    kDeviceUnavailable},
    {EEXIST,       kFileAlreadyExists, kFileAlreadyExists, kDeviceUnavailable},
    {EPIPE,        kDeviceIoError,     kDeviceIoError,     kDeviceIoError},
    {ENOMEM,       kOutOfMemory,       kOutOfMemory,       kOutOfMemory},
};
// Most other refusals of the system are access errors; on the device, line trouble.
constexpr ErrnoRow kOtherErrors = {0, kPathFileAccess, kPathFileAccess, kDeviceIoError};
// clang-format on

bool IsDirectory(const std::string& path) {
  // stat follows symbolic links, so a link to a directory counts as one; when stat fails for
  // whatever reason, the answer is false.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int FailureCodeForErrno(int err, HostOp op) {
  // Starting from the catch-all row means that an errno without a row of its own still gets a
  // code.
  const ErrnoRow* row = &kOtherErrors;
  // The first match wins, so where two errno names share one value the earlier row decides.
  for (const ErrnoRow& r : kErrnoTable) {
    if (r.err == err) {
      row = &r;
      break;
    }
  }
  switch (op) {
    case HostOp::kOpen:
    case HostOp::kSearch:
      return row->onName;
    case HostOp::kDevice:
      return row->onDevice;
    // Read, write, close and size share this column: EINVAL gives 75 here but 64 for an open or a
    // search.
    default:
      return row->onFile;
  }
}

int OpenFailureCode(const std::string& path, int err) {
  if (path.empty()) return kBadFileName;
  if (err == ENOENT) {
    // For "logs/a.txt" the parent checked is "logs". A name without a slash lies in the current
    // directory, so only the file can be missing.
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos) {
      // In "/a.txt" the slash is at 0 and the text before it is empty, so the root has to be named
      // explicitly.
      const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
      if (!IsDirectory(parent)) return kPathNotFound;
    }
    return kFileNotFound;
  }
  return FailureCodeForErrno(err, HostOp::kOpen);
}

int FileNameFailure(std::string_view name) {
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return kBadFileName;
  return 0;
}

}  // namespace tav
