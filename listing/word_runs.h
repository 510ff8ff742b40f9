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

// The four bytes of the word's low half, each widened to a 16-bit lane, in their order (little
// endian, as every target of the library is).
inline uint64_t spreadFourBytes(uint64_t word) {
    uint64_t lanes = word & 0xFFFFFFFFULL;
    lanes = (lanes | (lanes << 16)) & 0x0000FFFF0000FFFFULL;
    return (lanes | (lanes << 8)) & 0x00FF00FF00FF00FFULL;
}

// Widens the leading run of ASCII bytes (below 0x80) of bytes[0..count) into units, one unit a
// byte, and returns its length. Units of two bytes take a word of ASCII in four shifts and masks
// and two stores, not eight of each.
template <typename Unit>
size_t widenAsciiRun(const char* bytes, size_t count, Unit* units) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little endian");
    size_t done = 0;
    while (count - done >= kWordBytes) {
        const uint64_t word = loadWord(bytes + done);
        if ((word & kByteHighBits) != 0) break;
        if constexpr (sizeof(Unit) == 2) {
            const uint64_t low = spreadFourBytes(word);
            const uint64_t high = spreadFourBytes(word >> 32);
            __builtin_memcpy(units + done, &low, sizeof low);
            __builtin_memcpy(units + done + 4, &high, sizeof high);
        } else {
            for (size_t k = 0; k < kWordBytes; ++k) {
                units[done + k] = static_cast<Unit>(static_cast<unsigned char>(bytes[done + k]));
            }
        }
        done += kWordBytes;
    }
    while (done < count && static_cast<unsigned char>(bytes[done]) < 0x80) {
        units[done] = static_cast<Unit>(static_cast<unsigned char>(bytes[done]));
        ++done;
    }
    return done;
}

// Copies from[0..count) to to[0..count); the two do not overlap. What is left after the whole
// words, fewer than eight bytes, takes a copy of four, of two and of one byte at most.
template <typename Unit>
void copyUnits(const Unit* from, size_t count, Unit* to) {
    const auto* source = reinterpret_cast<const char*>(from);
    auto* target = reinterpret_cast<char*>(to);
    const size_t bytes = count * sizeof(Unit);
    size_t done = 0;
    for (; bytes - done >= kWordBytes; done += kWordBytes) {
        __builtin_memcpy(target + done, source + done, kWordBytes);
    }
    if (bytes - done >= 4) {
        __builtin_memcpy(target + done, source + done, 4);
        done += 4;
    }
    if (bytes - done >= 2) {
        __builtin_memcpy(target + done, source + done, 2);
        done += 2;
    }
    if (bytes - done >= 1) target[done] = source[done];
}
