// FindBuffer: the find records of one listing, in the order they were read, in blocks of
// kRecordsPerStep records from the process heap. Growing adds a block and never moves one, so no
// record is copied however large the directory: a single block grown by reallocation is copied
// whole at every step once it is too large to grow in place, O(n^2) bytes for n entries, and on
// 32-bit Windows needs the old and the new block, each contiguous, at once.
//
// No heap block is larger than one step. The addresses of the first kInlineBlocks blocks are kept
// in the buffer itself (a directory of up to 65,536 entries asks the heap for its records and
// nothing else); those of later blocks in index blocks from the heap, each no larger than a step,
// whose own addresses the buffer keeps: enough of them for the most records a Java array holds.
#pragma once

#include <cstddef>

#include "win32_subset.h"

constexpr size_t kRecordsPerStep = 1024;
// The array handed to Java is indexed by jsize.
constexpr size_t kMostFindRecords = 0x7FFFFFFF;

constexpr size_t kInlineBlocks = 64;
constexpr size_t kBlocksPerIndex =
    kRecordsPerStep * sizeof(WIN32_FIND_DATAA) / sizeof(WIN32_FIND_DATAA*);
constexpr size_t kMostBlocks = (kMostFindRecords + kRecordsPerStep - 1) / kRecordsPerStep;
constexpr size_t kIndexBlocks =
    (kMostBlocks - kInlineBlocks + kBlocksPerIndex - 1) / kBlocksPerIndex;

struct FindBuffer {
    WIN32_FIND_DATAA* firstBlocks[kInlineBlocks];
    WIN32_FIND_DATAA** indexes[kIndexBlocks];
    size_t blocks;      // record blocks held
    size_t indexCount;  // index blocks held
    size_t count;       // records kept
};

// Takes the first block from the process heap. False when the heap refuses it; the buffer then
// holds nothing, and freeing it is allowed but not needed.
bool allocateFindBuffer(FindBuffer* buffer);

// Where the next record is read to: record number buffer->count, which a block is added for when
// the blocks held are full. Null when the heap refuses the block (or an index block for it), or
// the buffer holds the most records there may be; the buffer keeps what it held, for the caller to
// free. Asking again without keeping the record gives the same place.
WIN32_FIND_DATAA* nextFindRecord(FindBuffer* buffer);

// Keeps the record just read to nextFindRecord's place.
inline void keepFindRecord(FindBuffer* buffer) { ++buffer->count; }

// Record j of those kept, j < buffer.count.
const WIN32_FIND_DATAA& findRecordAt(const FindBuffer& buffer, size_t j);

// Returns every block to the process heap.
void freeFindBuffer(FindBuffer* buffer);
