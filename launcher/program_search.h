// Where direct mode finds its program on Windows, in the order cmd.exe tries the names, so that
// the launcher knows which file will run (a batch file included) before it starts anything.
// Written for both character types, with the test for a file handed in, so that the host's tests
// check the order the Windows build searches in.
#pragma once

#include <cstddef>

// Whether `path` names a file that can be a program: it exists and is not a directory. `context`
// is handed through unchanged.
using FileProbe = bool (*)(const char* path, void* context);
using WideFileProbe = bool (*)(const wchar_t* path, void* context);

// Whether a name that holds no directory is looked for in the current directory before the
// search path (Windows' own rule, unless NeedCurrentDirectoryForExePathW says otherwise).
enum class CurrentDirectory { kSearched, kSkipped };

// The first of these names for which `isFile` holds, as a string from std::malloc (free it with
// std::free), or nullptr when there is none, `name` is empty, or there is no memory:
// - when `name` holds a `\`, a `/` or a drive letter (`X:`), only `name` itself, relative to the
//   current directory unless it is a full path;
// - otherwise the name in the current directory (unless `here` is kSkipped), then in each entry
//   of `searchPath` (nullptr for none) in order: the entry, a `\` unless it ends in `\` or `/`,
//   and the name. Entries are separated by `;` outside double quotes; the quotes are removed
//   (`"C:\my tools"` is the folder C:\my tools), and entries left empty are skipped.
// In each place, a name whose last part (after the last `\`, `/` or `:`) holds no `.` is tried
// with `.com`, `.exe`, `.bat` and `.cmd` first and as written last, so that an extensionless
// file (a Unix shell script such as `gradlew`) does not hide `gradlew.bat` beside it; a name with
// an extension is tried as written only.
char* findProgram(const char* name, const char* searchPath, CurrentDirectory here, FileProbe isFile,
                  void* context);
wchar_t* findProgram(const wchar_t* name, const wchar_t* searchPath, CurrentDirectory here,
                     WideFileProbe isFile, void* context);
