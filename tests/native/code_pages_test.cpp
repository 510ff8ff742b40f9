// MultiByteToWideChar of the POSIX stand-in: UTF-8 in every code page, U+FFFD for malformed bytes.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "win32_subset.h"

namespace {

std::u16string decode(const std::string& bytes, DWORD flags = MB_PRECOMPOSED) {
    WCHAR wide[64];
    const int units =
        MultiByteToWideChar(CP_ACP, flags, bytes.data(), static_cast<int>(bytes.size()), wide, 64);
    return std::u16string(wide, static_cast<size_t>(units));
}

struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class DecodesUtf8 : public testing::TestWithParam<Case> {};

TEST_P(DecodesUtf8, AsWindowsDoesWithoutStrictFlag) {
    EXPECT_EQ(decode(GetParam().bytes), GetParam().text) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodesUtf8,
    testing::Values(Case{"ascii", "C:/data x.txt", u"C:/data x.txt"},
                    Case{"two bytes",
                         "gr\xC3\xBC\xC3\x9F"
                         "e",
                         u"grüße"},
                    Case{"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", u"日本"},
                    Case{"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                    Case{"lone continuation byte", "a\x80z", u"a\uFFFDz"},
                    Case{"truncated sequence", "a\xE6\x97z", u"a\uFFFDz"},
                    Case{"truncated at the end", "a\xE6\x97", u"a\uFFFD"},
                    Case{"overlong form", "\xC0\x80", u"\uFFFD\uFFFD"},
                    Case{"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Case{"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Case{"latin-1 byte", "caf\xE9", u"caf\uFFFD"}),
    caseName<Case>);

TEST(MultiByteToWideChar, CountsThenConvertsWithTheTerminator) {
    const char* bytes = "\xC3\xA9t\xC3\xA9";
    EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, MB_PRECOMPOSED, bytes, -1, nullptr, 0), 4);
    WCHAR wide[4];
    ASSERT_EQ(MultiByteToWideChar(CP_OEMCP, MB_PRECOMPOSED, bytes, -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"été\0", 4));
}

struct Failure {
    const char* what;
    UINT codePage;
    DWORD flags;
    const char* bytes;
    int byteCount;
    int wideCount;
    DWORD error;
};
void PrintTo(const Failure& c, std::ostream* os) { *os << c.what; }

class RefusesToConvert : public testing::TestWithParam<Failure> {};

TEST_P(RefusesToConvert, WithTheWin32Error) {
    const Failure& f = GetParam();
    WCHAR wide[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(f.codePage, f.flags, f.bytes, f.byteCount,
                                  f.wideCount == 0 ? nullptr : wide, f.wideCount),
              0)
        << f.what;
    EXPECT_EQ(GetLastError(), f.error) << f.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesToConvert,
    testing::Values(Failure{"buffer too small", CP_ACP, 0, "abcdef", 6, 3,
                            ERROR_INSUFFICIENT_BUFFER},
                    Failure{"strict flag on malformed input", CP_ACP, MB_ERR_INVALID_CHARS, "a\x80",
                            2, 8, 1113u},
                    Failure{"unknown code page", 1252u, 0, "a", 1, 8, ERROR_INVALID_PARAMETER},
                    Failure{"zero-length input", CP_ACP, 0, "a", 0, 8, ERROR_INVALID_PARAMETER},
                    Failure{"unknown flag", CP_ACP, 0x100, "a", 1, 8, ERROR_INVALID_FLAGS}),
    caseName<Failure>);

}  // namespace
