// The Win32 error code the Linux stand-in reports for a C library failure.
#pragma once

#include "win32_subset.h"

// The error Win32 gives for the same cause: a missing directory is ERROR_PATH_NOT_FOUND, a read
// that fails on the device ERROR_READ_FAULT, a network file system that lost its server a network
// error. Never ERROR_FILE_NOT_FOUND or ERROR_NO_MORE_FILES, which would tell the listing that the
// search found nothing or ended; a cause without a closer match is ERROR_GEN_FAILURE.
DWORD win32ErrorFromErrno(int error);
