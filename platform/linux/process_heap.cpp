// The process heap of the Linux stand-in: the C allocator behind the Win32 heap calls, with the
// fault point and block count of test builds (win32_test_hooks.h). The listing asks it for blocks
// of packed entries and never grows one (listing/find_buffer.h), so the heap has no reallocation
// and a block needs no mapping of its own. The C allocator reuses a small listing's freed blocks
// without new faults, but hands a large listing's back to the kernel (its arena is trimmed), so
// the next large listing faults in fresh pages (docs/performance.md).
#include <cstdint>
#include <cstdlib>

#include "win32_subset.h"
#include "win32_test_hooks.h"

namespace {
// The one process heap has no state of its own; any non-null handle names it.
int processHeapTag;

// The C allocator may answer a request for no bytes with null, which Win32 callers would take
// for a failure.
size_t atLeastOne(SIZE_T bytes) { return bytes == 0 ? 1 : bytes; }
}  // namespace

HANDLE GetProcessHeap() { return &processHeapTag; }

LPVOID HeapAlloc(HANDLE heap, DWORD, SIZE_T bytes) {
    if (heap == nullptr || injectedHeapFailure()) return nullptr;
    void* block = std::malloc(atLeastOne(bytes));
    if (block != nullptr) countHeapBlocks(1);
    return block;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (heap == nullptr) return FALSE;
    if (block == nullptr) return TRUE;
    std::free(block);
    countHeapBlocks(-1);
    return TRUE;
}
