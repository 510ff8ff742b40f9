// The find buffer as the listing fills it: one place per record, taken and kept in turn. Records
// stay in the order read and where they were written however many blocks are added, and a block
// refused by the heap (the stand-in's fault point) at the first or any later step leaves what was
// held intact and freeable. Every heap block is returned.
#include "find_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "win32_test_hooks.h"

namespace {

// A record that says which one it is.
void mark(WIN32_FIND_DATAA* record, size_t j) {
    record->nFileSizeLow = static_cast<DWORD>(j);
    record->nFileSizeHigh = static_cast<DWORD>(~j);
    record->cFileName[0] = static_cast<CHAR>('a' + j % 26);
    record->cFileName[MAX_PATH - 1] = static_cast<CHAR>(j % 127);
}

bool isMarked(const WIN32_FIND_DATAA& record, size_t j) {
    return record.nFileSizeLow == static_cast<DWORD>(j) &&
           record.nFileSizeHigh == static_cast<DWORD>(~j) &&
           record.cFileName[0] == static_cast<CHAR>('a' + j % 26) &&
           record.cFileName[MAX_PATH - 1] == static_cast<CHAR>(j % 127);
}

// Takes and keeps places for count records as a listing does; false when a place is refused.
// places[j] is where record j was written.
bool fill(FindBuffer* buffer, size_t count, std::vector<const WIN32_FIND_DATAA*>* places) {
    while (buffer->count < count) {
        WIN32_FIND_DATAA* record = nextFindRecord(buffer);
        if (record == nullptr) return false;
        mark(record, buffer->count);
        places->push_back(record);
        keepFindRecord(buffer);
    }
    return true;
}

// Records [0, count) are where they were written, in order, each as written.
void expectRecords(const FindBuffer& buffer, size_t count,
                   const std::vector<const WIN32_FIND_DATAA*>& places) {
    ASSERT_EQ(buffer.count, count);
    ASSERT_EQ(places.size(), count);
    for (size_t j = 0; j < count; ++j) {
        const WIN32_FIND_DATAA& record = findRecordAt(buffer, j);
        ASSERT_EQ(&record, places[j]) << "record " << j << " moved";
        ASSERT_TRUE(isMarked(record, j)) << "record " << j;
    }
}

class FindBufferTest : public testing::Test {
protected:
    void SetUp() override { heapBlocks_ = win32HeapBlocksInUse(); }
    void TearDown() override { win32FailHeapRequest(0); }

    long heapBlocks_ = 0;
};

struct Size {
    const char* what;
    size_t records;
    long heapBlocks;  // record blocks and index blocks held once they are all kept
};
void PrintTo(const Size& c, std::ostream* out) { *out << c.what; }

class FindBufferSizes : public FindBufferTest, public testing::WithParamInterface<Size> {};

TEST_P(FindBufferSizes, KeepsEveryRecordInOrderWhereItWasWritten) {
    const Size& c = GetParam();
    FindBuffer buffer;
    ASSERT_TRUE(allocateFindBuffer(&buffer));
    std::vector<const WIN32_FIND_DATAA*> places;
    ASSERT_TRUE(fill(&buffer, c.records, &places));
    EXPECT_EQ(win32HeapBlocksInUse() - heapBlocks_, c.heapBlocks);
    expectRecords(buffer, c.records, places);
    freeFindBuffer(&buffer);
    EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_) << "blocks left behind";
}

// 65 blocks and more: the addresses of blocks past the 64th are kept in an index block.
INSTANTIATE_TEST_SUITE_P(Cases, FindBufferSizes,
                         testing::Values(Size{"Nothing", 0, 1}, Size{"OneBlockLessOne", 1023, 1},
                                         Size{"OneBlock", 1024, 1}, Size{"OneBlockAndOne", 1025, 2},
                                         Size{"TwoBlocksAndOne", 2049, 3},
                                         Size{"AllBlocksTheBufferHolds", 65'536, 64},
                                         Size{"OnePastThoseThroughAnIndex", 65'537, 66},
                                         Size{"ManyThroughAnIndex", 100'000, 98 + 1}),
                         caseName<Size>);

struct Refusal {
    const char* what;
    int heapRequest;  // the one the heap refuses, 1 the first block
    size_t heldWhenRefused;
};
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.what; }

class FindBufferRefusals : public FindBufferTest, public testing::WithParamInterface<Refusal> {};

// Records are asked for up to one block past the refusal; the place that is refused is given on
// the next request, and everything is freed.
TEST_P(FindBufferRefusals, KeepWhatWasHeldAndFreeEverything) {
    const Refusal& c = GetParam();
    win32FailHeapRequest(c.heapRequest);
    FindBuffer buffer;
    if (c.heapRequest == 1) {
        EXPECT_FALSE(allocateFindBuffer(&buffer));
        EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_);
        freeFindBuffer(&buffer);  // allowed, and frees nothing twice
        EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_);
        return;
    }
    ASSERT_TRUE(allocateFindBuffer(&buffer));
    std::vector<const WIN32_FIND_DATAA*> places;
    EXPECT_FALSE(fill(&buffer, c.heldWhenRefused + kRecordsPerStep, &places));
    expectRecords(buffer, c.heldWhenRefused, places);
    ASSERT_TRUE(fill(&buffer, c.heldWhenRefused + kRecordsPerStep, &places)) << "asked again";
    expectRecords(buffer, c.heldWhenRefused + kRecordsPerStep, places);
    freeFindBuffer(&buffer);
    EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_) << "blocks left behind";
}

// Requests 2 to 64 are record blocks 2 to 64; 65 is the index block for block 65, 66 that block.
INSTANTIATE_TEST_SUITE_P(Cases, FindBufferRefusals,
                         testing::Values(Refusal{"FirstBlock", 1, 0},
                                         Refusal{"FirstGrowth", 2, 1024},
                                         Refusal{"LaterGrowth", 5, 4 * 1024},
                                         Refusal{"LastBlockWithoutAnIndex", 64, 63 * 1024},
                                         Refusal{"FirstIndexBlock", 65, 64 * 1024},
                                         Refusal{"FirstBlockOfAnIndex", 66, 64 * 1024}),
                         caseName<Refusal>);

}  // namespace
