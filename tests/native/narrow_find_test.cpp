// The narrow records the listing keeps, made from the wide find records: each name converted to
// the ANSI code page with no best fit, a name with no exact form or too long for its field left
// empty (never '?', a look-alike or cut short), every other field as it is. The same cases run
// with the stand-in, whose ANSI code page is UTF-8, and under Wine in code page 1252.
#include "narrow_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include "case_name.h"

namespace {

enum class Field { Name, Alias };

struct NameCase {
    const char* what;
    Field field;
    std::u16string text;
    std::string in1252;  // empty: no exact form
    std::string inUtf8;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

template <size_t N>
void copyWide(WCHAR (&field)[N], const std::u16string& text) {
    ASSERT_LT(text.size(), N);
    for (size_t i = 0; i < N; ++i) field[i] = static_cast<WCHAR>(i < text.size() ? text[i] : 0);
}

const std::string& expectedBytes(const NameCase& c) {
    return GetACP() == CP_UTF8 ? c.inUtf8 : c.in1252;
}

class NarrowRecordName : public testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetACP() == CP_UTF8 || GetACP() == 1252u) << "cases know these code pages";
    }
};

TEST_P(NarrowRecordName, IsExactOrEmpty) {
    const NameCase& c = GetParam();
    WIN32_FIND_DATAW wide{};
    const std::u16string other = u"OTHER~1.TXT";
    ASSERT_NO_FATAL_FAILURE(copyWide(wide.cFileName, c.field == Field::Name ? c.text : other));
    ASSERT_NO_FATAL_FAILURE(
        copyWide(wide.cAlternateFileName, c.field == Field::Alias ? c.text : other));
    // A record reused from an earlier entry: nothing of it may show through.
    WIN32_FIND_DATAA narrow;
    for (CHAR& byte : narrow.cFileName) byte = 'z';
    for (CHAR& byte : narrow.cAlternateFileName) byte = 'z';

    toNarrowRecord(wide, ansiConversion(GetACP()), &narrow);

    const std::string name(narrow.cFileName, strnlen(narrow.cFileName, MAX_PATH));
    const std::string alias(narrow.cAlternateFileName, strnlen(narrow.cAlternateFileName, 14));
    ASSERT_LT(name.size(), sizeof narrow.cFileName) << "no terminator";
    ASSERT_LT(alias.size(), sizeof narrow.cAlternateFileName) << "no terminator";
    EXPECT_EQ(c.field == Field::Name ? name : alias, expectedBytes(c));
    EXPECT_EQ(c.field == Field::Name ? alias : name, "OTHER~1.TXT");
}

const std::u16string kLoneLow(1, u'\xDC80');

INSTANTIATE_TEST_SUITE_P(
    Cases, NarrowRecordName,
    testing::Values(
        NameCase{"LettersOfTheCodePage", Field::Name, u"caf\u00E9.txt", "caf\xE9.txt",
                 u8"caf\u00E9.txt"},
        // 1252 has look-alikes for these (a, r, L, o, O, ASCII letters): none may be used.
        NameCase{"BestFitToALetter", Field::Name, u"\u0101.txt", "", u8"\u0101.txt"},
        NameCase{"BestFitsOfEasternLetters", Field::Name, u"P\u0159\u00EDloha \u0141\u00F3d\u017A",
                 "", u8"P\u0159\u00EDloha \u0141\u00F3d\u017A"},
        NameCase{"BestFitOfDoubleAcute", Field::Name, u"F\u0151t\u0171", "", u8"F\u0151t\u0171"},
        NameCase{"BestFitOfGreek", Field::Name, u"\u03A9mega.txt", "", u8"\u03A9mega.txt"},
        NameCase{"BestFitOfFullwidthLetters", Field::Name, u"\uFF46\uFF55\uFF4C\uFF4C.txt", "",
                 u8"\uFF46\uFF55\uFF4C\uFF4C.txt"},
        NameCase{"NoBestFitForCjk", Field::Name, u"\u65E5\u672C.txt", "", u8"\u65E5\u672C.txt"},
        NameCase{"NoBestFitForEmoji", Field::Name, u"party \U0001F389.png", "",
                 u8"party \U0001F389.png"},
        NameCase{"UnpairedSurrogate", Field::Name, u"bad" + kLoneLow, "", ""},
        NameCase{"NameOf259Bytes", Field::Name, std::u16string(255, u'n') + u".txt",
                 std::string(255, 'n') + ".txt", std::string(255, 'n') + ".txt"},
        // Two bytes a letter in UTF-8, one in 1252.
        NameCase{"NameOf259BytesInUtf8", Field::Name, std::u16string(127, u'\u00E9') + u"x.txt",
                 std::string(127, '\xE9') + "x.txt",
                 [] {
                     std::string s;
                     for (int i = 0; i < 127; ++i) s += "\xC3\xA9";
                     return s + "x.txt";
                 }()},
        NameCase{"NameOf260BytesInUtf8", Field::Name, std::u16string(128, u'\u00E9') + u".txt",
                 std::string(128, '\xE9') + ".txt", ""},
        NameCase{"AliasOfTheCodePage", Field::Alias, u"CAF\u00C9~1.TXT", "CAF\xC9~1.TXT",
                 u8"CAF\u00C9~1.TXT"},
        NameCase{"AliasAbsent", Field::Alias, u"", "", ""},
        NameCase{"AliasOf13BytesInUtf8", Field::Alias, u"\u00C9\u00C9\u00C9\u00C9~1.TX",
                 "\xC9\xC9\xC9\xC9~1.TX", u8"\u00C9\u00C9\u00C9\u00C9~1.TX"},
        NameCase{"AliasOf14BytesInUtf8", Field::Alias, u"\u00C9\u00C9\u00C9\u00C9~1.TXT",
                 "\xC9\xC9\xC9\xC9~1.TXT", ""},
        NameCase{"AliasWithCjk", Field::Alias, u"\u65E5\u672C\u8A9E~1.TXT", "", ""}),
    caseName<NameCase>);

TEST(NarrowRecord, KeepsEveryOtherFieldAsItIs) {
    WIN32_FIND_DATAW wide{};
    wide.dwFileAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    wide.ftCreationTime = FILETIME{1, 2};
    wide.ftLastAccessTime = FILETIME{3, 4};
    wide.ftLastWriteTime = FILETIME{0xFFFFFFFFu, 0x7FFFFFFFu};
    wide.nFileSizeHigh = 5;
    wide.nFileSizeLow = 0x80000000u;
    wide.dwReserved0 = 6;
    wide.dwReserved1 = 7;
    WIN32_FIND_DATAA narrow{};
    toNarrowRecord(wide, ansiConversion(GetACP()), &narrow);
    EXPECT_EQ(narrow.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(narrow.ftCreationTime.dwLowDateTime, 1u);
    EXPECT_EQ(narrow.ftCreationTime.dwHighDateTime, 2u);
    EXPECT_EQ(narrow.ftLastAccessTime.dwLowDateTime, 3u);
    EXPECT_EQ(narrow.ftLastAccessTime.dwHighDateTime, 4u);
    EXPECT_EQ(narrow.ftLastWriteTime.dwLowDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(narrow.ftLastWriteTime.dwHighDateTime, 0x7FFFFFFFu);
    EXPECT_EQ(narrow.nFileSizeHigh, 5u);
    EXPECT_EQ(narrow.nFileSizeLow, 0x80000000u);
    EXPECT_EQ(narrow.dwReserved0, 6u);
    EXPECT_EQ(narrow.dwReserved1, 7u);
}

struct SearchFailure {
    const char* what;
    std::u16string pattern;  // '/' stands for the platform's separator
    DWORD error;
};
void PrintTo(const SearchFailure& c, std::ostream* os) { *os << c.what; }

class NarrowSearchFailure : public testing::TestWithParam<SearchFailure> {};

// The listing tells an empty match from a failure by the error the wide function set.
TEST_P(NarrowSearchFailure, KeepsTheWideFunctionsError) {
    std::basic_string<WCHAR> pattern;
    for (const char16_t unit : GetParam().pattern) {
        pattern += static_cast<WCHAR>(unit == u'/' ? kPathSeparator : unit);
    }
    // The same pattern in the ANSI code page, as the listing hands on both.
    char bytes[kPathBufferBytes];
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, pattern.c_str(), -1, bytes, sizeof bytes, nullptr,
                                  nullptr),
              0);
    WIN32_FIND_DATAA record;
    SetLastError(0);
    EXPECT_EQ(findFirstFileNarrow(pattern.c_str(), bytes, ansiConversion(GetACP()), &record),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), GetParam().error);
}

std::vector<SearchFailure> searchFailures() {
    return {
        SearchFailure{"MissingDirectory", u"velmora-missing-\u00E9/*.*", ERROR_PATH_NOT_FOUND},
#if defined(_WIN32)
            SearchFailure{"NothingMatches", u"velmora-no-such-name-\u00E9*", ERROR_FILE_NOT_FOUND},
#else
            // The stand-in takes the listing's pattern alone.
            SearchFailure{"AnotherPattern", u"velmora-no-such-name-\u00E9*",
                          ERROR_INVALID_PARAMETER},
#endif
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, NarrowSearchFailure, testing::ValuesIn(searchFailures()),
                         caseName<SearchFailure>);

#if !defined(_WIN32)
// Where the narrow find functions' names are exact, the listing reads its records narrow: each
// must name what the wide way's record names, for every kind of name a directory may hold. A
// name with no exact form is empty the wide way and kept as read the narrow way, where its
// decoding refuses it: a null element either way.
TEST(NarrowSearch, GivesTheRecordsOfTheWideWay) {
    ASSERT_TRUE(kNarrowFindNamesAreExact) << "the stand-in's narrow names are exact";
    char root[] = "/tmp/velmora-narrow-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string names[] = {"plain.txt",
                                 "caf\xC3\xA9",
                                 "\xF0\x9F\x98\x80 emoji",
                                 "\xFF\xFE bytes",
                                 "\xED\xA0\x80",
                                 "\xC0\xAF overlong",
                                 "cut \xE2\x82",
                                 std::string(255, 'n'),
                                 [] {
                                     std::string e;
                                     for (int i = 0; i < 127; ++i) e += "\xC3\xA9";
                                     return e;
                                 }()};
    for (const std::string& name : names) {
        const int fd = open((std::string(root) + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    const std::string patternBytes = std::string(root) + "/*.*";
    std::basic_string<WCHAR> pattern(patternBytes.begin(), patternBytes.end());
    const AnsiConversion conversion = ansiConversion(GetACP());

    std::vector<std::string> narrowWay;
    WIN32_FIND_DATAA record;
    HANDLE search = findFirstFileNarrow(pattern.c_str(), patternBytes.c_str(), conversion, &record);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        narrowWay.emplace_back(record.cFileName);
    } while (findNextFileNarrow(search, conversion, &record));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(search);

    std::vector<std::string> wideWay;
    WIN32_FIND_DATAW wide;
    search = FindFirstFileW(pattern.c_str(), &wide);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        toNarrowRecord(wide, conversion, &record);
        wideWay.emplace_back(record.cFileName);
    } while (FindNextFileW(search, &wide));
    FindClose(search);
    for (const std::string& name : names) unlink((std::string(root) + "/" + name).c_str());
    rmdir(root);

    ASSERT_EQ(narrowWay.size(), std::size(names) + 2);
    ASSERT_EQ(wideWay.size(), narrowWay.size());
    size_t refused = 0;
    for (size_t i = 0; i < narrowWay.size(); ++i) {
        if (wideWay[i] == narrowWay[i]) continue;
        EXPECT_EQ(wideWay[i], "") << narrowWay[i];
        WCHAR units[MAX_PATH];
        size_t count = 0;
        EXPECT_FALSE(ansiToUnits(conversion.decodeFlags, narrowWay[i].data(), narrowWay[i].size(),
                                 units, MAX_PATH, &count))
            << narrowWay[i];
        ++refused;
    }
    EXPECT_EQ(refused, 4u) << "the four names that are not valid UTF-8 have no exact form";
}
#endif

}  // namespace
