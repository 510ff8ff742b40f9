// Process starting inside the POSIX stand-in of the C runtime, shared by _execvp, _execv and
// runInterpreter.
#pragma once

#include <sys/types.h>

namespace crt {

// Starts `program` with `arguments` as a child process and reports whether it is running: its
// process id once the program has been loaded, or -1 (errno set) when no attempt succeeded.
// With `searchPath`, a name without a slash is tried only in the directories of PATH, as
// _execvp describes.
pid_t startProgram(const char* program, const char* const* arguments, bool searchPath);

}  // namespace crt
