// Host errors to failure codes.
#include "platform/failure_codes.h"

#include <cerrno>

namespace tav {

// Sorts errno values into the program's failure codes, where the operation matters only by being
// kDevice or not: ENOENT gives 68 for a device and 53 otherwise. Unlisted values, 0 included,
// still yield a failure code, so call it only after an actual failure. File names are checked
// separately, without touching the host.
int FailureCodeForErrno(int err, HostOp op) {
  switch (err) {
    case ENOENT:
      return op == HostOp::kDevice ? kDeviceUnavailable : kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccess;
    case EROFS:
      return kAccessDenied;
    case ENOSPC:
#ifdef EDQUOT
    // Guarded because not every platform defines it.
    case EDQUOT:
#endif
    case EFBIG:
      return kDiskFull;
    case EIO:
      return (op == HostOp::kDevice) ? kDeviceIoError : kMediaError;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return op == HostOp::kDevice ? kDeviceUnavailable : kAccessDenied;
    case ENODEV:
    case ENXIO:
      return kDeviceUnavailable;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EBADF:
      return kFileNotOpen;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    default:
      return op == HostOp::kDevice ? kDeviceIoError : kPathFileAccess;
  }
}

int FileNameFailure(std::string_view name) {
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return kBadFileName;
  return 0;
}

}  // namespace tav
