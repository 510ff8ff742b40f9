// The process heap of the POSIX stand-in: the C allocator behind the Win32 heap calls, with a
// per-thread failure switch and block count for tests.
#include <cstdlib>

#include "win32_subset.h"
#include "win32_test_hooks.h"

namespace {
// Per-thread test state: which upcoming request fails, and how many blocks are live.
thread_local int requestsUntilFailure = 0;
thread_local long blocksInUse = 0;

bool injectedFailure() {
    if (requestsUntilFailure <= 0) return false;
    return --requestsUntilFailure == 0;
}

// The one process heap has no state of its own; any non-null handle names it.
int processHeapTag;
}  // namespace

void win32FailHeapRequest(int n) { requestsUntilFailure = n; }

long win32HeapBlocksInUse() { return blocksInUse; }

HANDLE GetProcessHeap() { return &processHeapTag; }

LPVOID HeapAlloc(HANDLE heap, DWORD, SIZE_T bytes) {
    if (heap == nullptr || injectedFailure()) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) ++blocksInUse;
    return block;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD, LPVOID block, SIZE_T bytes) {
    if (heap == nullptr || block == nullptr || injectedFailure()) return nullptr;
    // On failure the old block stays valid and owned by the caller, as with Win32.
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (heap == nullptr) return FALSE;
    if (block == nullptr) return TRUE;
    std::free(block);
    --blocksInUse;
    return TRUE;
}
