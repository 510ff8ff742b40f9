// The narrow find records the listing reads, through the wide find functions, and keeps packed
// (find_buffer.h). The narrow
// functions write a name the ANSI code page lacks with best-fit look-alikes (U+0101 as 'a') where
// the code page's table has one, so the path built from it can name another entry; here each name
// is converted with no best fit, and a name with no exact form is left empty instead. On Windows
// so is a name that Win32 reads as another name (win32_names.h): a path built from it would open
// another file or a device. Where the narrow functions' names are exact (kNarrowFindNamesAreExact:
// the Linux stand-in, whose narrow names are the directory's own UTF-8 bytes), the records are
// read narrow, sparing each name and the search pattern their trip to UTF-16 and back; a name
// there that is no valid sequence of the code page is kept as read instead of empty, and the
// decoding of its path refuses it (entry_object.h), so it still lists as a null element.
#pragma once

#include "ansi_code_page.h"
#include "win32_subset.h"

// Fills narrow from wide: attributes, times, sizes and the reserved fields as they are, and both
// names in the ANSI code page with the conversion's flags. A name with no exact form (a
// character the code page lacks, an unpaired surrogate, or more bytes than its field holds with
// the terminator: 260 for the name, 14 for the alias) is written as the empty string, never '?',
// a look-alike or a name cut short; on Windows also one that Win32 reads as another name, such as
// "trail." or "nul.txt". An alias "." or ".." is absent too. An ordinary name is never empty, an
// empty alias is absent.
void toNarrowRecord(const WIN32_FIND_DATAW& wide, const AnsiConversion& conversion,
                    WIN32_FIND_DATAA* narrow);

// FindFirstFileW and FindNextFileW with the record made narrow by toNarrowRecord (or
// FindFirstFileA and FindNextFileA where their names are exact, see above). The search pattern
// comes in both forms, each the exact form of the other: the wide one for the wide function, the
// bytes in the ANSI code page for the narrow one, which then needs no trip to UTF-16 and back
// either. A failure leaves GetLastError as the find function set it.
HANDLE findFirstFileNarrow(LPCWSTR widePattern, LPCSTR bytePattern,
                           const AnsiConversion& conversion, WIN32_FIND_DATAA* record);
BOOL findNextFileNarrow(HANDLE search, const AnsiConversion& conversion, WIN32_FIND_DATAA* record);
