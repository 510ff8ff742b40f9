// The C runtime subset used by the launcher: on Windows, the runtime's own wide functions, so
// that no argument, directory or command line passes through the ANSI code page (where a
// character it lacks becomes `?` or a best-fit look-alike, a fullwidth quote a real one). The
// launcher calls them by their generic names, as the POSIX stand-in gives them too, with what
// it must allow for in this runtime.
#pragma once

#include <direct.h>
#include <process.h>
#include <stdlib.h>

namespace crt {

// The character of arguments, directories and command lines.
using TChar = wchar_t;

inline int _tchdir(const TChar* directory) { return ::_wchdir(directory); }

inline intptr_t _texecvp(const TChar* program, const TChar* const* arguments) {
    return ::_wexecvp(program, arguments);
}

inline int _tsystem(const TChar* line) { return ::_wsystem(line); }

// The exec functions join the arguments into one command line with single spaces and quote
// nothing; the program splits that line again by the rules of CommandLineToArgvW.
constexpr bool kExecJoinsArgumentsUnquoted = true;

// system() runs `%COMSPEC% /c line`, and cmd /c drops the first and the last quote of a line
// that starts with one.
constexpr bool kInterpreterDropsOuterQuotes = true;

// cmd.exe does not run in a current directory that begins with `\\`: it runs in the Windows
// directory instead.
constexpr bool kInterpreterRefusesUncDirectory = true;

}  // namespace crt
