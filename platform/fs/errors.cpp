/*
 * Folds host errno values onto a smaller set of platform codes and records the result as the last
 * error for failing calls.
 */
#include "platform/fs/errors.h"

#include <cerrno>

#include "platform/kernel/error.h"

namespace plat::fs::detail {

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return err::kSuccess;
    case ENOENT:
      // The host also gives ENOENT for a missing parent folder, so callers check parentExists
      // first and report kPathNotFound themselves.
      return err::kFileNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:  // a symbolic link met with O_NOFOLLOW: never followed
      return err::kAccessDenied;
    case EEXIST:
      return err::kFileExists;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    case ENOTEMPTY:
      return err::kDirNotEmpty;
    case ENAMETOOLONG:
      return err::kInvalidName;
    case ENOMEM:
      return err::kNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
      return err::kSharingViolation;
    case EINVAL:
      return err::kInvalidParameter;
    case EBADF:
      return err::kInvalidHandle;
    // Unlisted values, EIO for one, still count as failures.
    default:
      return err::kGenFailure;
  }
}

bool FailErrno() {
  // Reads errno as it stands, so callers save and restore it around cleanup such as close.
  SetLastError(ErrorFromErrno(errno));
  return false;
}

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

}  // namespace plat::fs::detail
