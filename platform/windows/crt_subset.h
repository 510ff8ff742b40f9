// The C runtime subset used by the launcher: on Windows, the runtime's own functions, under the
// same names the POSIX stand-in gives them.
#pragma once

#include <direct.h>
#include <process.h>
#include <stdlib.h>

namespace crt {
using ::_chdir;
using ::_execvp;
using ::system;
}  // namespace crt
