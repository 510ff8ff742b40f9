// POSIX stand-in for the part of the Windows C runtime the launcher calls: changing the current
// directory, starting a program the Windows way (a new process; the caller ends once it runs),
// and running a line through the command interpreter. The names live in namespace crt because
// POSIX has functions of its own under some of them, with other results. Arguments stay bytes
// here, as POSIX hands them over; the generic names and the settings below are the ones the
// Windows side gives its wide runtime, so the launcher calls one set of names on both.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace crt {

// Makes `directory` the process's current directory: 0 on success, -1 (errno set) on failure.
int _chdir(const char* directory);

// Starts `program` as a new process with the NULL-terminated `arguments` (element 0 is the name
// the program sees as its own) and the caller's environment, directory and open descriptors.
// A name that holds a slash is tried as written, relative to the current directory; any other
// is looked for only in the directories of PATH (or /bin:/usr/bin when PATH is unset), as execvp
// does, so a program in the current directory runs only when named with a slash (`./prog`).
// Empty PATH entries, which execvp takes for the current directory, are skipped for the same
// reason. Once the program runs the caller ends at once with status 0, without waiting for it;
// the function returns -1 (errno set) only when nothing could be started.
intptr_t _execvp(const char* program, const char* const* arguments);

// Starts exactly the file `program` (no search) as _execvp does: ends the caller with status 0
// once it runs, returns -1 (errno set) when it could not be started.
intptr_t _execv(const char* program, const char* const* arguments);

// Whether `path` names a file that exists and is not a directory.
bool isFile(const char* path);

// The current directory, as a string from malloc, or nullptr (errno set).
char* _getcwd();

// The system's interpreter, /bin/sh, as a string from malloc, or nullptr.
char* systemInterpreterPath();

// Runs `interpreter -c line`, waits for it and puts its exit status in `status` (128 plus the
// signal number when a signal ended it). False when the interpreter could not be started:
// nothing ran then. Starts at most one process.
bool runInterpreter(const char* interpreter, const char* line, int* status);

// The character of arguments, directories and command lines.
using TChar = char;

inline int _tchdir(const TChar* directory) { return _chdir(directory); }

inline intptr_t _texecvp(const TChar* program, const TChar* const* arguments) {
    return _execvp(program, arguments);
}

inline intptr_t _texecv(const TChar* program, const TChar* const* arguments) {
    return _execv(program, arguments);
}

inline const TChar* _tgetenv(const TChar* name) { return getenv(name); }

inline TChar* _tgetcwd() { return _getcwd(); }

// The variable that lists where programs are looked for.
constexpr TChar kSearchPathVariable[] = "PATH";

// A program name without a slash is never looked for in the current directory, as execvp does.
inline bool searchesCurrentDirectory(const TChar*) { return false; }

// No variable names the interpreter: it is /bin/sh whatever the environment holds.
constexpr TChar kInterpreterVariable[] = "";

// sh -c takes a line as long as the system lets one argument be; no limit of its own.
constexpr size_t kInterpreterLineLimit = 0;

// A POSIX program receives its arguments as a vector, never as one line to split again.
constexpr bool kExecJoinsArgumentsUnquoted = false;

// sh -c takes its line as it is.
constexpr bool kInterpreterDropsOuterQuotes = false;

// sh runs in any directory it is started in.
constexpr bool kInterpreterRefusesUncDirectory = false;

// No program is handed to an interpreter because of its name: the runtime's own search stands.
constexpr bool kBatchFilesRunUnderInterpreter = false;

}  // namespace crt
