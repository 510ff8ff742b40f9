// Growing and shrinking blocks of the stand-in's process heap, from a few bytes to several MiB:
// the contents survive, a failed growth leaves the old block usable, and every block is freed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "win32_subset.h"
#include "win32_test_hooks.h"

namespace {

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

struct Resize {
    size_t from;
    size_t to;
};

void fill(unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
}

// Index of the first byte that differs from fill's pattern, or count when none does.
size_t firstDifference(const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != static_cast<unsigned char>(i * 7 + i / 251)) return i;
    }
    return count;
}

class HeapGrowth : public ::testing::TestWithParam<Resize> {
protected:
    void TearDown() override { win32FailHeapRequest(0); }
};

TEST_P(HeapGrowth, keepsTheContentsAndIsWritableToItsNewEnd) {
    const Resize resize = GetParam();
    const long before = win32HeapBlocksInUse();
    auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, resize.from));
    ASSERT_NE(block, nullptr);
    fill(block, resize.from);
    auto* resized =
        static_cast<unsigned char*>(HeapReAlloc(GetProcessHeap(), 0, block, resize.to));
    ASSERT_NE(resized, nullptr);
    const size_t kept = resize.from < resize.to ? resize.from : resize.to;
    EXPECT_EQ(firstDifference(resized, kept), kept);
    if (resize.to > 0) resized[resize.to - 1] = 0xA5;
    EXPECT_EQ(win32HeapBlocksInUse(), before + 1);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, resized));
    EXPECT_EQ(win32HeapBlocksInUse(), before);
}

TEST_P(HeapGrowth, aFailedResizeLeavesTheOldBlockIntact) {
    const Resize resize = GetParam();
    auto* block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, resize.from));
    ASSERT_NE(block, nullptr);
    fill(block, resize.from);
    win32FailHeapRequest(1);
    EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, block, resize.to), nullptr);
    EXPECT_EQ(firstDifference(block, resize.from), resize.from);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
}

// Sizes on both sides of the C allocator's own threshold for blocks mapped on their own (128 KiB
// at first, raised as such blocks are freed), and a block of one step of find records (320 KiB).
INSTANTIATE_TEST_SUITE_P(AcrossBlockKinds, HeapGrowth,
                         ::testing::Values(Resize{100, 200}, Resize{200, 100},
                                           Resize{100, 320 * KiB}, Resize{320 * KiB, 640 * KiB},
                                           Resize{2 * MiB - 16, 2 * MiB + 1},
                                           Resize{640 * KiB, 5 * MiB}, Resize{5 * MiB, 100},
                                           Resize{0, 1}, Resize{1, 0}),
                         [](const ::testing::TestParamInfo<Resize>& resize) {
                             return std::to_string(resize.param.from) + "To" +
                                    std::to_string(resize.param.to);
                         });

TEST(HeapBlocks, aBlockNeverOverlapsAnother) {
    auto* small = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, 64));
    auto* large = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, 3 * MiB));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    fill(large, 3 * MiB);
    for (size_t i = 0; i < 64; ++i) small[i] = 0;
    EXPECT_EQ(firstDifference(large, 3 * MiB), 3 * MiB);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % alignof(std::max_align_t), 0u);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, large));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, small));
}

}  // namespace
