// fileTimeToJavaMillis: FILETIME (100 ns since 1601) to Java milliseconds (since 1970).
#include <gtest/gtest.h>

#include <cstdint>

#include "case_name.h"
#include "entry_object.h"

namespace {

// 11,644,473,600 seconds between 1601 and 1970, times 10,000,000 intervals a second.
constexpr int64_t kEpoch1970 = 116'444'736'000'000'000;  // FILETIME of 1970-01-01 00:00 UTC

// Splits the count through uint64_t into low and high halves, so a negative count becomes a
// FILETIME with its high bit set: -1 gives 0xFFFFFFFF in both halves.
FILETIME fileTime(int64_t intervals) {
    const auto bits = static_cast<uint64_t>(intervals);
    return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

struct Case {
    const char* what;
    int64_t intervals;
    int64_t millis;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class FileTimeToJavaMillis : public testing::TestWithParam<Case> {};

TEST_P(FileTimeToJavaMillis, Converts) {
    EXPECT_EQ(fileTimeToJavaMillis(fileTime(GetParam().intervals)), GetParam().millis);
}

// Milliseconds are floored, not truncated: 9,999 intervals after 1970 give 0, one interval before
// gives -1, and 10,001 before gives -2. INT64_MAX and 2^63 both floor to 922,337,203,685,477 ms
// before 11,644,473,600,000 is subtracted, which is why their results match.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileTimeToJavaMillis,
    testing::Values(Case{"epoch", kEpoch1970, 0}, Case{"just after epoch", kEpoch1970 + 9'999, 0},
                    Case{"one ms after epoch", kEpoch1970 + 10'000, 1},
                    Case{"just before epoch", kEpoch1970 - 1, -1},
                    Case{"half a ms before epoch", kEpoch1970 - 5'000, -1},
                    Case{"one ms before epoch", kEpoch1970 - 10'000, -1},
                    Case{"just over one ms before epoch", kEpoch1970 - 10'001, -2},
                    Case{"FILETIME zero", 0, -11'644'473'600'000},
                    Case{"2001-09-09T01:46:40Z", kEpoch1970 + 1'000'000'000LL * 10'000'000,
                         1'000'000'000'000},
                    Case{"last FILETIME Windows converts, 30828-09-14T02:48:05.4775807Z", INT64_MAX,
                         910'692'730'085'477},
                    // FILETIME is unsigned: past 2^63 the count goes on rising.
                    Case{"high bit set", INT64_MIN, 910'692'730'085'477},
                    Case{"all bits set", -1, 1'833'029'933'770'955}),
    caseName<Case>);

TEST(FileTimeToJavaMillis, UsesBothHalves) {
    // {0, 1} is 2^32 intervals, so a conversion that ignored dwHighDateTime would give the
    // FILETIME-zero result instead.
    EXPECT_EQ(fileTimeToJavaMillis(FILETIME{0, 1}),
              (int64_t{1} << 32) / 10'000 - 11'644'473'600'000);
}

}  // namespace
