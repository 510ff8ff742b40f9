// The names Win32 reads as other names, as a table: the rule itself holds on every build; only a
// Windows build applies it to the records it makes narrow, where such a name is left empty as one
// with no exact form is, and the entry falls back to its short alias.
#include "win32_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_name.h"
#include "narrow_find.h"

namespace {

struct NameCase {
    const char* what;
    std::u16string name;
    bool readAsAnother;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class Win32Names : public testing::TestWithParam<NameCase> {};

TEST_P(Win32Names, AreReadAsAnotherNameOnlyWhenWin32RewritesTheirPath) {
    const NameCase& c = GetParam();
    WCHAR name[MAX_PATH] = {};
    ASSERT_LT(c.name.size(), static_cast<size_t>(MAX_PATH));
    for (size_t i = 0; i < c.name.size(); ++i) name[i] = static_cast<WCHAR>(c.name[i]);
    EXPECT_EQ(win32ReadsAsAnotherName(name, MAX_PATH), c.readAsAnother);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32Names,
    testing::Values(
        NameCase{"Plain", u"trail", false}, NameCase{"TrailingDot", u"trail.", true},
        NameCase{"TrailingDots", u"trail..", true}, NameCase{"TrailingSpace", u"sp ", true},
        NameCase{"DotThenSpace", u"x. ", true}, NameCase{"InnerDotAndSpace", u"a. b.c", false},
        NameCase{"LeadingDot", u".profile", false}, NameCase{"LeadingSpace", u" x", false},
        NameCase{"TheDirectory", u".", false}, NameCase{"ItsParent", u"..", false},
        NameCase{"ThreeDots", u"...", true}, NameCase{"Empty", u"", false},
        NameCase{"Nul", u"nul", true}, NameCase{"NulUpperCase", u"NUL", true},
        NameCase{"ConMixedCase", u"cOn", true}, NameCase{"Prn", u"prn", true},
        NameCase{"Aux", u"Aux", true}, NameCase{"NulWithAnExtension", u"nul.txt", true},
        NameCase{"NulWithTwoExtensions", u"NUL.tar.gz", true},
        NameCase{"NulSpacesBeforeTheExtension", u"nul  .txt", true},
        NameCase{"NulWithAStream", u"nul:x", true}, NameCase{"Com1", u"com1", true},
        NameCase{"Com9WithAnExtension", u"COM9.log", true}, NameCase{"Lpt1", u"lpt1", true},
        NameCase{"Lpt9", u"LpT9.txt", true}, NameCase{"ComSuperscriptOne", u"COM\u00B9", true},
        NameCase{"ComSuperscriptTwo", u"com\u00B2.txt", true},
        NameCase{"LptSuperscriptThree", u"lpt\u00B3", true},
        NameCase{"ComSuperscriptFour", u"com\u2074", false}, NameCase{"Com0", u"com0", false},
        NameCase{"Com10", u"com10", false}, NameCase{"Lpt", u"lpt", false},
        NameCase{"NulPrefix", u"nully", false}, NameCase{"NulSuffix", u"anul.txt", false},
        NameCase{"NulAfterASpace", u" nul", false}, NameCase{"Console", u"console", false},
        NameCase{"FullwidthNul", u"\uFF4E\uFF55\uFF4C", false},
        NameCase{"AliasOfAPlainName", u"TRAIL~1", false},
        // Characters no path carries in a name: separators, a stream's colon, wildcards,
        // control characters.
        NameCase{"BackslashOutOfTheDirectory", u"..\\secret", true},
        NameCase{"BackslashIntoASibling", u"a\\b", true}, NameCase{"Slash", u"a/b", true},
        NameCase{"Colon", u"x:y", true}, NameCase{"Star", u"*.txt", true},
        NameCase{"QuestionMark", u"q?.txt", true}, NameCase{"Quote", u"say \"hi\"", true},
        NameCase{"LessThan", u"a<b", true}, NameCase{"GreaterThan", u"a>b", true},
        NameCase{"Bar", u"a|b", true}, NameCase{"FirstControlCharacter", u"a\u0001b", true},
        NameCase{"Tab", u"a\tb", true}, NameCase{"LastControlCharacter", u"a\u001F", true},
        NameCase{"Delete", u"a\u007Fb", false},
        NameCase{"FullwidthReverseSolidus", u"..\uFF3Csecret", false},
        // The consoles, as device names.
        NameCase{"ConIn", u"CONIN$", true}, NameCase{"ConOutWithAnExtension", u"conout$.txt", true},
        NameCase{"ConInMixedCaseWithAStream", u"CoNiN$:x", true},
        NameCase{"ConOutSpacesBeforeTheExtension", u"CONOUT$  .log", true},
        NameCase{"ConInWithoutTheDollar", u"conin", false},
        NameCase{"ConInTwoDollars", u"conin$$", false}, NameCase{"Clock", u"CLOCK$", false},
        NameCase{"Lpt0", u"lpt0.txt", false}),
    caseName<NameCase>);

// Where the rule applies, a name it catches is left empty and its alias kept; an alias it catches
// counts as absent. Elsewhere both stay as they are.
TEST(NarrowRecordOfAWin32RewrittenName, IsEmptyOnlyOnWindows) {
    struct Case {
        std::u16string name;
        std::u16string alias;
        bool nameKept;
        bool aliasKept;
    };
    const bool windows = kWin32ReadsNamesAsOthers;
    const Case cases[] = {
        {u"trail.", u"TRAIL~1", !windows, true},
        {u"sp ", u"SP~1", !windows, true},
        {u"nul.txt", u"", !windows, true},
        {u"com1.log", u"", !windows, true},
        {u"long name.txt", u"NUL", true, !windows},
        {u"long name.txt", u"LONGNA~1.", true, !windows},
        {u"..\\secret", u"_SECRET~1", !windows, true},
        {u"q?.txt", u"Q_~1.TXT", !windows, true},
        {u"CONIN$", u"CONIN$~1", !windows, true},
        {u"long name.txt", u"A\\B~1", true, !windows},
        // An alias names the entry itself, never the directory or its parent.
        {u"long name.txt", u"..", true, false},
        {u"long name.txt", u".", true, false},
        {u"plain.txt", u"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        WIN32_FIND_DATAW wide{};
        for (size_t i = 0; i < c.name.size(); ++i) wide.cFileName[i] = c.name[i];
        for (size_t i = 0; i < c.alias.size(); ++i) wide.cAlternateFileName[i] = c.alias[i];
        WIN32_FIND_DATAA narrow{};
        toNarrowRecord(wide, ansiConversion(GetACP()), &narrow);
        EXPECT_EQ(std::string(narrow.cFileName),
                  c.nameKept ? std::string(c.name.begin(), c.name.end()) : "");
        EXPECT_EQ(std::string(narrow.cAlternateFileName),
                  c.aliasKept ? std::string(c.alias.begin(), c.alias.end()) : "");
    }
}

}  // namespace
