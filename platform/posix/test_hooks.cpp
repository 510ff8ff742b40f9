// The test controls of the POSIX stand-in, linked into test builds only: per-thread switches
// that make one upcoming heap or find request fail, and the count of live heap blocks.
#include "win32_test_hooks.h"

namespace {
thread_local int heapRequestsUntilFailure = 0;
thread_local int findRequestsUntilFailure = 0;
thread_local DWORD findFailureError = ERROR_SUCCESS;
thread_local long blocksInUse = 0;

bool countDown(int* requestsUntilFailure) {
    if (*requestsUntilFailure <= 0) return false;
    return --*requestsUntilFailure == 0;
}
}  // namespace

void win32FailHeapRequest(int n) { heapRequestsUntilFailure = n; }

long win32HeapBlocksInUse() { return blocksInUse; }

void win32FailFindRequest(int n, DWORD error) {
    findRequestsUntilFailure = n;
    findFailureError = error;
}

bool injectedHeapFailure() { return countDown(&heapRequestsUntilFailure); }

bool injectedFindFailure(DWORD* error) {
    if (!countDown(&findRequestsUntilFailure)) return false;
    *error = findFailureError;
    return true;
}

void countHeapBlocks(long change) { blocksInUse += change; }
