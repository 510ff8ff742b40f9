// The Windows rules the launcher writes its program's command line by, the command line of
// cmd.exe for a batch file, and the directories and programs that cmd.exe cannot be trusted with.
// Written for both character types so that the host's tests check the rules the Windows build
// runs by.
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
// pointers, then the strings), for runtime::startFileAndExit, which on Windows joins its
// arguments with single spaces and quotes nothing. nullptr when there is no memory. Free it with std::free.
char** quoteArguments(const char* const* arguments, int count);
wchar_t** quoteArguments(const wchar_t* const* arguments, int count);

// Whether `argument` is exactly `-sh`, the switch of shell mode (case matters: `-SH` names a
// program).
bool isShellSwitch(const char* argument);
bool isShellSwitch(const wchar_t* argument);

// Whether `directory` begins with two separators (`\` or `/` each): a UNC path
// (`\\server\share\x`, `//server/share/x`, `\\?\UNC\server\share\x`) or another path that begins
// with `\\` (`\\?\C:\x`, `\\.\C:\x`). cmd.exe refuses such a current directory and runs in the
// Windows directory instead.
bool isUncPath(const char* directory);
bool isUncPath(const wchar_t* directory);

// Whether `path` is a full path by the Windows rules: a drive letter, `:` and a separator
// (`C:\x`, `C:/x`), or two separators (`\\server\share\x`, `\\?\C:\x`). `\x` (the root of the
// current drive), `C:x` (relative to that drive's current directory) and a bare name are not:
// each is resolved against something the caller's current directory decides.
bool isFullPath(const char* path);
bool isFullPath(const wchar_t* path);

// Whether `program` names a batch file: it ends in `.bat` or `.cmd` in any case, after the
// trailing dots and spaces Windows drops from a file name. CreateProcess runs a batch file under
// cmd.exe.
bool isBatchFile(const char* program);
bool isBatchFile(const wchar_t* program);

// Whether `program` names cmd.exe itself: its last part is `cmd.exe` in any case, after the
// trailing dots and spaces Windows drops.
bool isCommandInterpreter(const char* program);
bool isCommandInterpreter(const wchar_t* program);

// Whether running `programOrSwitch` (the switch of shell mode, or the program as found) in the
// current directory `directory` (as the system reports it) would run cmd.exe in a UNC
// directory: shell mode, a batch file or cmd.exe, in a directory for which isUncPath holds.
bool runsInterpreterInUncDirectory(const char* directory, const char* programOrSwitch);
bool runsInterpreterInUncDirectory(const wchar_t* directory, const wchar_t* programOrSwitch);

// --- cmd.exe running a batch file
// cmd.exe reads the line of a batch file by its own rules: outside double quotes `&`, `|`, `<`,
// `>`, `^`, `(` and `)` are its own, and spaces, tabs, `,`, `;` and `=` end an argument of the
// batch file; inside double quotes all of them are plain characters. It replaces `%name%` inside
// quotes too, and has no way to write a `"` inside quotes; a CR or LF ends its line.

// How an argument reaches a batch file: as it is, wrapped in double quotes (an empty one, or
// one holding a character below 0x21, DEL, `&`, `|`, `<`, `>`, `^`, `(`, `)`, `,`, `;`, `=` or
// `!`), or not at all (one holding `"`, `%`, CR or LF).
enum class BatchForm { kBare, kQuoted, kRefused };
BatchForm batchArgumentForm(const char* argument);
BatchForm batchArgumentForm(const wchar_t* argument);

// Characters, NUL included, of the arguments for cmd.exe that run the batch file `script` with
// `count` arguments, or 0 when the script's path or an argument is refused (`"`, `%`, CR or LF):
//   /d /e:ON /v:OFF /s /c ""SCRIPT" ARGUMENT ..."
// (no AutoRun commands, command extensions on, delayed expansion of `!name!` off; /s makes
// cmd.exe drop exactly the outer pair of quotes). The script's path is always quoted, with `.\`
// before a name that holds no `\`, `/` or `:` (cmd.exe would look for that name along PATH); each
// argument follows in the form batchArgumentForm gives, after one space. In a quoted argument the
// run of backslashes before the closing quote is doubled: cmd.exe hands `%*` on as it stands, and
// a program that then splits it by the rules of CommandLineToArgvW would read `\"` as a quote
// inside the argument and run it into the next one.
size_t batchCommandSize(const char* script, const char* const* arguments, int count);
size_t batchCommandSize(const wchar_t* script, const wchar_t* const* arguments, int count);

// The switches at the start of those arguments; what follows them is the line cmd.exe runs, the
// one its length limit applies to.
constexpr char kBatchSwitches[] = "/d /e:ON /v:OFF /s /c ";
constexpr size_t kBatchSwitchesLength = sizeof kBatchSwitches - 1;

// Writes those arguments into `out`, which holds batchCommandSize(...) characters (not 0).
void writeBatchCommand(const char* script, const char* const* arguments, int count, char* out);
void writeBatchCommand(const wchar_t* script, const wchar_t* const* arguments, int count,
                       wchar_t* out);
