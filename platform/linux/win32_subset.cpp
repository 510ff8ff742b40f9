// The per-thread last-error slot of the Linux stand-in, as Win32 keeps it for each thread, and
// the errno values behind the errors it holds.
#include "win32_subset.h"

#include <cerrno>

#include "errno_errors.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

DWORD win32ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EIO:
        return ERROR_READ_FAULT;
    case EUCLEAN:
        return ERROR_FILE_CORRUPT;
    case ESTALE:
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EREMOTEIO:
        return ERROR_UNEXP_NET_ERR;
    default:
        return ERROR_GEN_FAILURE;
    }
}
