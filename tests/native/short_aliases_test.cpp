// The short aliases a listing may give its entries by: one that another entry answers to too (its
// alias or its name, ignoring the case of ASCII letters) is withdrawn, every other one kept, and
// the bytes the paths need shrink by the aliases withdrawn. The records are kept as the read
// keeps them (find_buffer.h): a name with no exact form is empty.
#include "short_aliases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_name.h"

#if !defined(_WIN32)
#include "win32_test_hooks.h"
#endif

namespace {

struct Record {
    std::string name;  // empty: no exact form, the alias stands in
    std::string alias;
};

struct AliasCase {
    const char* what;
    std::vector<Record> records;
    std::vector<bool> aliasKept;  // for each record
};
void PrintTo(const AliasCase& c, std::ostream* out) { *out << c.what; }

// The records in a find buffer, as the read leaves them, with the sum of their names' bytes.
class AliasRecords {
public:
    explicit AliasRecords(const std::vector<Record>& records) {
        ready_ = allocateFindBuffer(&buffer_);
        for (const Record& r : records) {
            WIN32_FIND_DATAA record{};
            std::strcpy(record.cFileName, r.name.c_str());
            std::strcpy(record.cAlternateFileName, r.alias.c_str());
            const PackedEntry* entry = ready_ ? keepFindRecord(&buffer_, record) : nullptr;
            if (entry == nullptr) {
                ready_ = false;
                return;
            }
            entries_.push_back(entry);
        }
    }
    ~AliasRecords() { freeFindBuffer(&buffer_); }
    AliasRecords(const AliasRecords&) = delete;
    AliasRecords& operator=(const AliasRecords&) = delete;

    bool ready() const { return ready_; }
    bool withdraw() { return withdrawSharedAliases(&buffer_); }
    // The alias the entry is listed by, empty once withdrawn; the alias kept with its name.
    std::string alias(size_t j) const {
        const PackedEntry& entry = *entries_[j];
        if ((entry.flags & kListedByAlias) == 0) {
            return std::string(entryAlias(entry), entry.aliasLength);
        }
        size_t length = 0;
        const char* name = listedName(entry, &length);
        return name == nullptr ? std::string() : std::string(name, length);
    }
    uint64_t nameBytes() const { return buffer_.nameBytes; }

private:
    FindBuffer buffer_;
    bool ready_ = false;
    std::vector<const PackedEntry*> entries_;
};

class ShortAliases : public testing::TestWithParam<AliasCase> {};

TEST_P(ShortAliases, AreWithdrawnWhenAnotherEntryAnswersToThem) {
    const AliasCase& c = GetParam();
    ASSERT_EQ(c.records.size(), c.aliasKept.size());
    AliasRecords records(c.records);
    ASSERT_TRUE(records.ready());
    const uint64_t before = records.nameBytes();
    ASSERT_TRUE(records.withdraw());
    uint64_t withdrawn = 0;
    for (size_t j = 0; j < c.records.size(); ++j) {
        SCOPED_TRACE(j);
        const Record& r = c.records[j];
        const bool kept = c.aliasKept[j];
        // Only an alias in use is ever withdrawn.
        EXPECT_EQ(records.alias(j), kept || !r.name.empty() ? r.alias : "");
        if (!kept && r.name.empty()) withdrawn += r.alias.size();
    }
    EXPECT_EQ(records.nameBytes(), before - withdrawn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortAliases,
    testing::Values(
        AliasCase{"NoneInUse", {{"a.txt", ""}, {"long name.txt", "LONGNA~1.TXT"}}, {true, true}},
        AliasCase{"UniqueAliasesInUse",
                  {{"", "_~~1.TXT"}, {"", "_~~2.TXT"}, {"plain.txt", ""}},
                  {true, true, true}},
        // Wine's case-blind hash: Ā.txt and ā.txt get one alias.
        AliasCase{"OneAliasForTwoEntries",
                  {{"", "_~~~~RDR.TXT"}, {"b.txt", ""}, {"", "_~~~~RDR.TXT"}},
                  {false, true, false}},
        AliasCase{"OneAliasInAnotherCase",
                  {{"", "ABC~1.TXT"}, {"", "abc~1.txt"}, {"", "ABD~1.TXT"}},
                  {false, false, true}},
        AliasCase{"ThreeEntriesOneAlias",
                  {{"", "X~1"}, {"", "X~1"}, {"", "X~1"}, {"", "X~2"}},
                  {false, false, false, true}},
        AliasCase{"AnotherEntrysNameSpellsIt",
                  {{"", "SECRET~1"}, {"secret~1", ""}, {"", "OTHER~1"}},
                  {false, true, true}},
        AliasCase{"AnotherEntryHoldsIt",
                  {{"", "LONGNA~1.TXT"}, {"long name.txt", "LONGNA~1.TXT"}},
                  {false, true}},
        // A name longer than any alias, beginning as one does, equals none.
        AliasCase{"LongerNameWithTheSamePrefix",
                  {{"", "ABCDEF~1.TXT"}, {"ABCDEF~1.TXT.bak", ""}},
                  {true, true}},
        AliasCase{"NonAsciiBytesOfTheSameCase",
                  {{"", "CAF\xC9~1.TXT"}, {"caf\xC9~1.txt", ""}, {"", "NA\xCFVE~1"}},
                  {false, true, true}},
        AliasCase{"OnlyAliasInUse", {{"", "ONLY~1"}}, {true}}),
    caseName<AliasCase>);

// Many entries by alias, in an order that makes the sort work: every pair shares one alias.
TEST(ShortAliasesOfManyEntries, AreWithdrawnPairByPair) {
    std::vector<Record> records;
    for (int i = 0; i < 500; ++i) records.push_back({"", "A" + std::to_string((i * 7) % 250)});
    records.push_back({"", "UNIQUE"});
    AliasRecords aliases(records);
    ASSERT_TRUE(aliases.ready());
    ASSERT_TRUE(aliases.withdraw());
    for (size_t j = 0; j + 1 < records.size(); ++j) EXPECT_EQ(aliases.alias(j), "") << j;
    EXPECT_EQ(aliases.alias(records.size() - 1), "UNIQUE");
}

#if !defined(_WIN32)
// The check's block is the one heap request it makes; refused, the records stay as they were.
TEST(ShortAliasesWithoutMemory, LeaveTheRecordsAsTheyWere) {
    AliasRecords records({{"", "X~1"}, {"", "X~1"}});
    ASSERT_TRUE(records.ready());
    const long blocks = win32HeapBlocksInUse();
    win32FailHeapRequest(1);
    const bool withdrew = records.withdraw();
    win32FailHeapRequest(0);
    EXPECT_FALSE(withdrew);
    EXPECT_EQ(records.alias(0), "X~1");
    EXPECT_EQ(records.alias(1), "X~1");
    EXPECT_EQ(win32HeapBlocksInUse(), blocks);
}
#endif

}  // namespace
