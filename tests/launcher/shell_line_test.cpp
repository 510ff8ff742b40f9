// The command line shell mode builds from its words, byte for byte.
#include "shell_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JoinCase {
    const char* name;
    std::vector<const char*> words;
    std::string line;
};

class JoinShellWords : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinShellWords, BuildsTheLineInExactlyTheSizeItReports) {
    const JoinCase& c = GetParam();
    int count = static_cast<int>(c.words.size());
    // Exactly the reported size, so a write past it is caught by the sanitizer build.
    std::vector<char> line(shellLineSize(c.words.data(), count));
    joinShellWords(c.words.data(), count, line.data());
    EXPECT_EQ(std::string(line.data()), c.line);
    EXPECT_EQ(line.size(), c.line.size() + 1);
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
        JoinCase{"LongerThanAnyFixedBuffer", {kLongWord.c_str(), "y z"}, kLongWord + " \"y z\" "}),
    [](const ::testing::TestParamInfo<JoinCase>& named) { return named.param.name; });

}  // namespace
