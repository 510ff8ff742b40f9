// The ANSI code page, the one the narrow Win32 functions use: how the listing converts names and
// paths to and from it. One reading of GetACP() serves a whole listing.
#pragma once

#include <cstddef>

#include "win32_subset.h"

// The flags Win32 accepts for a code page: a UTF-8 code page refuses MB_PRECOMPOSED,
// WC_NO_BEST_FIT_CHARS and the used-default pointer, and has a form for every character except
// an unpaired surrogate, which WC_ERR_INVALID_CHARS makes an error. Every ANSI code page takes
// MB_ERR_INVALID_CHARS, which makes an undefined byte sequence an error.
struct AnsiConversion {
    DWORD decodeFlags;        // for MultiByteToWideChar
    DWORD encodeFlags;        // for WideCharToMultiByte
    bool reportsDefaultChar;  // whether WideCharToMultiByte takes the used-default pointer
};
AnsiConversion ansiConversion(UINT codePage);

// Decodes bytes[0..length) from the ANSI code page with the decodeFlags of
// ansiConversion(GetACP()) into units[0..capacity) and sets *count to the number of UTF-16 units
// written (no terminator); no bytes decode to no units. False when the bytes are not a valid
// sequence of the code page or do not fit, or when either count exceeds kEntryPathCapacity.
bool ansiToUnits(DWORD decodeFlags, const char* bytes, size_t length, WCHAR* units, size_t capacity,
                 size_t* count);
