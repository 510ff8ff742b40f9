// What the launcher asks of the system on Linux: changing the current directory, starting a
// program the Windows way (a new process; the caller ends once it runs), and running a line
// through the command interpreter. Arguments stay bytes here, as Linux hands them over; the
// names and the settings below are the ones the Windows side declares over its wide characters,
// so the launcher calls one set of names on both.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace runtime {

// The character of arguments, directories and command lines.
using NativeChar = char;

// Makes `directory` the process's current directory: 0 on success, -1 (errno set) on failure.
int changeDirectory(const NativeChar* directory);

// Starts `program` as a new process with the NULL-terminated `arguments` (element 0 is the name
// the program sees as its own) and the caller's environment, directory and open descriptors.
// A name that holds a slash is tried as written, relative to the current directory; any other
// is looked for only in the directories of PATH (or /bin:/usr/bin when PATH is unset), as execvp
// does, so a program in the current directory runs only when named with a slash (`./prog`).
// Empty PATH entries, which execvp takes for the current directory, are skipped for the same
// reason. Once the program runs the caller ends at once with status 0, without waiting for it;
// the function returns -1 (errno set) only when nothing could be started.
intptr_t startFromPathAndExit(const NativeChar* program, const NativeChar* const* arguments);

// Starts exactly the file `program` (no search) as startFromPathAndExit does: ends the caller
// with status 0 once it runs, returns -1 (errno set) when it could not be started.
intptr_t startFileAndExit(const NativeChar* program, const NativeChar* const* arguments);

// Whether `path` names a file that exists and is not a directory.
bool isFile(const NativeChar* path);

// The value of the environment variable `name`, or nullptr when it is not set.
inline const NativeChar* environmentVariable(const NativeChar* name) { return getenv(name); }

// The current directory, as a string from malloc, or nullptr (errno set).
NativeChar* currentDirectory();

// The system's interpreter, /bin/sh, as a string from malloc, or nullptr.
NativeChar* systemInterpreterPath();

// Runs `interpreter -c line`, waits for it and puts its exit status in `status` (128 plus the
// signal number when a signal ended it). False when the interpreter could not be started:
// nothing ran then. Starts at most one process.
bool runThroughInterpreter(const NativeChar* interpreter, const NativeChar* line, int* status);

// The variable that lists where programs are looked for.
constexpr NativeChar kSearchPathVariable[] = "PATH";

// A program name without a slash is never looked for in the current directory, as execvp does.
inline bool searchesCurrentDirectory(const NativeChar*) { return false; }

// No variable names the interpreter: it is /bin/sh whatever the environment holds.
constexpr NativeChar kInterpreterVariable[] = "";

// sh -c takes a line as long as the system lets one argument be; no limit of its own.
constexpr size_t kInterpreterLineLimit = 0;

// sh -c takes its line as it is.
constexpr bool kInterpreterDropsOuterQuotes = false;

// sh runs in any directory it is started in.
constexpr bool kInterpreterRefusesUncDirectory = false;

// No program is handed to an interpreter because of its name: the search of
// startFromPathAndExit stands.
constexpr bool kBatchFilesRunUnderInterpreter = false;

}  // namespace runtime
