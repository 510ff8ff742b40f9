// The find buffer of a listing: blocks of packed entries that stay where they were written.
#include "find_buffer.h"

#include "word_runs.h"

namespace {

constexpr SIZE_T kIndexBytes = kBlocksPerIndex * sizeof(unsigned char*);
static_assert(kIndexBytes <= kFindBlockBytes, "an index block is no larger than a block");
static_assert(kInlineBlocks + kIndexBlocks * kBlocksPerIndex >= kMostBlocks,
              "the indexes reach the most entries a listing holds");
static_assert(kFindBlockBytes % kEntryAlignment == 0, "a block ends where an entry could begin");

unsigned char* blockAt(const FindBuffer& buffer, size_t b) {
    if (b < kInlineBlocks) return buffer.firstBlocks[b];
    const size_t later = b - kInlineBlocks;
    return buffer.indexes[later / kBlocksPerIndex][later % kBlocksPerIndex];
}

// Adds one entry block, and first the index block that is to hold its address when there is
// none yet. False when the heap refuses either; what was held stays held.
bool addBlock(FindBuffer* buffer) {
    const size_t b = buffer->blocks;
    const size_t later = b < kInlineBlocks ? 0 : b - kInlineBlocks;
    const size_t index = later / kBlocksPerIndex;
    if (b >= kInlineBlocks && index == buffer->indexCount) {
        void* indexBlock = HeapAlloc(GetProcessHeap(), 0, kIndexBytes);
        if (indexBlock == nullptr) return false;
        buffer->indexes[index] = static_cast<unsigned char**>(indexBlock);
        ++buffer->indexCount;
    }
    auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, kFindBlockBytes));
    if (block == nullptr) return false;
    if (b < kInlineBlocks) {
        buffer->firstBlocks[b] = block;
    } else {
        buffer->indexes[index][later % kBlocksPerIndex] = block;
    }
    ++buffer->blocks;
    buffer->used = 0;
    return true;
}

// Room for an entry of the given bytes: after the last block's entries, else at the start of a
// new block, the rest of the last marked unused. Null when the heap refuses the block.
unsigned char* roomFor(FindBuffer* buffer, size_t bytes) {
    unsigned char* last = blockAt(*buffer, buffer->blocks - 1);
    if (kFindBlockBytes - buffer->used >= bytes) return last + buffer->used;
    // The rest is a whole number of headers' first words at least, and the reader looks no
    // further than the flags of the first.
    if (buffer->used < kFindBlockBytes) {
        reinterpret_cast<PackedEntry*>(last + buffer->used)->flags = kEndOfBlock;
    }
    if (!addBlock(buffer)) return nullptr;
    return blockAt(*buffer, buffer->blocks - 1);
}

}  // namespace

bool allocateFindBuffer(FindBuffer* buffer) {
    buffer->blocks = 0;
    buffer->indexCount = 0;
    buffer->used = 0;
    buffer->count = 0;
    buffer->nameBytes = 0;
    buffer->aliasUsers = 0;
    return addBlock(buffer);
}

const PackedEntry* keepFindRecord(FindBuffer* buffer, const WIN32_FIND_DATAA& record) {
    if (buffer->count >= kMostFindEntries) return nullptr;
    // narrow_find.h leaves a name with no usable form empty; the alias, where the file system
    // keeps one with such a form, names the same entry (short_aliases.h).
    const size_t nameLength = boundedLength(record.cFileName, MAX_PATH);
    const size_t aliasLength = boundedLength(record.cAlternateFileName, kAliasFieldBytes);
    const bool byAlias = nameLength == 0 && aliasLength > 0;
    // An alias field without a terminator holds no alias that any other could equal.
    const size_t keptAlias = byAlias || aliasLength == kAliasFieldBytes ? 0 : aliasLength;
    const size_t listedLength = byAlias ? aliasLength : nameLength;
    const size_t bytes = packedEntryBytes(listedLength, keptAlias);
    unsigned char* room = roomFor(buffer, bytes);
    if (room == nullptr) return nullptr;

    auto* entry = reinterpret_cast<PackedEntry*>(room);
    entry->attributes = record.dwFileAttributes;
    entry->nameLength = static_cast<uint16_t>(listedLength);
    entry->aliasLength = static_cast<uint8_t>(keptAlias);
    const bool link = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      record.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    entry->flags = static_cast<uint8_t>((byAlias ? kListedByAlias : 0) | (link ? kSymbolicLink : 0));
    entry->lastWriteTime = record.ftLastWriteTime;
    entry->lastAccessTime = record.ftLastAccessTime;
    entry->creationTime = record.ftCreationTime;
    entry->size = (static_cast<uint64_t>(record.nFileSizeHigh) << 32) | record.nFileSizeLow;
    auto* names = reinterpret_cast<char*>(entry + 1);
    copyUnits(byAlias ? record.cAlternateFileName : record.cFileName, listedLength, names);
    if (keptAlias > 0) copyUnits(record.cAlternateFileName, keptAlias, names + listedLength);

    buffer->used += bytes;
    ++buffer->count;
    buffer->nameBytes += listedLength;
    if (byAlias) ++buffer->aliasUsers;
    return entry;
}

FindCursor firstFindEntry(const FindBuffer& buffer) {
    const unsigned char* first = buffer.blocks > 0 ? blockAt(buffer, 0) : nullptr;
    return FindCursor{0, first, first + kFindBlockBytes};
}

const PackedEntry& nextFindEntry(const FindBuffer& buffer, FindCursor* cursor) {
    if (cursor->at == cursor->end ||
        (reinterpret_cast<const PackedEntry*>(cursor->at)->flags & kEndOfBlock) != 0) {
        cursor->at = blockAt(buffer, ++cursor->block);
        cursor->end = cursor->at + kFindBlockBytes;
    }
    const auto& entry = *reinterpret_cast<const PackedEntry*>(cursor->at);
    cursor->at += packedEntryBytes(entry.nameLength, entry.aliasLength);
    return entry;
}

void freeFindBuffer(FindBuffer* buffer) {
    const HANDLE heap = GetProcessHeap();
    for (size_t b = 0; b < buffer->blocks; ++b) HeapFree(heap, 0, blockAt(*buffer, b));
    for (size_t i = 0; i < buffer->indexCount; ++i) HeapFree(heap, 0, buffer->indexes[i]);
    buffer->blocks = 0;
    buffer->indexCount = 0;
    buffer->used = 0;
    buffer->count = 0;
}
