// Where direct mode finds its program on Windows, checked on the host for both character types
// against a table of existing files: the order of the names tried (completed, then as written;
// here unless left out, then along PATH, its entries unquoted), and which name is found.
#include "program_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// `text` in the character type under test (ASCII only here).
template <typename Char>
std::basic_string<Char> as(const std::string& text) {
    return std::basic_string<Char>(text.begin(), text.end());
}

// The files that exist, and every name the search asked about, in order.
template <typename Char>
struct Disk {
    std::vector<std::basic_string<Char>> files;
    std::vector<std::basic_string<Char>> asked;
};

template <typename Char>
bool isFile(const Char* path, void* context) {
    auto* disk = static_cast<Disk<Char>*>(context);
    disk->asked.push_back(path);
    for (const auto& file : disk->files) {
        if (file == path) return true;
    }
    return false;
}

struct SearchCase {
    const char* name;
    std::string program;
    const char* path;  // PATH, or nullptr when unset
    std::vector<std::string> files;
    std::string found;  // empty: nothing found
    // The names asked about, in order; empty: not checked.
    std::vector<std::string> asked;
    CurrentDirectory here = CurrentDirectory::kSearched;
};

const SearchCase kSearchCases[] = {
    {"CompletedBeforeAsWritten",
     "show",
     "C:\\bin",
     {"show", "show.exe"},
     "show.exe",
     {"show.com", "show.exe"}},
    {"CompletedInTheOrderOfCmd",
     "show",
     "C:\\bin",
     {"show.bat", "show.cmd"},
     "show.bat",
     {"show.com", "show.exe", "show.bat"}},
    // A project's Unix script beside its batch file (gradlew, gradlew.bat).
    {"ExtensionlessScriptBesideTheBatchFile",
     "gradlew",
     "C:\\bin",
     {"gradlew", "gradlew.bat"},
     "gradlew.bat",
     {}},
    {"AsWrittenLastInEachPlace",
     "tool",
     "C:\\a",
     {"tool", "C:\\a\\tool.exe"},
     "tool",
     {"tool.com", "tool.exe", "tool.bat", "tool.cmd", "tool"}},
    {"HereBeforePath", "tool", "C:\\bin", {"C:\\bin\\tool.exe", "tool.cmd"}, "tool.cmd", {}},
    {"EachEntryInTurnCompletedThenAsWritten",
     "tool",
     "C:\\a;C:\\b\\;D:/c/",
     {"D:/c/tool.cmd"},
     "D:/c/tool.cmd",
     {"tool.com", "tool.exe", "tool.bat", "tool.cmd", "tool", "C:\\a\\tool.com", "C:\\a\\tool.exe",
      "C:\\a\\tool.bat", "C:\\a\\tool.cmd", "C:\\a\\tool", "C:\\b\\tool.com", "C:\\b\\tool.exe",
      "C:\\b\\tool.bat", "C:\\b\\tool.cmd", "C:\\b\\tool", "D:/c/tool.com", "D:/c/tool.exe",
      "D:/c/tool.bat", "D:/c/tool.cmd"}},
    {"EmptyEntriesSkipped", "tool", ";;C:\\a;", {"C:\\a\\tool.exe"}, "C:\\a\\tool.exe", {}},
    {"QuotedEntryUnquoted",
     "tool",
     "\"C:\\my tools\";C:\\b",
     {"C:\\my tools\\tool.exe"},
     "C:\\my tools\\tool.exe",
     {"tool.com", "tool.exe", "tool.bat", "tool.cmd", "tool", "C:\\my tools\\tool.com",
      "C:\\my tools\\tool.exe"}},
    {"QuotedEntryEndingInASeparator",
     "tool",
     "\"C:\\x\\\"",
     {"C:\\x\\tool.cmd"},
     "C:\\x\\tool.cmd",
     {}},
    {"SemicolonInsideQuotesKeptInTheEntry",
     "tool",
     "\"C:\\a;b\";C:\\c",
     {"C:\\a;b\\tool.exe"},
     "C:\\a;b\\tool.exe",
     {}},
    {"EntryOfQuotesOnlySkipped", "tool.exe", "\"\";C:\\a", {}, "", {"tool.exe", "C:\\a\\tool.exe"}},
    {"ExtensionNotCompleted",
     "run.bat",
     "C:\\a",
     {"run.bat.exe", "C:\\a\\run.bat"},
     "C:\\a\\run.bat",
     {"run.bat", "C:\\a\\run.bat"}},
    {"DotInADirectoryStillCompleted",
     "my.tools\\run",
     "C:\\a",
     {"my.tools\\run.cmd"},
     "my.tools\\run.cmd",
     {}},
    {"TrailingDotCountsAsAnExtension", "run.", nullptr, {"run..exe"}, "", {"run."}},
    {"BackslashMeansNoPathSearch",
     "sub\\tool",
     "C:\\a",
     {"C:\\a\\sub\\tool.exe"},
     "",
     {"sub\\tool.com", "sub\\tool.exe", "sub\\tool.bat", "sub\\tool.cmd", "sub\\tool"}},
    {"SlashMeansNoPathSearch",
     "sub/tool.exe",
     "C:\\a",
     {"C:\\a\\sub/tool.exe"},
     "",
     {"sub/tool.exe"}},
    {"DriveMeansNoPathSearch", "C:tool.exe", "C:\\a", {"C:\\a\\C:tool.exe"}, "", {"C:tool.exe"}},
    {"FullPathAsWritten",
     "C:\\w\\R&D\\show.bat",
     "C:\\a",
     {"C:\\w\\R&D\\show.bat"},
     "C:\\w\\R&D\\show.bat",
     {}},
    {"NoPathVariable", "tool", nullptr, {"C:\\a\\tool.exe"}, "", {}},
    {"NotFound",
     "tool.exe",
     "C:\\a;C:\\b",
     {},
     "",
     {"tool.exe", "C:\\a\\tool.exe", "C:\\b\\tool.exe"}},
    // NoDefaultCurrentDirectoryInExePath: a name without a directory is looked for along PATH
    // only; one with a separator is still a path relative to the current directory.
    {"CurrentDirectorySkipped",
     "tool",
     "C:\\a",
     {"tool.exe", "C:\\a\\tool.cmd"},
     "C:\\a\\tool.cmd",
     {"C:\\a\\tool.com", "C:\\a\\tool.exe", "C:\\a\\tool.bat", "C:\\a\\tool.cmd"},
     CurrentDirectory::kSkipped},
    {"CurrentDirectorySkippedNothingAlongPath",
     "tool.exe",
     "C:\\a",
     {"tool.exe"},
     "",
     {"C:\\a\\tool.exe"},
     CurrentDirectory::kSkipped},
    {"CurrentDirectorySkippedSeparatorStillRunsHere",
     ".\\tool",
     "C:\\a",
     {".\\tool.exe", "C:\\a\\tool.exe"},
     ".\\tool.exe",
     {},
     CurrentDirectory::kSkipped},
};

template <typename Char>
class ProgramSearch : public ::testing::Test {};

using CharTypes = ::testing::Types<char, wchar_t>;
TYPED_TEST_SUITE(ProgramSearch, CharTypes);

TYPED_TEST(ProgramSearch, FindsTheProgramInTheOrderOfCmd) {
    using String = std::basic_string<TypeParam>;
    for (const SearchCase& c : kSearchCases) {
        Disk<TypeParam> disk;
        for (const std::string& file : c.files) disk.files.push_back(as<TypeParam>(file));
        const String path = c.path == nullptr ? String() : as<TypeParam>(c.path);
        TypeParam* found = findProgram(as<TypeParam>(c.program).c_str(),
                                       c.path == nullptr ? nullptr : path.c_str(), c.here,
                                       isFile<TypeParam>, &disk);
        EXPECT_EQ(found == nullptr ? String() : String(found), as<TypeParam>(c.found)) << c.name;
        std::free(found);
        if (!c.asked.empty()) {
            std::vector<String> asked;
            for (const std::string& name : c.asked) asked.push_back(as<TypeParam>(name));
            EXPECT_EQ(disk.asked, asked) << c.name;
        }
    }
    // An empty name is never looked up (the runtime rejects it).
    Disk<TypeParam> disk;
    EXPECT_EQ(findProgram(as<TypeParam>("").c_str(), nullptr, CurrentDirectory::kSearched,
                          isFile<TypeParam>, &disk),
              nullptr);
    EXPECT_TRUE(disk.asked.empty());
}

}  // namespace
