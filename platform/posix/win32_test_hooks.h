// Test-only controls of the POSIX stand-in's process heap. They act on the calling thread only,
// so a test can make one listing's allocations fail without disturbing other threads.
#pragma once

#define WIN32_TEST_HOOK extern "C" __attribute__((visibility("default")))

// Makes the n-th heap request (HeapAlloc or HeapReAlloc) from now on this thread fail, once;
// 1 is the next request. 0 disarms.
WIN32_TEST_HOOK void win32FailHeapRequest(int n);

// Heap blocks this thread has allocated and not yet freed.
WIN32_TEST_HOOK long win32HeapBlocksInUse();
