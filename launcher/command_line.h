// The Windows rules the launcher writes its program's command line by, and the directories and
// programs that cmd.exe cannot be trusted with. Written for both character types so that the
// host's tests check the rules the Windows build runs by.
#pragma once

#include <cstddef>

// Characters quoteArgument writes for `argument`, its terminating NUL included. An argument
// that is not empty and holds no space, tab, newline, vertical tab or double quote is written as
// it is; any other is wrapped in double quotes, with a backslash before each double quote in it
// and every run of backslashes that then stands before a double quote doubled. So the rules by
// which CommandLineToArgvW and the C runtime split a command line give back exactly `argument`.
size_t quotedArgumentSize(const char* argument);
size_t quotedArgumentSize(const wchar_t* argument);

// Writes `argument` quoted into `out`, which holds quotedArgumentSize(argument) characters.
void quoteArgument(const char* argument, char* out);
void quoteArgument(const wchar_t* argument, wchar_t* out);

// The `count` arguments quoted, as a NULL-terminated vector in one block from std::malloc (the
// pointers, then the strings), for the runtime's exec functions, which join their arguments with
// single spaces and quote nothing. nullptr when there is no memory. Free it with std::free.
char** quoteArguments(const char* const* arguments, int count);
wchar_t** quoteArguments(const wchar_t* const* arguments, int count);

// Whether `argument` is exactly `-sh`, the switch of shell mode (case matters: `-SH` names a
// program).
bool isShellSwitch(const char* argument);
bool isShellSwitch(const wchar_t* argument);

// Whether `directory`, as given, begins with two separators (`\` or `/` each): a UNC path
// (`\\server\share\x`, `//server/share/x`, `\\?\UNC\server\share\x`) or another path that the
// current directory then reports as beginning with `\\` (`\\?\C:\x`). cmd.exe refuses such a
// current directory and runs in the Windows directory instead.
bool isUncPath(const char* directory);
bool isUncPath(const wchar_t* directory);

// Whether `program`, as given, names a batch file: it ends in `.bat` or `.cmd` in any case,
// after the trailing dots and spaces Windows drops from a file name. CreateProcess runs a batch
// file under cmd.exe.
bool isBatchFile(const char* program);
bool isBatchFile(const wchar_t* program);

// Whether the launch `DIRECTORY PROGRAM-OR-SWITCH ...` would run cmd.exe in a UNC directory:
// shell mode, or a batch file, in a directory for which isUncPath holds.
bool runsInterpreterInUncDirectory(const char* directory, const char* programOrSwitch);
bool runsInterpreterInUncDirectory(const wchar_t* directory, const wchar_t* programOrSwitch);
