// The per-thread last-error slot of the POSIX stand-in, as Win32 keeps it for each thread.
#include "win32_subset.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }
