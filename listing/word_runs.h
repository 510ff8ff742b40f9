// Eight bytes at a time over the names and paths of a listing, most of which are ASCII: a name's
// length, the widening of its leading ASCII run and the copy of a directory's units take one
// check per word instead of one per byte. Words are read with __builtin_memcpy of a constant size,
// which compiles to a single unaligned load and calls nothing (Velmora.dll has no C runtime).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kWordBytes = 8;
constexpr uint64_t kByteLowBits = 0x0101010101010101ULL;
constexpr uint64_t kByteHighBits = 0x8080808080808080ULL;

inline uint64_t loadWord(const void* at) {
    uint64_t word;
    __builtin_memcpy(&word, at, sizeof word);
    return word;
}

// Whether any byte of the word is zero.
inline bool hasZeroByte(uint64_t word) {
    return ((word - kByteLowBits) & ~word & kByteHighBits) != 0;
}

// The length of the NUL-terminated string in field[0..capacity), or capacity when it holds no
// NUL; no byte at or past field[capacity] is read.
inline size_t boundedLength(const char* field, size_t capacity) {
    size_t length = 0;
    while (capacity - length >= kWordBytes && !hasZeroByte(loadWord(field + length))) {
        length += kWordBytes;
    }
    while (length < capacity && field[length] != '\0') ++length;
    return length;
}

// Widens the leading run of ASCII bytes (below 0x80) of bytes[0..count) into units, one unit a
// byte, and returns its length.
template <typename Unit>
size_t widenAsciiRun(const char* bytes, size_t count, Unit* units) {
    size_t done = 0;
    while (count - done >= kWordBytes && (loadWord(bytes + done) & kByteHighBits) == 0) {
        for (size_t k = 0; k < kWordBytes; ++k) {
            units[done + k] = static_cast<Unit>(static_cast<unsigned char>(bytes[done + k]));
        }
        done += kWordBytes;
    }
    while (done < count && static_cast<unsigned char>(bytes[done]) < 0x80) {
        units[done] = static_cast<Unit>(static_cast<unsigned char>(bytes[done]));
        ++done;
    }
    return done;
}

// Copies from[0..count) to to[0..count); the two do not overlap.
template <typename Unit>
void copyUnits(const Unit* from, size_t count, Unit* to) {
    constexpr size_t kPerWord = kWordBytes / sizeof(Unit);
    size_t done = 0;
    for (; count - done >= kPerWord; done += kPerWord) {
        __builtin_memcpy(to + done, from + done, kWordBytes);
    }
    for (; done < count; ++done) to[done] = from[done];
}
