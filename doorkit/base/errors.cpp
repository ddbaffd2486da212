/*
 * Maps errno values to DOS error numbers and throws them as exceptions that carry the exit code.
 * ThrowIoError maps first, and the RuntimeError constructor builds the log line from the mapped
 * number, so exit code and log line agree.
 */
#include "doorkit/base/errors.h"

#include <cerrno>

namespace doorkit {

// The detail stays out of the logged reason; a catcher reads it through detail().
RuntimeError::RuntimeError(int dos_code, std::string detail)
    : EndProgram(dos_code, RuntimeErrorLogLine(dos_code)), detail_(std::move(detail)) {}

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDosDiskWriteError;
    // EIO has no case, so it gives 101 when writing and 100 when reading.
    default: return writing ? kDosDiskWriteError : kDosDiskReadError;
  }
}

void ThrowIoError(int err, bool writing, const std::string& detail) {
  throw RuntimeError(DosErrorFromErrno(err, writing), detail);
}

std::string RuntimeErrorLogLine(int dos_code) {
  return "Runtime error " + std::to_string(dos_code) + " at 0000:0000 within door, back to the BBS.";
}

}  // namespace doorkit
