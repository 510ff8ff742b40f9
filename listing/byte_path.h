// Byte paths: NUL-terminated strings in the ANSI code page, built in fixed buffers. A directory
// and a name are joined with the platform separator only when the directory string is longer
// than 3 bytes, so that a drive root such as C:\ is not given a second one.
#pragma once

#include <cstddef>

#include "win32_subset.h"

constexpr size_t kSeparatorAfterLength = 3;

inline bool needsSeparator(size_t directoryLength) {
    return directoryLength > kSeparatorAfterLength;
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
    return !needsSeparator(length) || appendBytes(buffer, capacity, written, &kPathSeparator, 1);
}
