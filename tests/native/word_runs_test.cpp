// The word-at-a-time helpers of the listing against their plain byte-by-byte meaning, at every
// position around the eight-byte words: a name's length in its field, the widening of a leading
// ASCII run (a byte of 0x80 or above ends it), and the copy of units.
#include "word_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kField = 20;  // two words and a tail

TEST(WordRuns, BoundedLengthFindsTheFirstNulOrTheFieldsEnd) {
    for (size_t nul = 0; nul <= kField; ++nul) {
        SCOPED_TRACE(nul);
        std::string field(kField + 8, 'x');  // bytes past the field must not be read as a name
        if (nul < kField) field[nul] = '\0';
        if (nul + 2 < kField) field[nul + 2] = '\0';
        EXPECT_EQ(boundedLength(field.data(), kField), nul);
    }
    EXPECT_EQ(boundedLength("", 0), 0u);
}

TEST(WordRuns, WidenAsciiRunStopsAtTheFirstHighByte) {
    for (size_t count = 0; count <= kField; ++count) {
        for (size_t high = 0; high <= count; ++high) {
            SCOPED_TRACE(std::to_string(count) + " bytes, high byte at " + std::to_string(high));
            std::string bytes;
            for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
            if (high < count) bytes[high] = static_cast<char>(0x80 + high);
            std::vector<char16_t> units(count + 1, u'#');
            EXPECT_EQ(widenAsciiRun(bytes.data(), count, units.data()), high);
            for (size_t i = 0; i < high; ++i) EXPECT_EQ(units[i], static_cast<char16_t>(bytes[i]));
            EXPECT_EQ(units[high], u'#') << "a unit written past the run";
        }
    }
}

template <typename Unit>
void expectExactCopies(size_t most) {
    for (size_t count = 0; count <= most; ++count) {
        SCOPED_TRACE(count);
        std::basic_string<Unit> from;
        for (size_t i = 0; i < count; ++i) {
            from.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0x41 + i : 0x100 + i));
        }
        std::basic_string<Unit> to(count + 1, static_cast<Unit>('#'));
        copyUnits(from.data(), count, to.data());
        EXPECT_EQ(to.substr(0, count), from);
        EXPECT_EQ(to[count], static_cast<Unit>('#'));
    }
}

// Units of two bytes (paths) and of one (names), every tail of a word.
TEST(WordRuns, CopyUnitsCopiesExactlyCount) {
    expectExactCopies<char16_t>(11);
    expectExactCopies<char>(19);
}

}  // namespace
