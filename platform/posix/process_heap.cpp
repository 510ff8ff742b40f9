// The process heap of the POSIX stand-in: the C allocator behind the Win32 heap calls, with the
// fault point and block count of test builds (win32_test_hooks.h).
//
// Large blocks (the find buffer of a large directory) get a mapping of their own, in whole 2 MiB
// units backed by transparent huge pages where the system offers them, and grow by moving their
// pages (mremap) instead of copying them. A find buffer grows in fixed steps and is filled right
// after each: copied on every step, a directory of n entries costs O(n^2) bytes of copying, and
// on a virtual machine a fault per 4 KiB page costs more than the records written into it.
// Smaller blocks stay with the C allocator, which reuses freed memory without new faults: a
// huge page of its own would cost a small listing more than it saves.
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "win32_subset.h"
#include "win32_test_hooks.h"

namespace {
// The one process heap has no state of its own; any non-null handle names it.
int processHeapTag;

constexpr size_t kLargeBlock = 1024 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;

// In front of every block. mappedBytes is 0 for a block from the C allocator; 16 bytes keep the
// caller's bytes as aligned as malloc's.
struct BlockHeader {
    size_t mappedBytes;
    size_t unused;
};
constexpr size_t kHeader = sizeof(BlockHeader);

BlockHeader* headerOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeader);
}

void* bytesOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + kHeader; }

// Whole huge pages for the block and its header; 0 when the size cannot be represented.
size_t mappingFor(SIZE_T bytes) {
    if (bytes > SIZE_MAX - kHeader - kHugePage) return 0;
    return (bytes + kHeader + kHugePage - 1) / kHugePage * kHugePage;
}

// A mapping of the given length starting on a huge-page boundary, so that every 2 MiB of it can
// be one huge page.
BlockHeader* mapLarge(size_t length) {
    if (length == 0 || length > SIZE_MAX - kHugePage) return nullptr;
    void* area = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start) munmap(area, aligned - start);
    const size_t tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* mapping = reinterpret_cast<void*>(aligned);
    madvise(mapping, length, MADV_HUGEPAGE);  // only a hint: without it the block still works
    auto* header = static_cast<BlockHeader*>(mapping);
    header->mappedBytes = length;
    return header;
}

void* allocateBlock(SIZE_T bytes) {
    BlockHeader* header;
    if (bytes >= kLargeBlock) {
        header = mapLarge(mappingFor(bytes));
    } else {
        header = static_cast<BlockHeader*>(std::malloc(kHeader + bytes));
        if (header != nullptr) header->mappedBytes = 0;
    }
    return header == nullptr ? nullptr : bytesOf(header);
}

void releaseBlock(void* block) {
    BlockHeader* header = headerOf(block);
    if (header->mappedBytes != 0) {
        munmap(header, header->mappedBytes);
    } else {
        std::free(header);
    }
}

// The caller's bytes of a block: what it asked for, or a little more.
size_t capacityOf(void* block) {
    BlockHeader* header = headerOf(block);
    return header->mappedBytes != 0 ? header->mappedBytes - kHeader
                                    : malloc_usable_size(header) - kHeader;
}

void* resizeBlock(void* block, SIZE_T bytes) {
    BlockHeader* header = headerOf(block);
    if (header->mappedBytes != 0) {
        if (bytes <= header->mappedBytes - kHeader) return block;
        const size_t length = mappingFor(bytes);
        if (length == 0) return nullptr;
        void* moved = mremap(header, header->mappedBytes, length, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) return nullptr;
        header = static_cast<BlockHeader*>(moved);
        header->mappedBytes = length;
        return bytesOf(header);
    }
    if (bytes < kLargeBlock) {
        if (bytes > SIZE_MAX - kHeader) return nullptr;
        void* moved = std::realloc(header, kHeader + bytes);
        return moved == nullptr ? nullptr : bytesOf(static_cast<BlockHeader*>(moved));
    }
    void* grown = allocateBlock(bytes);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, block, capacityOf(block));
    std::free(header);
    return grown;
}

}  // namespace

HANDLE GetProcessHeap() { return &processHeapTag; }

LPVOID HeapAlloc(HANDLE heap, DWORD, SIZE_T bytes) {
    if (heap == nullptr || injectedHeapFailure()) return nullptr;
    void* block = allocateBlock(bytes);
    if (block != nullptr) countHeapBlocks(1);
    return block;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD, LPVOID block, SIZE_T bytes) {
    if (heap == nullptr || block == nullptr || injectedHeapFailure()) return nullptr;
    // On failure the old block stays valid and owned by the caller, as with Win32.
    return resizeBlock(block, bytes);
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (heap == nullptr) return FALSE;
    if (block == nullptr) return TRUE;
    releaseBlock(block);
    countHeapBlocks(-1);
    return TRUE;
}
