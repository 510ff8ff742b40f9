// Narrow find records from the wide find functions, or from the narrow ones where their names
// are exact.
#include "narrow_find.h"

#include "win32_names.h"

namespace {

template <size_t W, size_t N>
void toNarrowName(const WCHAR (&wide)[W], const AnsiConversion& conversion, CHAR (&narrow)[N]) {
    // A path ending in such a name would open another file or a device.
    if (kWin32ReadsNamesAsOthers && win32ReadsAsAnotherName(wide, W)) {
        narrow[0] = '\0';
        return;
    }
    // ASCII has the same form in every ANSI code page, UTF-8 included: a name of ASCII alone,
    // most names, is narrowed unit by unit.
    static_assert(N <= W, "a name of ASCII alone fits where its wide form does");
    size_t ascii = 0;
    while (ascii < N - 1 && wide[ascii] != 0 && wide[ascii] < 0x80) {
        narrow[ascii] = static_cast<CHAR>(wide[ascii]);
        ++ascii;
    }
    if (wide[ascii] == 0) {
        narrow[ascii] = '\0';
        return;
    }
    // The wide functions terminate every name; the bound only keeps a record that breaks that
    // rule from being read past its field.
    size_t units = ascii;
    while (units < W && wide[units] != 0) ++units;
    int bytes = 0;
    // Win32 refuses to convert nothing; the empty name is the empty byte string.
    if (units > 0) {
        BOOL usedDefaultChar = FALSE;
        bytes = WideCharToMultiByte(CP_ACP, conversion.encodeFlags, wide, static_cast<int>(units),
                                    narrow, static_cast<int>(N - 1), nullptr,
                                    conversion.reportsDefaultChar ? &usedDefaultChar : nullptr);
        // 0 already when the name does not convert or does not fit.
        if (usedDefaultChar) bytes = 0;
    }
    narrow[bytes] = '\0';
}

}  // namespace

void toNarrowRecord(const WIN32_FIND_DATAW& wide, const AnsiConversion& conversion,
                    WIN32_FIND_DATAA* narrow) {
    narrow->dwFileAttributes = wide.dwFileAttributes;
    narrow->ftCreationTime = wide.ftCreationTime;
    narrow->ftLastAccessTime = wide.ftLastAccessTime;
    narrow->ftLastWriteTime = wide.ftLastWriteTime;
    narrow->nFileSizeHigh = wide.nFileSizeHigh;
    narrow->nFileSizeLow = wide.nFileSizeLow;
    narrow->dwReserved0 = wide.dwReserved0;
    narrow->dwReserved1 = wide.dwReserved1;
    toNarrowName(wide.cFileName, conversion, narrow->cFileName);
    toNarrowName(wide.cAlternateFileName, conversion, narrow->cAlternateFileName);
    // An alias names the entry itself; "." or ".." would name the directory or its parent.
    const CHAR* alias = narrow->cAlternateFileName;
    if (alias[0] == '.' && (alias[1] == '\0' || (alias[1] == '.' && alias[2] == '\0'))) {
        narrow->cAlternateFileName[0] = '\0';
    }
}

HANDLE findFirstFileNarrow(LPCWSTR widePattern, LPCSTR bytePattern,
                           const AnsiConversion& conversion, WIN32_FIND_DATAA* record) {
    if constexpr (kNarrowFindNamesAreExact) return FindFirstFileA(bytePattern, record);
    WIN32_FIND_DATAW wide;
    const HANDLE search = FindFirstFileW(widePattern, &wide);
    if (search != INVALID_HANDLE_VALUE) toNarrowRecord(wide, conversion, record);
    return search;
}

BOOL findNextFileNarrow(HANDLE search, const AnsiConversion& conversion, WIN32_FIND_DATAA* record) {
    // The name need not go to UTF-16 and back; one that is no valid sequence of the code page
    // stays as read, and the path's decoding refuses it.
    if constexpr (kNarrowFindNamesAreExact) return FindNextFileA(search, record);
    WIN32_FIND_DATAW wide;
    if (!FindNextFileW(search, &wide)) return FALSE;
    toNarrowRecord(wide, conversion, record);
    return TRUE;
}
