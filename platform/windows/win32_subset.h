// The Win32 kernel subset used by the listing: on Windows, the system's own headers.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The separator the listing puts between a directory and a name.
constexpr char kPathSeparator = '\\';
// The most bytes a path may take, its terminator included.
constexpr size_t kPathBufferBytes = MAX_PATH;
// FindNextFileA writes a name the ANSI code page lacks with best-fit look-alikes or '?': its
// names are not exact.
constexpr bool kNarrowFindNamesAreExact = false;
