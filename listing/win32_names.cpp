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
    if (length == 3) {
        return baseIs(base, "con") || baseIs(base, "prn") || baseIs(base, "aux") ||
               baseIs(base, "nul");
    }
    return length == 4 && (baseIs(base, "com") || baseIs(base, "lpt")) && isPortDigit(base[3]);
}

}  // namespace

bool win32ReadsAsAnotherName(const WCHAR* name, size_t capacity) {
    size_t length = 0;
    size_t baseLength = capacity;  // up to the first '.' or ':'
    for (; length < capacity && name[length] != 0; ++length) {
        if (baseLength == capacity && (name[length] == u'.' || name[length] == u':')) {
            baseLength = length;
        }
    }
    if (length == 0) return false;
    if (baseLength == capacity) baseLength = length;
    const bool dots = name[0] == u'.' && (length == 1 || (length == 2 && name[1] == u'.'));
    if (dots) return false;
    const WCHAR last = name[length - 1];
    if (last == u'.' || last == u' ') return true;
    while (baseLength > 0 && name[baseLength - 1] == u' ') --baseLength;
    return isDeviceBase(name, baseLength);
}
