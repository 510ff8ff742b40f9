// Byte paths: NUL-terminated strings in the ANSI code page, built in fixed buffers. A directory
// and a name are joined with the platform separator unless the directory string is empty (the
// working directory, by bare names), already ends with a separator, or is a drive designator
// such as C: (the drive's current directory, drive-relative as Windows has it). Any other string
// names a directory of its own: joined without a separator it would become a name prefix, and
// "ab" would search the working directory for names beginning with "ab".
#pragma once

#include <cstddef>

#include "win32_subset.h"

// A directory (with its separator) of up to kPathBufferBytes bytes and a name of a find record
// (up to MAX_PATH - 1 bytes) plus its terminator always fit.
constexpr size_t kEntryPathCapacity = kPathBufferBytes + MAX_PATH;

// Windows also takes '/' between components; elsewhere '/' is the one separator.
inline bool isPathSeparator(char c) { return c == kPathSeparator || c == '/'; }

// Drive designators exist only where the separator is Windows' own; elsewhere "C:" is a name.
constexpr bool kHasDriveDesignators = kPathSeparator == '\\';

inline bool isDriveDesignator(const char* directory, size_t length) {
    if (!kHasDriveDesignators || length != 2 || directory[1] != ':') return false;
    const char letter = static_cast<char>(directory[0] | 0x20);
    return letter >= 'a' && letter <= 'z';
}

// In a double-byte code page the second byte of a character may be 0x5C, the byte of '\\': only
// a byte that is a character of its own can be the separator. No byte of ASCII leads a
// double-byte character in any code page, so only the others are asked about.
inline bool endsWithSeparator(const char* directory, size_t length) {
    bool lastIsSingleByte = false;
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<BYTE>(directory[i]);
        lastIsSingleByte = byte < 0x80 || !IsDBCSLeadByte(byte) || i + 1 == length;
        if (!lastIsSingleByte) ++i;
    }
    return lastIsSingleByte && isPathSeparator(directory[length - 1]);
}

inline bool needsSeparator(const char* directory, size_t length) {
    return length > 0 && !endsWithSeparator(directory, length) &&
           !isDriveDesignator(directory, length);
}

// Appends bytes[0..count) at *length, keeping room for the terminator. False, with the buffer
// untouched, when they do not fit. Written out so the library needs no C runtime.
inline bool appendBytes(char* buffer, size_t capacity, size_t* length, const char* bytes,
                        size_t count) {
    if (count >= capacity - *length) return false;
    for (size_t i = 0; i < count; ++i) buffer[*length + i] = bytes[i];
    *length += count;
    buffer[*length] = '\0';
    return true;
}

// Writes directory[0..length) and, where the rule asks for it, the separator. False when the
// result leaves no room for the terminator.
inline bool beginBytePath(char* buffer, size_t capacity, const char* directory, size_t length,
                          size_t* written) {
    *written = 0;
    if (capacity == 0) return false;
    buffer[0] = '\0';
    if (!appendBytes(buffer, capacity, written, directory, length)) return false;
    return !needsSeparator(directory, length) ||
           appendBytes(buffer, capacity, written, &kPathSeparator, 1);
}
