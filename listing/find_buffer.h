// FindBuffer: the entries of one listing, in the order they were read, each packed as the
// listing uses it (PackedEntry: a fixed header, then the bytes of the name it is listed by) back
// to back in blocks of kFindBlockBytes from the process heap. No find record is kept whole: a
// record takes 320 bytes, most of them an unused name field, where an entry takes its header and
// its name, so the memory written while reading is about the memory read when building.
//
// Growing adds a block and never moves one, so no entry is copied however large the directory:
// a single block grown by reallocation is copied whole at every step once it is too large to grow
// in place, O(n^2) bytes for n entries, and on 32-bit Windows needs the old and the new block,
// each contiguous, at once. No heap block is larger than kFindBlockBytes. The addresses of the
// first kInlineBlocks blocks are kept in the buffer itself; those of later blocks in index blocks
// from the heap, each no larger than a block, whose own addresses the buffer keeps: enough of
// them for the most entries a Java array holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32_subset.h"

// One entry: what the listing hands on of its find record, and the name it is listed by, chosen
// as the record is read: the record's name or, where that was left empty for having no usable
// form (narrow_find.h), its short alias; none when neither is there.
struct PackedEntry {
    DWORD attributes;
    uint16_t nameLength;  // bytes of the listed name, which follow the header
    uint8_t aliasLength;  // bytes of the record's alias, after the name: kept for an entry
                          // listed by its name, for short_aliases.h to compare; else 0
    uint8_t flags;        // PackedEntryFlag
    FILETIME lastWriteTime;
    FILETIME lastAccessTime;
    FILETIME creationTime;
    uint64_t size;  // in bytes
};
static_assert(sizeof(PackedEntry) == 40, "the header is five 8-byte words on every target");

enum PackedEntryFlag : uint8_t {
    // The listed name is the record's short alias.
    kListedByAlias = 1,
    // The alias was withdrawn (short_aliases.h): the entry has no name to be listed by.
    kAliasWithdrawn = 2,
    // No entry here: the rest of the block is unused, the next entry begins the next block.
    kEndOfBlock = 4,
    // The record is a reparse point tagged IO_REPARSE_TAG_SYMLINK (dwReserved0 holds the tag
    // only for a reparse point): a symbolic link, not a junction or any other tag.
    kSymbolicLink = 8,
};

// Entries begin at multiples of kEntryAlignment in a block, so that the header's words are
// aligned.
constexpr size_t kEntryAlignment = 8;
// A block holds about a thousand entries of names of a dozen bytes or so.
constexpr size_t kFindBlockBytes = 64 * 1024;
constexpr size_t kAliasFieldBytes = sizeof(WIN32_FIND_DATAA{}.cAlternateFileName);

// The bytes an entry takes with names of these lengths, its header and alignment included.
constexpr size_t packedEntryBytes(size_t nameLength, size_t aliasLength) {
    return (sizeof(PackedEntry) + nameLength + aliasLength + kEntryAlignment - 1) &
           ~(kEntryAlignment - 1);
}
static_assert(packedEntryBytes(MAX_PATH, kAliasFieldBytes) <= kFindBlockBytes,
              "any entry fits an empty block");

// The array handed to Java is indexed by jsize.
constexpr size_t kMostFindEntries = 0x7FFFFFFF;

constexpr size_t kInlineBlocks = 64;
constexpr size_t kBlocksPerIndex = kFindBlockBytes / sizeof(unsigned char*);
// Every entry has its header at least.
constexpr size_t kLeastEntriesPerBlock = kFindBlockBytes / packedEntryBytes(0, 0);
constexpr size_t kMostBlocks =
    (kMostFindEntries + kLeastEntriesPerBlock - 1) / kLeastEntriesPerBlock;
constexpr size_t kIndexBlocks =
    (kMostBlocks - kInlineBlocks + kBlocksPerIndex - 1) / kBlocksPerIndex;

struct FindBuffer {
    unsigned char* firstBlocks[kInlineBlocks];
    unsigned char** indexes[kIndexBlocks];
    size_t blocks;       // entry blocks held
    size_t indexCount;   // index blocks held
    size_t used;         // bytes of the last block the entries take
    size_t count;        // entries kept
    uint64_t nameBytes;  // of the names the entries are listed by, summed
    size_t aliasUsers;   // entries listed by their alias
};

// Takes the first block from the process heap. False when the heap refuses it; the buffer then
// holds nothing, and freeing it is allowed but not needed.
bool allocateFindBuffer(FindBuffer* buffer);

// Keeps the record just read as entry number buffer->count: its attributes, times and size, the
// name it is listed by (its name, else its alias, else none) and, for an entry listed by its
// name, its alias. A block is added when the last has no room. Null when the heap refuses the
// block (or an index block for it), or the buffer holds the most entries there may be; the buffer
// keeps what it held, for the caller to free, and keeping the record again may succeed.
const PackedEntry* keepFindRecord(FindBuffer* buffer, const WIN32_FIND_DATAA& record);

// The entry's listed name (nameLength bytes, no terminator) and alias (aliasLength bytes).
inline const char* entryName(const PackedEntry& entry) {
    return reinterpret_cast<const char*>(&entry + 1);
}
inline const char* entryAlias(const PackedEntry& entry) {
    return entryName(entry) + entry.nameLength;
}

// The name the entry is listed by, or null when it has none (a null element).
inline const char* listedName(const PackedEntry& entry, size_t* length) {
    *length = (entry.flags & kAliasWithdrawn) != 0 ? 0 : entry.nameLength;
    return *length > 0 ? entryName(entry) : nullptr;
}

// Reads the kept entries in order: firstFindEntry's cursor, then nextFindEntry exactly
// buffer.count times.
struct FindCursor {
    size_t block;              // of the next entry
    const unsigned char* at;   // where it begins
    const unsigned char* end;  // the end of its block
};
FindCursor firstFindEntry(const FindBuffer& buffer);
const PackedEntry& nextFindEntry(const FindBuffer& buffer, FindCursor* cursor);

// Returns every block to the process heap.
void freeFindBuffer(FindBuffer* buffer);
