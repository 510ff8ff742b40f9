// The Windows command-line rules of the launcher, checked on the host for both character types:
// each argument quoted for the runtime's exec functions comes back whole when the command line
// is split by the rules CommandLineToArgvW reads; and which launches would run cmd.exe in a UNC
// directory, where it would run in the Windows directory instead.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TYPED_TEST(UncDirectory, RefusesShellModeAndBatchFilesOnly) {
    for (const UncCase& c : kUncCases) {
        EXPECT_EQ(runsInterpreterInUncDirectory(as<TypeParam>(c.directory).c_str(),
                                                as<TypeParam>(c.programOrSwitch).c_str()),
                  c.refused)
            << c.name;
    }
}

}  // namespace
