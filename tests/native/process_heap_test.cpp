// The process heap of the POSIX stand-in and its per-thread failure switch.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "win32_subset.h"
#include "win32_test_hooks.h"

namespace {

TEST(ProcessHeap, ReallocationKeepsTheContents) {
    const HANDLE heap = GetProcessHeap();
    const long before = win32HeapBlocksInUse();
    auto* block = static_cast<char*>(HeapAlloc(heap, 0, 16));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789abcdef", 16);
    auto* grown = static_cast<char*>(HeapReAlloc(heap, 0, block, 1 << 20));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef", 16), 0);
    EXPECT_EQ(win32HeapBlocksInUse(), before + 1);
    EXPECT_TRUE(HeapFree(heap, 0, grown));
    EXPECT_EQ(win32HeapBlocksInUse(), before);
}

TEST(ProcessHeap, FailsTheChosenRequestOnceAndKeepsTheOldBlock) {
    const HANDLE heap = GetProcessHeap();
    void* block = HeapAlloc(heap, 0, 8);
    ASSERT_NE(block, nullptr);
    win32FailHeapRequest(2);
    void* first = HeapReAlloc(heap, 0, block, 64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(HeapReAlloc(heap, 0, first, 128), nullptr);  // the second request fails
    void* third = HeapReAlloc(heap, 0, first, 128);        // and only that one
    ASSERT_NE(third, nullptr);
    HeapFree(heap, 0, third);
}

TEST(ProcessHeap, TheFailureSwitchBelongsToTheThreadThatSetIt) {
    const HANDLE heap = GetProcessHeap();
    win32FailHeapRequest(1);
    void* elsewhere = nullptr;
    std::thread other([&] { elsewhere = HeapAlloc(heap, 0, 8); });
    other.join();
    EXPECT_NE(elsewhere, nullptr);
    HeapFree(heap, 0, elsewhere);
    EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
    win32FailHeapRequest(0);
}

}  // namespace
