// POSIX stand-in for the part of the Windows C runtime the launcher calls: changing the current
// directory, starting a program the Windows way (a new process; the caller ends once it runs),
// and running a line through the command interpreter. The names live in namespace crt because
// POSIX has a system() of its own with different results. Arguments stay bytes here, as POSIX
// hands them over; the generic names and the settings below are the ones the Windows side
// gives its wide runtime, so the launcher calls one set of names on both.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace crt {

// Makes `directory` the process's current directory: 0 on success, -1 (errno set) on failure.
int _chdir(const char* directory);

// Starts `program` as a new process with the NULL-terminated `arguments` (element 0 is the name
// the program sees as its own) and the caller's environment, directory and open descriptors.
// The name is tried as written, relative to the current directory, then in each directory of
// PATH when it holds no slash. Once the program runs the caller ends at once with status 0,
// without waiting for it; the function returns -1 (errno set) only when nothing could be started.
intptr_t _execvp(const char* program, const char* const* arguments);

// Starts exactly the file `program` (no search) as _execvp does: ends the caller with status 0
// once it runs, returns -1 (errno set) when it could not be started.
intptr_t _execv(const char* program, const char* const* arguments);

// 0 when `path` exists (mode 0), -1 (errno set) otherwise.
int _access(const char* path, int mode);

// The current directory, as a string from malloc, or nullptr (errno set).
char* _getcwd();

// The interpreter of system(), /bin/sh, as a string from malloc, or nullptr.
char* interpreterPath();

// Runs `line` through /bin/sh -c, waits for it, and returns its exit status (128 plus the signal
// number when a signal ended it), or -1 when the interpreter could not be started.
int system(const char* line);

// The character of arguments, directories and command lines.
using TChar = char;

inline int _tchdir(const TChar* directory) { return _chdir(directory); }

inline intptr_t _texecvp(const TChar* program, const TChar* const* arguments) {
    return _execvp(program, arguments);
}

inline int _tsystem(const TChar* line) { return system(line); }

inline intptr_t _texecv(const TChar* program, const TChar* const* arguments) {
    return _execv(program, arguments);
}

inline int _taccess(const TChar* path, int mode) { return _access(path, mode); }

inline const TChar* _tgetenv(const TChar* name) { return getenv(name); }

inline TChar* _tgetcwd() { return _getcwd(); }

// The variable that lists where programs are looked for.
constexpr TChar kSearchPathVariable[] = "PATH";

// A POSIX program receives its arguments as a vector, never as one line to split again.
constexpr bool kExecJoinsArgumentsUnquoted = false;

// sh -c takes its line as it is.
constexpr bool kInterpreterDropsOuterQuotes = false;

// sh runs in any directory it is started in.
constexpr bool kInterpreterRefusesUncDirectory = false;

// No program is handed to an interpreter because of its name: the runtime's own search stands.
constexpr bool kBatchFilesRunUnderInterpreter = false;

}  // namespace crt
