// The test controls of the Linux stand-in, linked into test builds only: per-thread switches
// that make one upcoming heap or find request fail or move the next search's "." and "..", and
// the count of live heap blocks.
#include "win32_test_hooks.h"

namespace {
thread_local int heapRequestsUntilFailure = 0;
thread_local int findRequestsUntilFailure = 0;
thread_local DWORD findFailureError = ERROR_SUCCESS;
thread_local long blocksInUse = 0;
thread_local int movedDotAfter = -1;
thread_local int movedDotDotAfter = -1;
thread_local long movedDotsReported = 0;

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

void win32MoveDots(int dotAfter, int dotDotAfter) {
    const bool armed = dotAfter >= 0 && dotDotAfter >= 0;
    movedDotAfter = armed ? dotAfter : -1;
    movedDotDotAfter = armed ? dotDotAfter : -1;
}

long win32MovedDotsReported() { return movedDotsReported; }

bool injectedHeapFailure() { return countDown(&heapRequestsUntilFailure); }

bool injectedFindFailure(DWORD* error) {
    if (!countDown(&findRequestsUntilFailure)) return false;
    *error = findFailureError;
    return true;
}

void countHeapBlocks(long change) { blocksInUse += change; }

bool movedDots(long* dotAfter, long* dotDotAfter) {
    if (movedDotAfter < 0) return false;
    *dotAfter = movedDotAfter;
    *dotDotAfter = movedDotDotAfter;
    return true;
}

void countMovedDot() { ++movedDotsReported; }
