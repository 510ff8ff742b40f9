// The wide find functions of the Linux stand-in: the narrow search with UTF-16 names. A name's
// bytes that are not valid UTF-8 come back as unpaired surrogates, which no code page has a form
// for; the pattern is converted strictly, and the narrow search's errors pass through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "win32_subset.h"

namespace {

// Widens byte by byte, which is right only for ASCII; dir_ qualifies because mkdtemp fills its
// template with letters and digits.
std::u16string utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

class FindFilesWide : public testing::Test {
protected:
    void SetUp() override {
        char root[] = "/tmp/find_files_wide_test.XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        dir_ = root;
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }

    void file(const std::string& name, size_t size) const {
        std::ofstream(dir_ + "/" + name) << std::string(size, 'x');
    }

    // Every record a wide search finds, in order; the error that ended it.
    std::vector<WIN32_FIND_DATAW> find(const std::u16string& pattern, DWORD* error) const {
        // Unlike the narrow helper, error must not be null, and it is written even after a
        // successful search, so a test can check the search ended on ERROR_NO_MORE_FILES.
        std::vector<WIN32_FIND_DATAW> records(1);
        const HANDLE search = FindFirstFileW(pattern.c_str(), &records[0]);
        if (search == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            return {};
        }
        records.emplace_back();
        while (FindNextFileW(search, &records.back())) records.emplace_back();
        *error = GetLastError();
        records.pop_back();
        EXPECT_TRUE(FindClose(search));
        return records;
    }

    std::string dir_;
};

struct NameCase {
    const char* what;
    // The name as stored on disk, byte for byte.
    std::string bytes;
    // The UTF-16 name the search must give back for those bytes.
    std::u16string name;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class WideName : public FindFilesWide, public testing::WithParamInterface<NameCase> {};

TEST_P(WideName, IsTheUtf8NameWithEachInvalidByteAsASurrogate) {
    const NameCase& c = GetParam();
    file(c.bytes, 3);
    DWORD error = 0;
    const auto records = find(utf16(dir_) + u"/*.*", &error);
    EXPECT_EQ(error, ERROR_NO_MORE_FILES);
    // The one file plus the two dots.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(std::u16string(records[0].cFileName), u".");
    EXPECT_EQ(std::u16string(records[1].cFileName), u"..");
    EXPECT_EQ(std::u16string(records[2].cFileName), c.name);
    // No short name is reported, so cAlternateFileName is empty.
    EXPECT_EQ(records[2].cAlternateFileName[0], u'\0');
    EXPECT_EQ(records[2].nFileSizeLow, 3u);
    EXPECT_EQ(records[2].dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
}

// A byte that is not part of valid UTF-8 comes back as 0xDC00 plus the byte, as every case below
// pairs them; this is the unit for the byte 0xFF.
const std::u16string kEscapedFF(1, u'\xDCFF');

INSTANTIATE_TEST_SUITE_P(
    Cases, WideName,
    testing::Values(NameCase{"Ascii", "plain.txt", u"plain.txt"},
                    NameCase{"TwoAndThreeByteCharacters", "caf\xC3\xA9 \xE6\x97\xA5",
                             u"caf\u00E9 \u65E5"},
                    NameCase{"FourBytesBecomeAPair", "party \xF0\x9F\x8E\x89", u"party \U0001F389"},
                    NameCase{"InvalidByte",
                             "a\xFF"
                             "b",
                             u"a" + kEscapedFF + u"b"},
                    NameCase{"EachByteOfACutSequence", "x\xE6\x97", u"x\xDCE6\xDC97"},
                    NameCase{"EncodedSurrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
                    NameCase{"Latin1Byte", "caf\xE9", u"caf\xDCE9"},
                    NameCase{"LongestNameOfTwoByteCharacters",
                             [] {
                                 std::string s;
                                 // 127 two-byte characters and "x" make 255 bytes, the longest
                                 // name common Linux file systems allow, and 128 UTF-16 units.
                                 for (int i = 0; i < 127; ++i) s += "\xC3\xA9";
                                 return s + "x";
                             }(),
                             std::u16string(127, u'\u00E9') + u"x"}),
    caseName<NameCase>);

TEST_F(FindFilesWide, ListsADirectoryNamedOutsideAscii) {
    // The pattern's é must be encoded back to these same UTF-8 bytes for the search to find the
    // directory.
    ASSERT_EQ(mkdir((dir_ + "/caf\xC3\xA9").c_str(), 0755), 0);
    file("caf\xC3\xA9/inside", 1);
    DWORD error = 0;
    const auto records = find(utf16(dir_) + u"/caf\u00E9/*.*", &error);
    ASSERT_EQ(records.size(), 3u);
    // records[2] is the one entry after the two dots.
    EXPECT_EQ(std::u16string(records[2].cFileName), u"inside");
}

struct Failure {
    const char* what;
    std::u16string pattern;  // behind the test's directory and a '/'
    DWORD error;
};
void PrintTo(const Failure& c, std::ostream* os) { *os << c.what; }

class WidePatternFailure : public FindFilesWide, public testing::WithParamInterface<Failure> {};

TEST_P(WidePatternFailure, GivesTheWin32Error) {
    DWORD error = 0;
    EXPECT_TRUE(find(utf16(dir_) + u"/" + GetParam().pattern, &error).empty());
    EXPECT_EQ(error, GetParam().error);
}

// The first three fail while the pattern is converted; the last two are the narrow search's own
// errors passed through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, WidePatternFailure,
    testing::Values(
        // A name holding one has no UTF-8 form, so no directory can be found by it.
        Failure{"UnpairedSurrogate", u"a\xDCFF/*.*", ERROR_INVALID_NAME},
        Failure{"UnpairedHighSurrogate", u"\xD800.*", ERROR_INVALID_NAME},
        Failure{"LongerThanAPath", std::u16string(kPathBufferBytes, u'a') + u"/*.*",
                ERROR_FILENAME_EXCED_RANGE},
        Failure{"MissingDirectory", u"missing/*.*", ERROR_PATH_NOT_FOUND},
        Failure{"AnotherPattern", u"x*.*", ERROR_INVALID_PARAMETER}),
    caseName<Failure>);

TEST(FindFilesWideHandles, RejectInvalidArguments) {
    WIN32_FIND_DATAW record;
    // A null pattern is refused with ERROR_INVALID_PARAMETER instead of being read.
    EXPECT_EQ(FindFirstFileW(nullptr, &record), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, &record));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
