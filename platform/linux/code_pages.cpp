// Code-page conversion of the Linux stand-in. The ANSI and OEM code pages are the system's
// charset, UTF-8, so every supported code page converts between UTF-8 and UTF-16, with the
// argument rules Win32 has for UTF-8 code pages.
#include "code_pages.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isSupportedCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The UTF-8 form of one code point into out[0..4); returns its length.
size_t encodeOne(char32_t codePoint, unsigned char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 4;
}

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

// How many units of text to convert: a count of -1 means up to and including the terminator,
// which is converted too, as in both Win32 conversions.
template <typename Unit>
size_t unitsToConvert(const Unit* text, int count) {
    if (count != -1) return static_cast<size_t>(count);
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length + 1;
}

// Appends one code point as one UTF-16 unit or a surrogate pair; false when it does not fit.
bool appendUnits(char32_t codePoint, WCHAR* wide, size_t capacity, size_t* produced) {
    const size_t units = codePoint > 0xFFFF ? 2 : 1;
    if (*produced + units > capacity) return false;
    if (units == 2) {
        const char32_t v = codePoint - 0x10000;
        wide[*produced] = static_cast<char16_t>(0xD800 + (v >> 10));
        wide[*produced + 1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
        wide[*produced] = static_cast<char16_t>(codePoint);
    }
    *produced += units;
    return true;
}

}  // namespace

int decodeNameUnits(const char* bytes, size_t count, WCHAR* wide, size_t capacity) {
    const auto* input = reinterpret_cast<const unsigned char*>(bytes);
    // Plain ASCII, most of every name, needs no decoding: a leading run of it is copied as it is.
    const size_t limit = count < capacity ? count : capacity;
    size_t produced = 0;
    while (produced < limit && input[produced] < 0x80) {
        wide[produced] = input[produced];
        ++produced;
    }
    for (size_t i = produced; i < count;) {
        if (input[i] < 0x80) {
            if (produced == capacity) return -1;
            wide[produced++] = input[i++];
            continue;
        }
        char32_t codePoint;
        bool valid;
        const size_t used = decodeOne(input, count, i, &codePoint, &valid);
        for (size_t k = 0; k < (valid ? 1 : used); ++k) {
            if (!valid) codePoint = 0xDC00u + input[i + k];
            if (!appendUnits(codePoint, wide, capacity, &produced)) return -1;
        }
        i += used;
    }
    return static_cast<int>(produced);
}

UINT GetACP() { return CP_UTF8; }

BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                        int wideCount) {
    if (!isSupportedCodePage(codePage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // For UTF-8 Win32 takes 0 or MB_ERR_INVALID_CHARS only, even MB_PRECOMPOSED is refused.
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (bytes == nullptr || byteCount == 0 || byteCount < -1 || wideCount < 0 ||
        (wide == nullptr && wideCount != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* input = reinterpret_cast<const unsigned char*>(bytes);
    const size_t count = unitsToConvert(input, byteCount);

    const size_t capacity = static_cast<size_t>(wideCount);
    size_t produced = 0;
    for (size_t i = 0; i < count;) {
        // Plain ASCII, most of every path, needs no decoding.
        if (input[i] < 0x80) {
            if (capacity != 0) {
                if (produced == capacity) {
                    SetLastError(ERROR_INSUFFICIENT_BUFFER);
                    return 0;
                }
                wide[produced] = input[i];
            }
            ++produced;
            ++i;
            continue;
        }
        char32_t codePoint;
        bool valid;
        i += decodeOne(input, count, i, &codePoint, &valid);
        if (!valid && (flags & MB_ERR_INVALID_CHARS) != 0) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        if (capacity == 0) {
            produced += codePoint > 0xFFFF ? 2 : 1;  // only counting
        } else if (!appendUnits(codePoint, wide, capacity, &produced)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
    }
    if (produced > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(produced);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR bytes,
                        int byteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!isSupportedCodePage(codePage) || wide == nullptr || wideCount == 0 || wideCount < -1 ||
        byteCount < 0 || (bytes == nullptr && byteCount != 0) ||
        static_cast<const void*>(wide) == static_cast<const void*>(bytes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 has no default character: Win32 refuses both pointers, then any flag but the strict
    // one (WC_NO_BEST_FIT_CHARS included).
    if (defaultChar != nullptr || usedDefaultChar != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const size_t count = unitsToConvert(wide, wideCount);

    auto* output = reinterpret_cast<unsigned char*>(bytes);
    const size_t capacity = static_cast<size_t>(byteCount);
    size_t produced = 0;
    for (size_t i = 0; i < count; ++i) {
        // Plain ASCII, most of every name, needs no encoding.
        if (wide[i] < 0x80) {
            if (capacity != 0) {
                if (produced == capacity) {
                    SetLastError(ERROR_INSUFFICIENT_BUFFER);
                    return 0;
                }
                output[produced] = static_cast<unsigned char>(wide[i]);
            }
            ++produced;
            continue;
        }
        char32_t codePoint = wide[i];
        if (isHighSurrogate(wide[i]) && i + 1 < count && isLowSurrogate(wide[i + 1])) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (wide[i + 1] - 0xDC00u);
            ++i;
        } else if (isHighSurrogate(wide[i]) || isLowSurrogate(wide[i])) {
            if ((flags & WC_ERR_INVALID_CHARS) != 0) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            codePoint = kReplacement;
        }
        unsigned char encoded[4];
        const size_t length = encodeOne(codePoint, encoded);
        if (capacity != 0) {
            if (produced + length > capacity) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            for (size_t k = 0; k < length; ++k) output[produced + k] = encoded[k];
        }
        produced += length;
    }
    if (produced > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(produced);
}
