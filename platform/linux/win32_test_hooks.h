// Test-only controls of the Linux stand-in: failures of its process heap and find functions made
// on demand, and "." and ".." reported where a file system other than the usual puts them. They act
// on the calling thread only, so a test can make one listing fail without disturbing other threads.
// Only test builds carry them (test_hooks.cpp); the shipped library links no_test_hooks.cpp, whose
// fault points never fire, and exports none of these.
#pragma once

#include "win32_subset.h"

#define WIN32_TEST_HOOK extern "C" __attribute__((visibility("default")))

// Makes the n-th heap request (HeapAlloc) from now on this thread fail, once; 1 is the next
// request. 0 disarms.
WIN32_TEST_HOOK void win32FailHeapRequest(int n);

// Heap blocks this thread has allocated and not yet freed.
WIN32_TEST_HOOK long win32HeapBlocksInUse();

// Makes the n-th find request (FindFirstFile or FindNextFile, narrow or wide) from now on this
// thread fail, once, with the given last error; 1 is the next request. 0 disarms.
WIN32_TEST_HOOK void win32FailFindRequest(int n, DWORD error);

// Makes every search this thread opens from now on report "." once dotAfter of the directory's
// other entries have been reported and ".." once dotDotAfter of them have (at the end when the
// directory has fewer), instead of both first, as FUSE, network or overlay file systems may. A
// negative count disarms.
WIN32_TEST_HOOK void win32MoveDots(int dotAfter, int dotDotAfter);

// How many records "." or ".." this thread's searches have reported where win32MoveDots put them.
WIN32_TEST_HOOK long win32MovedDotsReported();

// The fault points the stand-in consults, and its count of live heap blocks.
bool injectedHeapFailure();
bool injectedFindFailure(DWORD* error);
void countHeapBlocks(long change);
// Where a search opened now reports "." and "..", when win32MoveDots has moved them; false when
// they come first.
bool movedDots(long* dotAfter, long* dotDotAfter);
void countMovedDot();
