// Process starting inside the POSIX stand-in of the C runtime, shared by _execvp and system and
// open to the stand-in's own tests, which start interpreters that cannot exist.
#pragma once

#include <sys/types.h>

namespace crt {

// Starts `program` with `arguments` as a child process and reports whether it is running: its
// process id once the program has been loaded, or -1 (errno set) when no attempt succeeded.
// With `searchPath`, a name without a slash is tried in each directory of PATH after it has
// been tried as written.
pid_t startProgram(const char* program, const char* const* arguments, bool searchPath);

// system() with a chosen interpreter, run as `interpreter -c line`.
int runInterpreter(const char* interpreter, const char* line);

}  // namespace crt
