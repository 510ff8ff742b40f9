// The process heap of the Linux stand-in and its per-thread failure switch.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "win32_subset.h"
#include "win32_test_hooks.h"

namespace {

TEST(ProcessHeap, CountsTheBlocksInUse) {
    const HANDLE heap = GetProcessHeap();
    // The count is compared with the value read first, not with zero, so blocks held elsewhere in
    // the process do not disturb the test.
    const long before = win32HeapBlocksInUse();
    auto* block = static_cast<char*>(HeapAlloc(heap, 0, 1 << 20));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 1 << 20);
    EXPECT_EQ(win32HeapBlocksInUse(), before + 1);
    EXPECT_TRUE(HeapFree(heap, 0, block));
    EXPECT_EQ(win32HeapBlocksInUse(), before);
}

TEST(ProcessHeap, FailsTheChosenRequestOnceAndKeepsTheOtherBlocks) {
    const HANDLE heap = GetProcessHeap();
    const long before = win32HeapBlocksInUse();
    // Arms this thread's switch so that the second request from here on fails: the 64-byte request
    // below is the first.
    win32FailHeapRequest(2);
    void* first = HeapAlloc(heap, 0, 64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, 128), nullptr);  // the second request fails
    void* third = HeapAlloc(heap, 0, 128);        // and only that one
    ASSERT_NE(third, nullptr);
    // Two blocks in use: the refused request left nothing behind.
    EXPECT_EQ(win32HeapBlocksInUse(), before + 2);
    HeapFree(heap, 0, third);
    HeapFree(heap, 0, first);
    EXPECT_EQ(win32HeapBlocksInUse(), before);
}

TEST(ProcessHeap, TheFailureSwitchBelongsToTheThreadThatSetIt) {
    const HANDLE heap = GetProcessHeap();
    // The switch is armed on this thread only, so the other thread's request succeeds and the
    // armed failure still waits here.
    win32FailHeapRequest(1);
    void* elsewhere = nullptr;
    std::thread other([&] { elsewhere = HeapAlloc(heap, 0, 8); });
    other.join();
    EXPECT_NE(elsewhere, nullptr);
    HeapFree(heap, 0, elsewhere);
    EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
    // Zero leaves the switch off for whatever runs next on this thread.
    win32FailHeapRequest(0);
}

}  // namespace
