// The find buffer as the listing fills it: one packed entry per record, kept in turn. Entries
// stay in the order read and where they were written however many blocks are added, whether
// they fill a block exactly or leave its end unused, and a block refused by the heap (the
// stand-in's fault point) at the first or any later step leaves what was held intact and
// freeable. Every heap block is returned.
#include "find_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "case_name.h"
#include "win32_test_hooks.h"

namespace {

// A record that says which one it is: its size, and a name of nameLength bytes beginning with
// a letter that turns with j (names of one length make entries of one size).
WIN32_FIND_DATAA markedRecord(size_t j, size_t nameLength) {
    WIN32_FIND_DATAA record{};
    record.nFileSizeLow = static_cast<DWORD>(j);
    record.nFileSizeHigh = static_cast<DWORD>(~j);
    record.ftLastWriteTime = FILETIME{static_cast<DWORD>(j * 3), 1};
    for (size_t i = 0; i < nameLength; ++i)
        record.cFileName[i] = static_cast<CHAR>('a' + (j + i) % 26);
    return record;
}

bool isMarked(const PackedEntry& entry, size_t j, size_t nameLength) {
    const WIN32_FIND_DATAA record = markedRecord(j, nameLength);
    size_t length = 0;
    const char* name = listedName(entry, &length);
    return entry.size == ((uint64_t{record.nFileSizeHigh} << 32) | record.nFileSizeLow) &&
           entry.lastWriteTime.dwLowDateTime == record.ftLastWriteTime.dwLowDateTime &&
           std::string(name, length) == record.cFileName;
}

// Keeps count records as a listing does, the name of record j nameLength(j) bytes long; false
// when one is refused. places[j] is where entry j was written.
template <typename NameLength>
bool fill(FindBuffer* buffer, size_t count, NameLength nameLength,
          std::vector<const PackedEntry*>* places) {
    while (buffer->count < count) {
        const size_t j = buffer->count;
        const PackedEntry* entry = keepFindRecord(buffer, markedRecord(j, nameLength(j)));
        if (entry == nullptr) return false;
        places->push_back(entry);
    }
    return true;
}

// Entries [0, count) are where they were written, in order, each as written.
template <typename NameLength>
void expectEntries(const FindBuffer& buffer, size_t count, NameLength nameLength,
                   const std::vector<const PackedEntry*>& places) {
    ASSERT_EQ(buffer.count, count);
    ASSERT_EQ(places.size(), count);
    FindCursor cursor = firstFindEntry(buffer);
    for (size_t j = 0; j < count; ++j) {
        const PackedEntry& entry = nextFindEntry(buffer, &cursor);
        ASSERT_EQ(&entry, places[j]) << "entry " << j << " moved";
        ASSERT_TRUE(isMarked(entry, j, nameLength(j))) << "entry " << j;
    }
}

// Names of 24 bytes make entries of 64 bytes, kEntriesPerBlock to a block with no room left.
constexpr size_t kNameOfAWholeShare = 24;
constexpr size_t kEntriesPerBlock = kFindBlockBytes / 64;
static_assert(packedEntryBytes(kNameOfAWholeShare, 0) == 64, "the names fill the blocks exactly");
size_t evenName(size_t) { return kNameOfAWholeShare; }

class FindBufferTest : public testing::Test {
protected:
    void SetUp() override { heapBlocks_ = win32HeapBlocksInUse(); }
    void TearDown() override { win32FailHeapRequest(0); }

    long heapBlocks_ = 0;
};

struct Size {
    const char* what;
    size_t records;
    long heapBlocks;  // entry blocks and index blocks held once they are all kept
};
void PrintTo(const Size& c, std::ostream* out) { *out << c.what; }

class FindBufferSizes : public FindBufferTest, public testing::WithParamInterface<Size> {};

TEST_P(FindBufferSizes, KeepsEveryRecordInOrderWhereItWasWritten) {
    const Size& c = GetParam();
    FindBuffer buffer;
    ASSERT_TRUE(allocateFindBuffer(&buffer));
    std::vector<const PackedEntry*> places;
    ASSERT_TRUE(fill(&buffer, c.records, evenName, &places));
    EXPECT_EQ(win32HeapBlocksInUse() - heapBlocks_, c.heapBlocks);
    expectEntries(buffer, c.records, evenName, places);
    freeFindBuffer(&buffer);
    EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_) << "blocks left behind";
}

// 65 blocks and more: the addresses of blocks past the 64th are kept in an index block.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindBufferSizes,
    testing::Values(Size{"Nothing", 0, 1}, Size{"OneBlockLessOne", kEntriesPerBlock - 1, 1},
                    Size{"OneBlock", kEntriesPerBlock, 1},
                    Size{"OneBlockAndOne", kEntriesPerBlock + 1, 2},
                    Size{"TwoBlocksAndOne", 2 * kEntriesPerBlock + 1, 3},
                    Size{"AllBlocksTheBufferHolds", 64 * kEntriesPerBlock, 64},
                    Size{"OnePastThoseThroughAnIndex", 64 * kEntriesPerBlock + 1, 66},
                    Size{"ManyThroughAnIndex", 97 * kEntriesPerBlock + 1, 98 + 1}),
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
    std::vector<const PackedEntry*> places;
    EXPECT_FALSE(fill(&buffer, c.heldWhenRefused + kEntriesPerBlock, evenName, &places));
    expectEntries(buffer, c.heldWhenRefused, evenName, places);
    ASSERT_TRUE(fill(&buffer, c.heldWhenRefused + kEntriesPerBlock, evenName, &places))
        << "asked again";
    expectEntries(buffer, c.heldWhenRefused + kEntriesPerBlock, evenName, places);
    freeFindBuffer(&buffer);
    EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_) << "blocks left behind";
}

// Requests 2 to 64 are record blocks 2 to 64; 65 is the index block for block 65, 66 that block.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindBufferRefusals,
    testing::Values(Refusal{"FirstBlock", 1, 0}, Refusal{"FirstGrowth", 2, kEntriesPerBlock},
                    Refusal{"LaterGrowth", 5, 4 * kEntriesPerBlock},
                    Refusal{"LastBlockWithoutAnIndex", 64, 63 * kEntriesPerBlock},
                    Refusal{"FirstIndexBlock", 65, 64 * kEntriesPerBlock},
                    Refusal{"FirstBlockOfAnIndex", 66, 64 * kEntriesPerBlock}),
    caseName<Refusal>);

// Entries of every size, names of 0 to 260 bytes and aliases, leave the ends of blocks unused
// where the next does not fit: each is read back as written, across many blocks.
TEST_F(FindBufferTest, KeepsEntriesOfEverySizeAcrossBlocks) {
    const auto varied = [](size_t j) { return (j * 37) % (MAX_PATH + 1); };
    FindBuffer buffer;
    ASSERT_TRUE(allocateFindBuffer(&buffer));
    std::vector<const PackedEntry*> places;
    const size_t count = 3 * kFindBlockBytes / packedEntryBytes(MAX_PATH / 2, 0);
    ASSERT_TRUE(fill(&buffer, count, varied, &places));
    EXPECT_GE(buffer.blocks, 3u);
    expectEntries(buffer, count, varied, places);
    freeFindBuffer(&buffer);
    EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_) << "blocks left behind";
}

struct ListedName {
    const char* what;
    std::string name;
    std::string alias;
    std::string listed;  // the name the entry is listed by
    bool byAlias;
    std::string keptAlias;  // the alias kept for the others to be compared with
};
void PrintTo(const ListedName& c, std::ostream* out) { *out << c.what; }

class FindBufferNames : public FindBufferTest, public testing::WithParamInterface<ListedName> {};

// The name an entry is listed by is chosen as it is kept, and the bytes of the listed names
// summed.
TEST_P(FindBufferNames, AreChosenAsTheRecordIsKept) {
    const ListedName& c = GetParam();
    WIN32_FIND_DATAA record{};
    c.name.copy(record.cFileName, sizeof record.cFileName);
    c.alias.copy(record.cAlternateFileName, sizeof record.cAlternateFileName);
    FindBuffer buffer;
    ASSERT_TRUE(allocateFindBuffer(&buffer));
    const PackedEntry* entry = keepFindRecord(&buffer, record);
    ASSERT_NE(entry, nullptr);
    size_t length = 0;
    const char* name = listedName(*entry, &length);
    EXPECT_EQ(name == nullptr ? std::string() : std::string(name, length), c.listed);
    EXPECT_EQ((entry->flags & kListedByAlias) != 0, c.byAlias);
    EXPECT_EQ(std::string(entryAlias(*entry), entry->aliasLength), c.keptAlias);
    EXPECT_EQ(buffer.nameBytes, c.listed.size());
    EXPECT_EQ(buffer.aliasUsers, c.byAlias ? 1u : 0u);
    freeFindBuffer(&buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindBufferNames,
    testing::Values(ListedName{"NameAlone", "plain.txt", "", "plain.txt", false, ""},
                    ListedName{"NameWithAlias", "long name.txt", "LONGNA~1.TXT", "long name.txt",
                               false, "LONGNA~1.TXT"},
                    ListedName{"AliasOfAnEmptyName", "", "__~~~2CT.TXT", "__~~~2CT.TXT", true, ""},
                    ListedName{"Neither", "", "", "", false, ""},
                    ListedName{"LongestName", std::string(MAX_PATH - 1, 'n'), "NNNNNN~1",
                               std::string(MAX_PATH - 1, 'n'), false, "NNNNNN~1"},
                    // A field without its terminator is read no further than the field.
                    ListedName{"NameFillingItsField", std::string(MAX_PATH, 'f'), "",
                               std::string(MAX_PATH, 'f'), false, ""}),
    caseName<ListedName>);

}  // namespace
