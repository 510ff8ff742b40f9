// The code-page conversions of the Linux stand-in: UTF-8 in every code page, U+FFFD for malformed
// bytes and unpaired surrogates, and the refusals Win32 makes for a UTF-8 code page.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "win32_subset.h"

namespace {

// Decodes through CP_ACP, which GetACP reports as UTF-8, into a 64-unit buffer. Passing the byte
// count rather than -1 converts no terminator, so `units` counts only the text. A failing call
// returns 0, which gives an empty string.
std::u16string decode(const std::string& bytes, DWORD flags = 0) {
    WCHAR wide[64];
    const int units =
        MultiByteToWideChar(CP_ACP, flags, bytes.data(), static_cast<int>(bytes.size()), wide, 64);
    return std::u16string(wide, static_cast<size_t>(units));
}

// One decoding case: the input bytes and the UTF-16 text expected from them.
struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
};
// Lets gtest print a failing case by its name rather than by its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class DecodesUtf8 : public testing::TestWithParam<Case> {};

// With flags 0, malformed input is replaced and does not fail the call. For example, the overlong
// "\xC0\x80" yields two U+FFFD, one for each byte.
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

// With -1 the terminating NUL is part of the input: "été" is 5 bytes plus NUL, which gives 3 units
// plus NUL = 4. A null buffer of size 0 only counts. CP_OEMCP decodes UTF-8 here too.
TEST(MultiByteToWideChar, CountsThenConvertsWithTheTerminator) {
    const char* bytes = "\xC3\xA9t\xC3\xA9";
    EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, bytes, -1, nullptr, 0), 4);
    WCHAR wide[4];
    ASSERT_EQ(MultiByteToWideChar(CP_OEMCP, 0, bytes, -1, wide, 4), 4);
    // The explicit length 4 keeps the embedded terminator in the comparison.
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"été\0", 4));
}

// A refused decoding. A wideCount of 0 passes a null buffer, so the call only counts; `error` is
// what GetLastError must report afterwards.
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

// Clearing the last error first keeps a stale value from satisfying the error check.
TEST_P(RefusesToConvert, WithTheWin32Error) {
    const Failure& f = GetParam();
    // Eight units is room enough for every case except "buffer too small", which offers 3 units
    // for 6.
    WCHAR wide[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(f.codePage, f.flags, f.bytes, f.byteCount,
                                  f.wideCount == 0 ? nullptr : wide, f.wideCount),
              0)
        << f.what;
    EXPECT_EQ(GetLastError(), f.error) << f.what;
}

// "zero-length input" passes a real buffer with a byte count of 0, and the call is refused rather
// than returning an empty result.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesToConvert,
    testing::Values(
        Failure{"buffer too small", CP_ACP, 0, "abcdef", 6, 3, ERROR_INSUFFICIENT_BUFFER},
        Failure{"strict flag on malformed input", CP_ACP, MB_ERR_INVALID_CHARS, "a\x80", 2, 8,
                1113u},
        Failure{"unknown code page", 1252u, 0, "a", 1, 8, ERROR_INVALID_PARAMETER},
        Failure{"zero-length input", CP_ACP, 0, "a", 0, 8, ERROR_INVALID_PARAMETER},
        Failure{"unknown flag", CP_ACP, 0x100, "a", 1, 8, ERROR_INVALID_FLAGS},
        // Win32 takes only 0 and MB_ERR_INVALID_CHARS for a UTF-8 code page.
        Failure{"precomposed in the ANSI code page", CP_ACP, MB_PRECOMPOSED, "a", 1, 8,
                ERROR_INVALID_FLAGS},
        Failure{"precomposed in UTF-8", CP_UTF8, MB_PRECOMPOSED, "a", 1, 8, ERROR_INVALID_FLAGS}),
    caseName<Failure>);

// This is why the CP_ACP cases in this file all decode and encode UTF-8.
TEST(GetACP, IsUtf8) { EXPECT_EQ(GetACP(), CP_UTF8); }

// One encoding case: the UTF-16 text, the flags passed, and the UTF-8 bytes expected.
struct Encoding {
    const char* what;
    std::u16string text;
    DWORD flags;
    std::string bytes;
};
void PrintTo(const Encoding& c, std::ostream* os) { *os << c.what; }

class EncodesUtf8 : public testing::TestWithParam<Encoding> {};

// Each of these conversions succeeds. A lone surrogate is replaced by EF BF BD, and no error is
// set.
TEST_P(EncodesUtf8, AsWindowsDoes) {
    const Encoding& c = GetParam();
    char bytes[64];
    SetLastError(0);
    const int count =
        WideCharToMultiByte(CP_ACP, c.flags, c.text.data(), static_cast<int>(c.text.size()), bytes,
                            sizeof bytes, nullptr, nullptr);
    // The count is clamped at zero so that a failing call gives an empty string and shows up as a
    // mismatch.
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(count > 0 ? count : 0)), c.bytes);
    EXPECT_EQ(GetLastError(), 0u);
}

const std::u16string kLoneHigh(1, u'\xD800');
const std::u16string kLoneLow(1, u'\xDC00');

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodesUtf8,
    testing::Values(Encoding{"ascii", u"C:/data x.txt", 0, "C:/data x.txt"},
                    Encoding{"two bytes", u"grüße", 0,
                             "gr\xC3\xBC\xC3\x9F"
                             "e"},
                    Encoding{"three bytes", u"日本＼", 0, "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBC\xBC"},
                    Encoding{"surrogate pair becomes four bytes", u"\U0001F389", 0,
                             "\xF0\x9F\x8E\x89"},
                    Encoding{"strict flag on valid text", u"caf\u00E9 \U0001F389",
                             WC_ERR_INVALID_CHARS, "caf\xC3\xA9 \xF0\x9F\x8E\x89"},
                    Encoding{"lone high surrogate", u"a" + kLoneHigh + u"z", 0, "a\xEF\xBF\xBDz"},
                    Encoding{"lone low surrogate", kLoneLow + u"z", 0, "\xEF\xBF\xBDz"},
                    Encoding{"high surrogate at the end", u"a" + kLoneHigh, 0, "a\xEF\xBF\xBD"},
                    Encoding{"swapped pair", kLoneLow + kLoneHigh, 0, "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    caseName<Encoding>);

// Three units plus NUL encode as 2 + 1 + 2 + 1 = 6 bytes; the first call only counts them.
TEST(WideCharToMultiByte, CountsThenConvertsWithTheTerminator) {
    const WCHAR* text = u"été";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 6);
    char bytes[6];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, 6, nullptr, nullptr), 6);
    EXPECT_EQ(std::string(bytes, 6), std::string("\xC3\xA9t\xC3\xA9\0", 6));
}

// A refused encoding. A byteCount of 0 passes a null buffer. passDefaultChar passes "_" as the
// default character, and passUsedDefault passes a pointer to a flag. The cases below expect either
// one to be refused.
struct EncodingFailure {
    const char* what;
    UINT codePage;
    DWORD flags;
    std::u16string text;
    int byteCount;
    bool passDefaultChar;
    bool passUsedDefault;
    DWORD error;
};
void PrintTo(const EncodingFailure& c, std::ostream* os) { *os << c.what; }

class RefusesToEncode : public testing::TestWithParam<EncodingFailure> {};

// The usedDefault flag exists only to give the call a valid pointer when passUsedDefault asks for
// one.
TEST_P(RefusesToEncode, WithTheWin32Error) {
    const EncodingFailure& f = GetParam();
    char bytes[8];
    BOOL usedDefault = FALSE;
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(
                  f.codePage, f.flags, f.text.data(), static_cast<int>(f.text.size()),
                  f.byteCount == 0 ? nullptr : bytes, f.byteCount,
                  f.passDefaultChar ? "_" : nullptr, f.passUsedDefault ? &usedDefault : nullptr),
              0);
    EXPECT_EQ(GetLastError(), f.error);
}

// In "multi-byte character past the end", 7 ASCII bytes plus 2 for é need 9 bytes against 8
// offered. The whole call fails rather than splitting the character. "strict flag while counting"
// shows that the lone surrogate is refused even when only counting.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesToEncode,
    testing::Values(
        EncodingFailure{"buffer too small", CP_ACP, 0, u"abcdef", 3, false, false,
                        ERROR_INSUFFICIENT_BUFFER},
        EncodingFailure{"multi-byte character past the end", CP_ACP, 0, u"abcdefg\u00E9", 8, false,
                        false, ERROR_INSUFFICIENT_BUFFER},
        EncodingFailure{"strict flag on a lone high surrogate", CP_ACP, WC_ERR_INVALID_CHARS,
                        u"a" + kLoneHigh, 8, false, false, ERROR_NO_UNICODE_TRANSLATION},
        EncodingFailure{"strict flag on a lone low surrogate", CP_UTF8, WC_ERR_INVALID_CHARS,
                        kLoneLow + u"a", 8, false, false, ERROR_NO_UNICODE_TRANSLATION},
        EncodingFailure{"strict flag while counting", CP_ACP, WC_ERR_INVALID_CHARS, kLoneHigh, 0,
                        false, false, ERROR_NO_UNICODE_TRANSLATION},
        // What Win32 refuses for a UTF-8 code page, the ANSI one included when it is UTF-8.
        EncodingFailure{"no best fit in the ANSI code page", CP_ACP, WC_NO_BEST_FIT_CHARS, u"a", 8,
                        false, false, ERROR_INVALID_FLAGS},
        EncodingFailure{"no best fit in UTF-8", CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 8, false,
                        false, ERROR_INVALID_FLAGS},
        EncodingFailure{"used-default pointer", CP_ACP, 0, u"a", 8, false, true,
                        ERROR_INVALID_PARAMETER},
        EncodingFailure{"used-default pointer with the strict flag", CP_UTF8, WC_ERR_INVALID_CHARS,
                        u"a", 8, false, true, ERROR_INVALID_PARAMETER},
        EncodingFailure{"default character", CP_OEMCP, 0, u"a", 8, true, false,
                        ERROR_INVALID_PARAMETER},
        EncodingFailure{"unknown code page", 1252u, 0, u"a", 8, false, false,
                        ERROR_INVALID_PARAMETER},
        EncodingFailure{"zero-length input", CP_ACP, 0, u"", 8, false, false,
                        ERROR_INVALID_PARAMETER}),
    caseName<EncodingFailure>);

}  // namespace
