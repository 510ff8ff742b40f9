// The ANSI code page conversions of the listing library (ansi_code_page.h).
#include "ansi_code_page.h"

#include "byte_path.h"
#include "word_runs.h"

// The ANSI code page of Windows is a single- or double-byte code page or, with the "Use Unicode
// UTF-8 for worldwide language support" option or a UTF-8 process manifest, UTF-8 itself.
AnsiConversion ansiConversion(UINT codePage) {
    // A byte sequence the code page does not define decodes to no string that names the entry
    // (U+FFFD or a look-alike in its place), so the decoding refuses it instead.
    if (codePage == CP_UTF8) {
        return AnsiConversion{MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS, false};
    }
    return AnsiConversion{MB_PRECOMPOSED | MB_ERR_INVALID_CHARS, WC_NO_BEST_FIT_CHARS, true};
}

bool ansiToUnits(DWORD decodeFlags, const char* bytes, size_t length, WCHAR* units, size_t capacity,
                 size_t* count) {
    *count = 0;
    // Win32 refuses to convert nothing.
    if (length == 0) return true;
    if (length > kEntryPathCapacity || capacity > kEntryPathCapacity) return false;
    // ASCII has the same form in every ANSI code page, and none of its bytes begins a double-byte
    // character: bytes of ASCII alone, most names, are widened byte by byte.
    const size_t limit = length < capacity ? length : capacity;
    const size_t ascii = widenAsciiRun(bytes, limit, units);
    if (ascii == length) {
        *count = length;
        return true;
    }
    const int written = MultiByteToWideChar(CP_ACP, decodeFlags, bytes, static_cast<int>(length),
                                            units, static_cast<int>(capacity));
    if (written <= 0) return false;
    *count = static_cast<size_t>(written);
    return true;
}
