// The command line shell mode builds from its words, character for character, as bytes and wide,
// bare (for sh -c) and wrapped in one more pair of quotes (for cmd /c).
#include "shell_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JoinCase {
    const char* name;
    std::vector<const char*> words;
    std::string line;
    LineWrap wrap = LineWrap::kNone;
};

template <typename Char>
std::basic_string<Char> join(const std::vector<const Char*>& words, LineWrap wrap) {
    int count = static_cast<int>(words.size());
    // Exactly the reported size, so a write past it is caught by the sanitizer build.
    std::vector<Char> line(shellLineSize(words.data(), count, wrap));
    joinShellWords(words.data(), count, line.data(), wrap);
    EXPECT_EQ(line.back(), Char{}) << "the line does not fill its reported size";
    return std::basic_string<Char>(line.data());
}

std::wstring widen(const std::string& bytes) { return std::wstring(bytes.begin(), bytes.end()); }

class JoinShellWords : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinShellWords, BuildsTheLineInExactlyTheSizeItReports) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(join(c.words, c.wrap), c.line);

    std::vector<std::wstring> wideWords;
    for (const char* word : c.words) wideWords.push_back(widen(word));
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& word : wideWords) pointers.push_back(word.c_str());
    EXPECT_EQ(join(pointers, c.wrap), widen(c.line)) << "wide";
}

const std::string kLongWord(100000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Words, JoinShellWords,
    ::testing::Values(
        JoinCase{"OneSpaceAfterEachWord", {"exit", "3"}, "exit 3 "},
        JoinCase{"OnlyTheWordWithASpaceIsQuoted",
                 {"copy", "a b.txt", "c.txt"},
                 "copy \"a b.txt\" c.txt "},
        JoinCase{"LoneSpaceIsQuoted", {" "}, "\" \" "},
        JoinCase{"EmptyWordAddsOnlyItsSpace", {"a", "", "b"}, "a  b "},
        JoinCase{"OnlyEmptyWord", {""}, " "}, JoinCase{"TabCausesNoQuotes", {"a\tb"}, "a\tb "},
        JoinCase{"QuotesCopiedUnchanged", {"\"a\""}, "\"a\" "},
        JoinCase{"QuotesInsideQuotedWordNotEscaped", {"say \"hi\" now"}, "\"say \"hi\" now\" "},
        JoinCase{"LongerThanAnyFixedBuffer", {kLongWord.c_str(), "y z"}, kLongWord + " \"y z\" "},
        // cmd /c drops the first and the last quote again.
        JoinCase{"WrappedInOneMorePair", {"exit", "3"}, "\"exit 3 \"", LineWrap::kOuterQuotes},
        JoinCase{"WrappedQuotedProgramAndArgument",
                 {"C:\\my tools\\x.exe", "a b"},
                 "\"\"C:\\my tools\\x.exe\" \"a b\" \"",
                 LineWrap::kOuterQuotes},
        JoinCase{"WrappedOnlyEmptyWord", {""}, "\" \"", LineWrap::kOuterQuotes},
        JoinCase{"WrappedLongLine",
                 {kLongWord.c_str(), "y z"},
                 "\"" + kLongWord + " \"y z\" \"",
                 LineWrap::kOuterQuotes}),
    [](const ::testing::TestParamInfo<JoinCase>& named) { return named.param.name; });

}  // namespace
