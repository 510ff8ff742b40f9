// The names Win32 reads as other names (win32_names.h).
#include "win32_names.h"

namespace {

WCHAR lowerAscii(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

bool baseIs(const WCHAR* base, const char* device) {
    for (size_t i = 0; device[i] != '\0'; ++i) {
        if (lowerAscii(base[i]) != static_cast<WCHAR>(device[i])) return false;
    }
    return true;
}

// The digits of COM1 to COM9 and LPT1 to LPT9, and the superscripts ¹ ² ³ Windows takes as digits.
bool isPortDigit(WCHAR c) {
    return (c >= u'1' && c <= u'9') || c == u'\u00B9' || c == u'\u00B2' || c == u'\u00B3';
}

bool isDeviceBase(const WCHAR* base, size_t length) {
    switch (length) {
    case 3:
        return baseIs(base, "con") || baseIs(base, "prn") || baseIs(base, "aux") ||
               baseIs(base, "nul");
    case 4:
        return (baseIs(base, "com") || baseIs(base, "lpt")) && isPortDigit(base[3]);
    case 6:
        return baseIs(base, "conin$");
    case 7:
        return baseIs(base, "conout$");
    default:
        return false;
    }
}

// The characters Win32 takes as a separator, a stream's colon or a wildcard, and the control
// characters, none of which a path can carry as part of a name.
bool isReservedUnit(WCHAR c) {
    if (c < 0x20) return true;
    switch (c) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return false;
    }
}

}  // namespace

bool win32ReadsAsAnotherName(const WCHAR* name, size_t capacity) {
    size_t length = 0;
    size_t baseLength = capacity;  // up to the first '.' or ':'
    bool reserved = false;
    for (; length < capacity && name[length] != 0; ++length) {
        const WCHAR c = name[length];
        reserved = reserved || isReservedUnit(c);
        if (baseLength == capacity && (c == u'.' || c == u':')) baseLength = length;
    }
    if (length == 0) return false;
    if (baseLength == capacity) baseLength = length;
    const bool dots = name[0] == u'.' && (length == 1 || (length == 2 && name[1] == u'.'));
    if (dots) return false;
    if (reserved) return true;
    const WCHAR last = name[length - 1];
    if (last == u'.' || last == u' ') return true;
    while (baseLength > 0 && name[baseLength - 1] == u' ') --baseLength;
    return isDeviceBase(name, baseLength);
}
