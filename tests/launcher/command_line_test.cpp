// The Windows command-line rules of the launcher, checked on the host for both character types:
// each argument quoted for runtime::startFileAndExit comes back whole when the command line
// is split by the rules CommandLineToArgvW reads; the line cmd.exe gets for a batch file; which
// launches would run cmd.exe in a UNC directory, where it would run in the Windows directory
// instead; and which paths are full ones.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "windows_arguments.h"

namespace {

// `text` in the character type under test: as it is for wchar_t, as UTF-8 for char.
template <typename Char>
std::basic_string<Char> as(const std::wstring& text) {
    if constexpr (sizeof(Char) == sizeof(wchar_t)) {
        return text;
    } else {
        std::string bytes;
        for (wchar_t wide : text) {
            const auto c = static_cast<unsigned long>(wide);
            if (c < 0x80) {
                bytes += static_cast<char>(c);
            } else if (c < 0x800) {
                bytes += static_cast<char>(0xC0 | (c >> 6));
                bytes += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                bytes += static_cast<char>(0xE0 | (c >> 12));
                bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                bytes += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return bytes;
    }
}

template <typename Char>
bool isBlank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

// A command line split as CommandLineToArgvW splits it. The program name runs to the next blank,
// or from a leading quote to the next quote, with no escapes; the arguments after it follow
// splitWindowsArguments.
template <typename Char>
std::vector<std::basic_string<Char>> splitCommandLine(const std::basic_string<Char>& line) {
    const Char quote = Char('"');
    size_t i = 0;
    const size_t n = line.size();
    std::basic_string<Char> program;
    if (i < n && line[i] == quote) {
        for (++i; i < n && line[i] != quote; ++i) program += line[i];
        if (i < n) ++i;
    } else {
        for (; i < n && !isBlank(line[i]); ++i) program += line[i];
    }
    std::vector<std::basic_string<Char>> arguments{program};
    for (auto& argument : splitWindowsArguments(line, i)) arguments.push_back(std::move(argument));
    return arguments;
}

template <typename Char>
std::basic_string<Char> quoted(const std::basic_string<Char>& argument) {
    // Exactly the reported size, so a write past it is caught by the sanitizer build.
    std::vector<Char> out(quotedArgumentSize(argument.c_str()));
    quoteArgument(argument.c_str(), out.data());
    EXPECT_EQ(out.back(), Char{}) << "the quoted argument does not fill its reported size";
    return std::basic_string<Char>(out.data());
}

struct QuoteCase {
    const char* name;
    std::wstring argument;
    std::wstring quoted;
};

const QuoteCase kQuoteCases[] = {
    {"PlainAsItIs", L"plain", L"plain"},
    {"EmptyAsTwoQuotes", L"", L"\"\""},
    {"SpaceQuoted", L"a b", L"\"a b\""},
    {"TabQuoted", L"a\tb", L"\"a\tb\""},
    {"NewlineQuoted", L"a\nb", L"\"a\nb\""},
    {"LoneQuoteEscaped", L"\"", L"\"\\\"\""},
    {"EmbeddedQuoteEscaped", L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {"BackslashesAloneStayAsTheyAre", L"C:\\dir\\", L"C:\\dir\\"},
    {"TrailingBackslashDoubledBeforeTheClosingQuote", L"a b\\", L"\"a b\\\\\""},
    {"BackslashesBeforeAQuoteDoubledPlusOne", L"a\\\"b", L"\"a\\\\\\\"b\""},
    {"BackslashesInsideQuotesLiteral", L"C:\\my dir\\x", L"\"C:\\my dir\\x\""},
    {"ProgramPathWithSpaces", L"C:\\dir with space\\prog.exe", L"\"C:\\dir with space\\prog.exe\""},
    // Not a quote or a backslash to any splitter of the wide command line.
    {"FullwidthQuoteLeftAlone", L"p\xFF02q", L"p\xFF02q"},
    {"FullwidthQuoteWithSpace", L"x\xFF02 y", L"\"x\xFF02 y\""},
    {"FullwidthBackslashAtTheEnd", L"x\xFF3C y\xFF3C", L"\"x\xFF3C y\xFF3C\""},
    {"OutsideTheAnsiCodePage", L"w\x00F6rk\x65E5\x672C", L"w\x00F6rk\x65E5\x672C"},
};

template <typename Char>
class QuoteArgument : public ::testing::Test {};

using CharTypes = ::testing::Types<char, wchar_t>;
TYPED_TEST_SUITE(QuoteArgument, CharTypes);

TYPED_TEST(QuoteArgument, WritesTheTableExactly) {
    for (const QuoteCase& c : kQuoteCases) {
        EXPECT_EQ(quoted(as<TypeParam>(c.argument)), as<TypeParam>(c.quoted)) << c.name;
    }
}

// The quoted arguments, joined with single spaces after the program as the runtime joins them,
// are split back into the same arguments, each case alone and all of them on one line.
TYPED_TEST(QuoteArgument, SplitsBackIntoTheSameArguments) {
    using String = std::basic_string<TypeParam>;
    const String program = as<TypeParam>(L"C:\\dir with space\\prog.exe");
    std::vector<String> all{program};
    for (const QuoteCase& c : kQuoteCases) {
        const String argument = as<TypeParam>(c.argument);
        const std::vector<String> one{program, argument};
        EXPECT_EQ(splitCommandLine(quoted(program) + TypeParam(' ') + quoted(argument)), one)
            << c.name;
        all.push_back(argument);
    }

    std::vector<const TypeParam*> pointers;
    for (const String& argument : all) pointers.push_back(argument.c_str());
    TypeParam** vector = quoteArguments(pointers.data(), static_cast<int>(pointers.size()));
    ASSERT_NE(vector, nullptr);
    String line;
    size_t count = 0;
    for (; vector[count] != nullptr; ++count) {
        if (count > 0) line += TypeParam(' ');
        line += vector[count];
    }
    std::free(vector);
    EXPECT_EQ(count, all.size());
    EXPECT_EQ(splitCommandLine(line), all);
}

// --- cmd.exe and UNC directories --------------------------------------------------------------

struct UncCase {
    const char* name;
    std::wstring directory;
    std::wstring programOrSwitch;
    bool refused;
};

const UncCase kUncCases[] = {
    {"ShareShell", L"\\\\server\\share\\x", L"-sh", true},
    {"ShareRootShell", L"\\\\server\\share", L"-sh", true},
    {"ForwardSlashesShell", L"//server/share/x", L"-sh", true},
    {"MixedSeparatorsShell", L"\\/server\\share", L"-sh", true},
    {"LongUncFormShell", L"\\\\?\\UNC\\server\\share\\x", L"-sh", true},
    // The current directory then begins with \\ too, which is all cmd.exe looks at.
    {"LongDriveFormShell", L"\\\\?\\C:\\work", L"-sh", true},
    {"DeviceFormShell", L"\\\\.\\C:\\work", L"-sh", true},
    {"ShareBatch", L"\\\\server\\share", L"run.bat", true},
    {"ShareCmdAnyCase", L"\\\\server\\share", L"RUN.CmD", true},
    {"ShareBatchInSubdirectory", L"\\\\server\\share", L"tools\\run.bat", true},
    {"ShareBatchFoundAlongPath", L"\\\\server\\share", L"C:\\tools\\run.cmd", true},
    {"ShareCommandInterpreter", L"\\\\server\\share", L"C:\\Windows\\System32\\cmd.exe", true},
    {"ShareCommandInterpreterAnyCase", L"\\\\server\\share", L"CMD.EXE", true},
    {"ShareCommandInterpreterOnDrive", L"\\\\server\\share", L"C:cmd.exe", true},
    {"ShareCommandInterpreterTrailingDot", L"\\\\server\\share", L"C:\\w\\cmd.exe.", true},
    {"ShareOtherProgramEndingInCmd", L"\\\\server\\share", L"C:\\tools\\mycmd.exe", false},
    {"DriveCommandInterpreter", L"C:\\work", L"C:\\Windows\\System32\\cmd.exe", false},
    // Windows drops trailing dots and spaces from a file name.
    {"ShareBatchTrailingDotsAndSpaces", L"\\\\server\\share", L"run.bat. .", true},
    {"ShareProgram", L"\\\\server\\share", L"notepad.exe", false},
    {"ShareNameWithoutExtension", L"\\\\server\\share", L"notepad", false},
    {"ShareBatchNotLast", L"\\\\server\\share", L"run.bat.exe", false},
    {"ShareLongerExtension", L"\\\\server\\share", L"run.bats", false},
    {"ShareSwitchOtherCase", L"\\\\server\\share", L"-SH", false},
    {"ShareSwitchPrefix", L"\\\\server\\share", L"-shx", false},
    {"DriveShell", L"C:\\work", L"-sh", false},
    {"DriveBatch", L"C:\\work", L"run.bat", false},
    {"RootedShell", L"\\work", L"-sh", false},
    {"RelativeShell", L"work\\\\x", L"-sh", false},
    {"EmptyShell", L"", L"-sh", false},
    {"OneSeparatorShell", L"\\", L"-sh", false},
    // Fullwidth backslashes are no separators once the arguments are read wide.
    {"FullwidthBackslashesShell", L"\xFF3C\xFF3Cserver\\share", L"-sh", false},
    {"FullwidthDotBatch", L"\\\\server\\share",
     L"run\xFF0E"
     L"bat",
     false},
};

template <typename Char>
class UncDirectory : public ::testing::Test {};

TYPED_TEST_SUITE(UncDirectory, CharTypes);

TYPED_TEST(UncDirectory, RefusesShellModeBatchFilesAndTheInterpreterOnly) {
    for (const UncCase& c : kUncCases) {
        EXPECT_EQ(runsInterpreterInUncDirectory(as<TypeParam>(c.directory).c_str(),
                                                as<TypeParam>(c.programOrSwitch).c_str()),
                  c.refused)
            << c.name;
    }
}

// --- Which interpreter a variable may name --------------------------------------------------

struct FullPathCase {
    const char* name;
    std::wstring path;
    bool full;
};

const FullPathCase kFullPathCases[] = {
    {"Drive", L"C:\\Windows\\System32\\cmd.exe", true},
    {"DriveForwardSlash", L"c:/Windows/cmd.exe", true},
    {"Share", L"\\\\server\\share\\cmd.exe", true},
    {"LongForm", L"\\\\?\\C:\\Windows\\cmd.exe", true},
    // Each of these is resolved against the current directory, the one the caller named.
    {"BareName", L"cmd.exe", false},
    {"Relative", L"tools\\cmd.exe", false},
    {"DotRelative", L".\\cmd.exe", false},
    {"RootOfTheCurrentDrive", L"\\Windows\\cmd.exe", false},
    {"DriveRelative", L"C:cmd.exe", false},
    {"NotADriveLetter", L"1:\\cmd.exe", false},
    {"Empty", L"", false},
};

template <typename Char>
class FullPath : public ::testing::Test {};

TYPED_TEST_SUITE(FullPath, CharTypes);

TYPED_TEST(FullPath, IsADriveAndASeparatorOrTwoSeparators) {
    for (const FullPathCase& c : kFullPathCases) {
        EXPECT_EQ(isFullPath(as<TypeParam>(c.path).c_str()), c.full) << c.name;
    }
}

// --- cmd.exe running a batch file ------------------------------------------------------------

struct BatchFormCase {
    const char* name;
    std::wstring argument;
    BatchForm form;
};

const BatchFormCase kBatchFormCases[] = {
    {"PlainAsItIs", L"hello", BatchForm::kBare},
    {"PathAsItIs", L"C:\\dir\\file.txt", BatchForm::kBare},
    {"TrailingBackslashAsItIs", L"C:\\dir\\", BatchForm::kBare},
    {"OutsideTheAnsiCodePageAsItIs", L"w\x00F6rk\x65E5\x672C", BatchForm::kBare},
    {"EmptyQuoted", L"", BatchForm::kQuoted},
    {"SpaceQuoted", L"a b", BatchForm::kQuoted},
    {"TabQuoted", L"a\tb", BatchForm::kQuoted},
    {"AmpersandQuoted", L"x&set>f", BatchForm::kQuoted},
    {"PipeQuoted", L"a|set>f", BatchForm::kQuoted},
    {"CaretQuoted", L"^", BatchForm::kQuoted},
    {"ParenthesisQuoted", L"x)", BatchForm::kQuoted},
    {"CommaQuoted", L"a,b", BatchForm::kQuoted},
    {"SemicolonQuoted", L"a;b", BatchForm::kQuoted},
    {"EqualsQuoted", L"a=b", BatchForm::kQuoted},
    {"ExclamationQuoted", L"!OS!", BatchForm::kQuoted},
    {"ControlCharacterQuoted", L"a\x1B", BatchForm::kQuoted},
    {"QuoteRefused", L"q\"&set>f&\"", BatchForm::kRefused},
    {"QuotedAmpersandRefused", L"x\" & set>f & \"", BatchForm::kRefused},
    {"LoneQuoteRefused", L"\"", BatchForm::kRefused},
    {"PercentRefused", L"%OS%", BatchForm::kRefused},
    {"LonePercentRefused", L"100%", BatchForm::kRefused},
    {"CarriageReturnRefused", L"a\rb", BatchForm::kRefused},
    {"LineFeedRefused", L"a\nset>f", BatchForm::kRefused},
};

template <typename Char>
class BatchArgument : public ::testing::Test {};

TYPED_TEST_SUITE(BatchArgument, CharTypes);

TYPED_TEST(BatchArgument, TakesTheFormOfTheTable) {
    for (const BatchFormCase& c : kBatchFormCases) {
        EXPECT_EQ(batchArgumentForm(as<TypeParam>(c.argument).c_str()), c.form) << c.name;
    }
}

struct BatchLineCase {
    const char* name;
    std::wstring script;
    std::vector<std::wstring> arguments;
    // What follows the switches, or nothing when the launch is refused.
    std::optional<std::wstring> line;
};

const BatchLineCase kBatchLineCases[] = {
    {"OrdinaryArgumentsAsBefore",
     L"C:\\w\\show.bat",
     {L"hello", L"world"},
     L"\"\"C:\\w\\show.bat\" hello world\""},
    {"NoArguments", L"C:\\w\\show.bat", {}, L"\"\"C:\\w\\show.bat\"\""},
    {"SpecialCharactersInsideQuotes",
     L"C:\\w\\show.bat",
     {L"x&set>f", L"a b", L"", L"^"},
     L"\"\"C:\\w\\show.bat\" \"x&set>f\" \"a b\" \"\" \"^\"\""},
    // `%*` handed on to a program keeps `"my dir\\"` one argument; a backslash inside, or at the
    // end of an argument left bare, is still literal.
    {"TrailingBackslashesOfAQuotedArgumentDoubled",
     L"C:\\w\\show.bat",
     {L"my dir\\", L"a b\\\\", L"C:\\x\\", L"a\\b c"},
     L"\"\"C:\\w\\show.bat\" \"my dir\\\\\" \"a b\\\\\\\\\" C:\\x\\ \"a\\b c\"\""},
    {"ScriptInAFolderWithAnAmpersand",
     L"C:\\w\\R&D\\show.bat",
     {L"one"},
     L"\"\"C:\\w\\R&D\\show.bat\" one\""},
    {"BareScriptNameAnchoredHere", L"show.bat", {L"one"}, L"\"\".\\show.bat\" one\""},
    {"RelativeScriptPathAsItIs", L"sub\\show.cmd", {L"one"}, L"\"\"sub\\show.cmd\" one\""},
    {"DriveRelativeScriptAsItIs", L"C:show.bat", {}, L"\"\"C:show.bat\"\""},
    {"QuoteInAnArgumentRefused", L"C:\\w\\show.bat", {L"ok", L"x\" & set>f & \""}, std::nullopt},
    {"PercentInAnArgumentRefused", L"C:\\w\\show.bat", {L"%OS%"}, std::nullopt},
    {"LineFeedInAnArgumentRefused", L"C:\\w\\show.bat", {L"a\nb"}, std::nullopt},
    {"PercentInTheScriptPathRefused", L"C:\\100%\\show.bat", {L"one"}, std::nullopt},
};

// The cmd.exe arguments for each case: the fixed switches, then the line of the table; exactly
// the reported size is written.
TYPED_TEST(BatchArgument, BuildsTheCommandOfTheTable) {
    using String = std::basic_string<TypeParam>;
    for (const BatchLineCase& c : kBatchLineCases) {
        const String script = as<TypeParam>(c.script);
        std::vector<String> arguments;
        for (const std::wstring& argument : c.arguments)
            arguments.push_back(as<TypeParam>(argument));
        std::vector<const TypeParam*> pointers;
        for (const String& argument : arguments) pointers.push_back(argument.c_str());
        const int count = static_cast<int>(pointers.size());
        const size_t size = batchCommandSize(script.c_str(), pointers.data(), count);
        if (!c.line) {
            EXPECT_EQ(size, 0u) << c.name;
            continue;
        }
        ASSERT_NE(size, 0u) << c.name;
        std::vector<TypeParam> out(size);
        writeBatchCommand(script.c_str(), pointers.data(), count, out.data());
        EXPECT_EQ(out.back(), TypeParam{}) << c.name;
        EXPECT_EQ(String(out.data()), as<TypeParam>(L"/d /e:ON /v:OFF /s /c " + *c.line)) << c.name;
    }
}

// A batch file that hands `%*` on to a program (`@tool.exe %*`) passes it the arguments as
// cmd.exe received them: split by the rules CommandLineToArgvW reads, every argument the launcher
// accepts comes back whole, a trailing backslash included.
TYPED_TEST(BatchArgument, ForwardedStarSplitsBackWhole) {
    using String = std::basic_string<TypeParam>;
    std::vector<String> arguments;
    for (const BatchFormCase& c : kBatchFormCases) {
        if (c.form != BatchForm::kRefused) arguments.push_back(as<TypeParam>(c.argument));
    }
    for (const wchar_t* extra : {L"my dir\\", L"a b\\\\", L"\\", L"\\ \\"}) {
        arguments.push_back(as<TypeParam>(extra));
    }
    const String script = as<TypeParam>(L"C:\\w\\show.bat");
    std::vector<const TypeParam*> pointers;
    for (const String& argument : arguments) pointers.push_back(argument.c_str());
    const int count = static_cast<int>(pointers.size());
    std::vector<TypeParam> out(batchCommandSize(script.c_str(), pointers.data(), count));
    ASSERT_FALSE(out.empty());
    writeBatchCommand(script.c_str(), pointers.data(), count, out.data());
    // What `%*` stands for: the line after the script's quoted path, without the closing quote
    // that /s drops.
    const String command(out.data());
    const String head = as<TypeParam>(L"\"\"C:\\w\\show.bat\" ");
    const size_t start = command.find(head);
    ASSERT_NE(start, String::npos);
    const String star =
        command.substr(start + head.size(), command.size() - start - head.size() - 1);
    EXPECT_EQ(splitWindowsArguments(star), arguments);
}

}  // namespace
