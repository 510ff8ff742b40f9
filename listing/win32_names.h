// Names that Win32 reads as another name, or as no name at all. A path goes through Win32's path
// rules before it reaches the file system: a last component that ends in dots or spaces loses them
// ("trail." opens "trail", "sp " opens "sp"), one whose base is a device name opens that device in
// any directory ("nul.txt" opens NUL, "conin$" the console), a separator splits it ("..\secret"
// opens "secret" in the parent folder, "a\b" opens "b" inside "a"), a ':' names a stream of the
// file before it, and wildcards and control characters make the path invalid. NTFS holds such
// names all the same (made through "\\?\" paths, WSL or an SMB client), and a folder of another
// file system (Wine's Z:, a network share) holds whatever Linux allows, so a path built from one
// would open another file, a device, or nothing.
#pragma once

#include <cstddef>

#include "win32_subset.h"

// Only where paths go through Win32 (the separator is Windows' own) are these names read so;
// elsewhere they are ordinary names.
constexpr bool kWin32ReadsNamesAsOthers = kPathSeparator == '\\';

// Whether Win32 reads a path ending in this name (NUL-terminated within capacity units) as a path
// to another name or to none: the name holds one of \ / : * ? " < > | or a control character
// (U+0001 to U+001F), ends in a dot or a space, or its base (up to the first '.' or ':', without
// the spaces that end it) is CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 or LPT1 to LPT9 in
// any case, or COM or LPT followed by a superscript 1, 2 or 3, which Windows reserves as well.
// "." and ".." are not: they name the directory and its parent, and the listing drops them.
bool win32ReadsAsAnotherName(const WCHAR* name, size_t capacity);
