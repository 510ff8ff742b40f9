// What the launcher asks of the system on Windows, always through the wide functions, so that
// no argument, directory or command line passes through the ANSI code page (where a character
// it lacks becomes `?` or a best-fit look-alike, a fullwidth quote a real one): the runtime's
// own where it does what the launcher needs, with what the launcher must allow for in them.
// Where the runtime would decide something the launcher must know first (which file runs, which
// interpreter, with which switches, what it returned), runtime.cpp does the work with the
// system's own calls. The Linux side declares the same names over bytes.
#pragma once

#include <direct.h>
#include <process.h>
#include <stdlib.h>

namespace runtime {

// The character of arguments, directories and command lines.
using NativeChar = wchar_t;

// Makes `directory` the process's current directory: 0 on success, -1 (errno set) on failure.
inline int changeDirectory(const NativeChar* directory) { return ::_wchdir(directory); }

// The runtime's _wexecvp: looks for `program` and starts it with the `arguments` joined into one
// command line with single spaces, unquoted; once it runs, ends the caller with status 0.
// Returns -1 only when it could not be started. Never called here (kBatchFilesRunUnderInterpreter:
// the launcher finds the program itself and calls startFileAndExit), only declared, so that the
// launcher compiles against one set of names.
inline intptr_t startFromPathAndExit(const NativeChar* program,
                                     const NativeChar* const* arguments) {
    return ::_wexecvp(program, arguments);
}

// Whether `path` names a file that exists and is not a directory: a folder named `tool.cmd` is
// no program.
bool isFile(const NativeChar* path);

// The value of the environment variable `name`, or nullptr when it is not set.
inline const NativeChar* environmentVariable(const NativeChar* name) { return ::_wgetenv(name); }

// The variable that lists where programs are looked for.
constexpr NativeChar kSearchPathVariable[] = L"PATH";

// Whether a program name that holds no directory is looked for in the current directory before
// PATH: NeedCurrentDirectoryForExePathW, which says no when the environment holds
// NoDefaultCurrentDirectoryInExePath.
bool searchesCurrentDirectory(const NativeChar* name);

// The current directory as GetCurrentDirectoryW reports it, as a string from malloc, or nullptr
// when it cannot be read or there is no memory.
NativeChar* currentDirectory();

// Starts exactly the file `program` (no search, no extension added: CreateProcessW with that
// name) with the `arguments` joined into one command line with single spaces, unquoted, and
// the launcher's environment, directory and inheritable handles; once it runs, ends the caller
// with status 0. Returns -1 only when it could not be started. (The runtime's _wexecv would add
// the extensions again to a name without one, and so could start another file.)
intptr_t startFileAndExit(const NativeChar* program, const NativeChar* const* arguments);

// The variable that may name the interpreter, when it names a file by its full path.
constexpr NativeChar kInterpreterVariable[] = L"COMSPEC";

// The system's own interpreter: cmd.exe in the system directory (GetSystemDirectoryW), as a
// string from malloc, or nullptr.
NativeChar* systemInterpreterPath();

// Runs `interpreter /d /c line` (exactly that file, CreateProcessW with its name; /d: no AutoRun
// commands from the registry), waits for it and puts its exit status, whatever its value (-1,
// 259, 0xC0000005), in `status`. False when it could not be started: nothing ran then. Starts at
// most one process.
bool runThroughInterpreter(const NativeChar* interpreter, const NativeChar* line, int* status);

// The most characters cmd.exe takes in the line it runs; a longer one it does not run.
constexpr size_t kInterpreterLineLimit = 8191;

// cmd /c drops the first and the last quote of a line that starts with one.
constexpr bool kInterpreterDropsOuterQuotes = true;

// cmd.exe does not run in a current directory that begins with `\\`: it runs in the Windows
// directory instead.
constexpr bool kInterpreterRefusesUncDirectory = true;

// CreateProcess runs a file ending in .bat or .cmd under cmd.exe, which reads its command line
// by rules of its own: the launcher finds the program itself and starts cmd.exe for a batch file.
constexpr bool kBatchFilesRunUnderInterpreter = true;

}  // namespace runtime
