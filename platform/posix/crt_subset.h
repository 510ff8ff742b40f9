// POSIX stand-in for the part of the Windows C runtime the launcher calls: changing the current
// directory, starting a program the Windows way (a new process; the caller ends once it runs),
// and running a line through the command interpreter. The names live in namespace crt because
// POSIX has a system() of its own with different results.
#pragma once

#include <cstdint>

namespace crt {

// Makes `directory` the process's current directory: 0 on success, -1 (errno set) on failure.
int _chdir(const char* directory);

// Starts `program` as a new process with the NULL-terminated `arguments` (element 0 is the name
// the program sees as its own) and the caller's environment, directory and open descriptors.
// The name is tried as written, relative to the current directory, then in each directory of
// PATH when it holds no slash. Once the program runs the caller ends at once with status 0,
// without waiting for it; the function returns -1 (errno set) only when nothing could be started.
intptr_t _execvp(const char* program, const char* const* arguments);

// Runs `line` through /bin/sh -c, waits for it, and returns its exit status (128 plus the signal
// number when a signal ended it), or -1 when the interpreter could not be started.
int system(const char* line);

}  // namespace crt
