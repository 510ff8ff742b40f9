// The find buffer of a listing: blocks of records that stay where they were written.
#include "find_buffer.h"

namespace {

constexpr SIZE_T kBlockBytes = kRecordsPerStep * sizeof(WIN32_FIND_DATAA);
constexpr SIZE_T kIndexBytes = kBlocksPerIndex * sizeof(WIN32_FIND_DATAA*);
static_assert(kIndexBytes <= kBlockBytes, "an index block is no larger than a step");
static_assert(kInlineBlocks + kIndexBlocks * kBlocksPerIndex >= kMostBlocks,
              "the indexes reach the most records a listing holds");

WIN32_FIND_DATAA* blockAt(const FindBuffer& buffer, size_t b) {
    if (b < kInlineBlocks) return buffer.firstBlocks[b];
    const size_t later = b - kInlineBlocks;
    return buffer.indexes[later / kBlocksPerIndex][later % kBlocksPerIndex];
}

// Adds one record block, and first the index block that is to hold its address when there is
// none yet. False when the heap refuses either; what was held stays held.
bool addBlock(FindBuffer* buffer) {
    const size_t b = buffer->blocks;
    const size_t later = b < kInlineBlocks ? 0 : b - kInlineBlocks;
    const size_t index = later / kBlocksPerIndex;
    if (b >= kInlineBlocks && index == buffer->indexCount) {
        void* indexBlock = HeapAlloc(GetProcessHeap(), 0, kIndexBytes);
        if (indexBlock == nullptr) return false;
        buffer->indexes[index] = static_cast<WIN32_FIND_DATAA**>(indexBlock);
        ++buffer->indexCount;
    }
    auto* block = static_cast<WIN32_FIND_DATAA*>(HeapAlloc(GetProcessHeap(), 0, kBlockBytes));
    if (block == nullptr) return false;
    if (b < kInlineBlocks) {
        buffer->firstBlocks[b] = block;
    } else {
        buffer->indexes[index][later % kBlocksPerIndex] = block;
    }
    ++buffer->blocks;
    return true;
}

}  // namespace

bool allocateFindBuffer(FindBuffer* buffer) {
    buffer->blocks = 0;
    buffer->indexCount = 0;
    buffer->count = 0;
    return addBlock(buffer);
}

WIN32_FIND_DATAA* nextFindRecord(FindBuffer* buffer) {
    const size_t j = buffer->count;
    if (j >= kMostFindRecords) return nullptr;
    if (j == buffer->blocks * kRecordsPerStep && !addBlock(buffer)) return nullptr;
    return blockAt(*buffer, j / kRecordsPerStep) + j % kRecordsPerStep;
}

const WIN32_FIND_DATAA& findRecordAt(const FindBuffer& buffer, size_t j) {
    return blockAt(buffer, j / kRecordsPerStep)[j % kRecordsPerStep];
}

void freeFindBuffer(FindBuffer* buffer) {
    const HANDLE heap = GetProcessHeap();
    for (size_t b = 0; b < buffer->blocks; ++b) HeapFree(heap, 0, blockAt(*buffer, b));
    for (size_t i = 0; i < buffer->indexCount; ++i) HeapFree(heap, 0, buffer->indexes[i]);
    buffer->blocks = 0;
    buffer->indexCount = 0;
    buffer->count = 0;
}
