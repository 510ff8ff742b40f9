// Where direct mode finds its program on Windows, in the order the runtime's _wexecvp tries the
// names, so that the launcher knows which file will run (a batch file included) before it starts
// anything. Written for both character types, with the test for an existing file handed in, so
// that the host's tests check the order the Windows build searches in.
#pragma once

#include <cstddef>

// Whether a file (or directory) named `path` exists; `context` is handed through unchanged.
using FileProbe = bool (*)(const char* path, void* context);
using WideFileProbe = bool (*)(const wchar_t* path, void* context);

// The first of these names for which `exists` holds, as a string from std::malloc (free it with
// std::free), or nullptr when there is none, `name` is empty, or there is no memory:
// - `name` as written (relative to the current directory unless it is a full path), then, when
//   its last part (after the last `\`, `/` or `:`) holds no `.`, `name` with `.com`, `.exe`,
//   `.bat` and `.cmd` in that order;
// - when `name` holds no `\`, no `/` and no drive letter (`X:`), the same in each non-empty
//   entry of `searchPath` (entries separated by `;`, nullptr for none), in order: the entry,
//   a `\` unless it ends in `\` or `/`, and the name.
char* findProgram(const char* name, const char* searchPath, FileProbe exists, void* context);
wchar_t* findProgram(const wchar_t* name, const wchar_t* searchPath, WideFileProbe exists,
                     void* context);
