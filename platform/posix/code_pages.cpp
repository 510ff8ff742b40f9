// Code-page conversion of the POSIX stand-in. The ANSI and OEM code pages are the system's
// charset, UTF-8, so every supported code page decodes UTF-8 into UTF-16.
#include "win32_subset.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point starting at bytes[i]. Returns the number of bytes consumed; a malformed
// sequence consumes its longest valid prefix (at least one byte) and yields U+FFFD.
size_t decodeOne(const unsigned char* bytes, size_t count, size_t i, char32_t* codePoint,
                 bool* valid) {
    const unsigned char lead = bytes[i];
    *valid = false;
    *codePoint = kReplacement;
    if (lead < 0x80) {
        *codePoint = lead;
        *valid = true;
        return 1;
    }
    size_t length;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 1;
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= count) return k;
        const unsigned char next = bytes[i + k];
        if (k == 1 ? (next < low || next > high) : !isContinuation(next)) return k;
        value = (value << 6) | (next & 0x3Fu);
    }
    *codePoint = value;
    *valid = true;
    return length;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                        int wideCount) {
    if (codePage != CP_ACP && codePage != CP_OEMCP && codePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (bytes == nullptr || byteCount == 0 || byteCount < -1 || wideCount < 0 ||
        (wide == nullptr && wideCount != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* input = reinterpret_cast<const unsigned char*>(bytes);
    size_t count = 0;
    if (byteCount == -1) {
        while (input[count] != 0) ++count;
        ++count;  // the terminator is converted too
    } else {
        count = static_cast<size_t>(byteCount);
    }

    const size_t capacity = static_cast<size_t>(wideCount);
    size_t produced = 0;
    for (size_t i = 0; i < count;) {
        char32_t codePoint;
        bool valid;
        i += decodeOne(input, count, i, &codePoint, &valid);
        if (!valid && (flags & MB_ERR_INVALID_CHARS) != 0) {
            SetLastError(1113u);  // ERROR_NO_UNICODE_TRANSLATION
            return 0;
        }
        const size_t units = codePoint > 0xFFFF ? 2 : 1;
        if (capacity != 0) {
            if (produced + units > capacity) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            if (units == 2) {
                const char32_t v = codePoint - 0x10000;
                wide[produced] = static_cast<char16_t>(0xD800 + (v >> 10));
                wide[produced + 1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            } else {
                wide[produced] = static_cast<char16_t>(codePoint);
            }
        }
        produced += units;
    }
    if (produced > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(produced);
}
