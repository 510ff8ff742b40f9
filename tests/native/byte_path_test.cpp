// Byte paths: the separator rule and the bounded appends that keep every buffer whole.
#include "byte_path.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "entry_object.h"

namespace {

const std::string kSep(1, kPathSeparator);

struct JoinCase {
    const char* what;
    std::string directory;
    std::string expectedPrefix;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.what; }

class BeginBytePath : public testing::TestWithParam<JoinCase> {};

TEST_P(BeginBytePath, AddsTheSeparatorUnlessTheStringEndsOneOrNamesNoDirectoryOfItsOwn) {
    char buffer[MAX_PATH];
    size_t length = 99;
    const JoinCase& c = GetParam();
    ASSERT_TRUE(
        beginBytePath(buffer, sizeof buffer, c.directory.data(), c.directory.size(), &length));
    EXPECT_EQ(std::string(buffer, length), c.expectedPrefix);
    EXPECT_EQ(buffer[length], '\0');
}

// A drive designator keeps its drive's current directory only where drives exist; elsewhere
// "C:" is a directory name like any other. Written out for each platform, not derived from the
// constant the rule reads.
#if defined(_WIN32)
const std::string kDrivePrefix = "C:";
const std::string kLowerDrivePrefix = "c:";
#else
const std::string kDrivePrefix = "C:/";
const std::string kLowerDrivePrefix = "c:/";
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, BeginBytePath,
    testing::Values(JoinCase{"empty", "", ""}, JoinCase{"drive", "C:", kDrivePrefix},
                    JoinCase{"drive lower case", "c:", kLowerDrivePrefix},
                    JoinCase{"colon after a digit", "1:", "1:" + kSep},
                    JoinCase{"dot", ".", "." + kSep}, JoinCase{"dot dot", "..", ".." + kSep},
                    JoinCase{"one byte", "a", "a" + kSep},
                    JoinCase{"three bytes", "abc", "abc" + kSep},
                    JoinCase{"drive root", "C:" + kSep, "C:" + kSep}, JoinCase{"root", "/", "/"},
                    JoinCase{"directory", "C:" + kSep + "data", "C:" + kSep + "data" + kSep},
                    JoinCase{"trailing separator", "/tmp" + kSep, "/tmp" + kSep},
                    JoinCase{"trailing slash", "data/", "data/"},
                    // Only Windows takes a backslash between components.
                    JoinCase{"trailing backslash", "data\\",
                             kSep == "\\" ? "data\\" : "data\\" + kSep}),
    caseName<JoinCase>);

TEST(BeginBytePath, RefusesWhatLeavesNoRoomForTheTerminator) {
    char buffer[8];
    size_t length = 0;
    EXPECT_TRUE(beginBytePath(buffer, sizeof buffer, "abcdef", 6, &length));  // 6 + sep + NUL
    EXPECT_EQ(length, 7u);
    EXPECT_FALSE(beginBytePath(buffer, sizeof buffer, "abcdefg", 7, &length));
    EXPECT_FALSE(beginBytePath(buffer, sizeof buffer, "abcdefgh", 8, &length));
}

TEST(AppendBytes, FitsExactlyOrLeavesTheBufferUntouched) {
    char buffer[6] = "ab";
    size_t length = 2;
    EXPECT_TRUE(appendBytes(buffer, sizeof buffer, &length, "xyz", 3));
    EXPECT_EQ(std::string(buffer), "abxyz");
    EXPECT_FALSE(appendBytes(buffer, sizeof buffer, &length, "q", 1));
    EXPECT_EQ(std::string(buffer), "abxyz");
    EXPECT_EQ(length, 5u);
}

TEST(EntryPath, HoldsTheLongestDirectoryAndTheLongestName) {
    // The search accepts a directory of kPathBufferBytes - 5 bytes (then separator, "*.*" and
    // NUL); a find record's name holds up to MAX_PATH - 1 bytes.
    const std::string directory(kPathBufferBytes - 5, 'd');
    const std::string name(MAX_PATH - 1, 'n');
    EntryPath path;
    ASSERT_TRUE(
        beginEntryPaths(&path, ansiConversion(GetACP()), directory.data(), directory.size()));
    size_t length = path.prefixLength;
    ASSERT_TRUE(appendBytes(path.bytes, kEntryPathCapacity, &length, name.data(), name.size()));
    EXPECT_EQ(std::string(path.bytes, length), directory + kSep + name);
}

}  // namespace
