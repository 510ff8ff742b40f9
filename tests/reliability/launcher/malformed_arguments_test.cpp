// The launcher run as a real process with malformed argument lists: each ends with the status the
// launcher documents and starts only what it should, as recorded by a preloaded spy (start_spy).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_child.h"

namespace fs = std::filesystem;

namespace {

using launcherchild::kNotRun;
constexpr char kInterpreter[] = "/bin/sh";

using Words = std::vector<std::string>;

// What the spy saw: the programs whose load was not followed by a failure, each as its path and
// its arguments, and how many loads were attempted in all.
struct Starts {
    std::vector<Words> started;
    int attempts = 0;
};

Starts readStarts(const fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Starts starts;
    size_t at = 0;
    auto field = [&]() {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        std::string value = bytes.substr(at, end - at);
        at = end + 1;
        return value;
    };
    while (at < bytes.size()) {
        char kind = bytes[at++];
        if (kind == '-') {
            starts.started.pop_back();
            continue;
        }
        size_t count = std::stoul(field());
        Words attempt;
        for (size_t i = 0; i <= count; ++i) attempt.push_back(field());
        starts.started.push_back(attempt);
        ++starts.attempts;
    }
    return starts;
}

struct MalformedCase {
    const char* name;
    Words arguments;
    // The line the interpreter must be started with, or nothing when nothing may be started.
    std::optional<std::string> line;
};

// Without an interpreter the status is 1; with one it is the interpreter's own for that line,
// which the test learns by running the line the same way.
int expectedStatus(const MalformedCase& c) {
    if (!c.line) return 1;
    int status = std::system(c.line->c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
}

Words longLine(std::string* line) {
    Words arguments{"{work}", "-sh", "true"};
    *line = "true ";
    for (int i = 0; line->size() < 100000; ++i) {
        arguments.push_back("word-" + std::to_string(i));
        *line += arguments.back() + " ";
    }
    return arguments;
}

MalformedCase longLineCase() {
    std::string line;
    Words arguments = longLine(&line);
    return {"HundredThousandByteLine", arguments, line};
}

class MalformedArguments : public ::testing::TestWithParam<MalformedCase> {
protected:
    void SetUp() override {
        root = launcherchild::makeRoot("launcher-malformed");
        ASSERT_FALSE(root.empty());
    }

    void TearDown() override { fs::remove_all(root); }

    // Runs the launcher from `root` with the spy preloaded; "{work}" stands for the working
    // directory. Returns the exit status.
    int launch(const Words& arguments) {
        Words expanded{LAUNCHER_PATH};
        for (std::string argument : arguments) {
            if (argument == "{work}") argument = (root / "work").string();
            expanded.push_back(argument);
        }
        return launcherchild::runQuietly(expanded, root,
                                         {{"LD_PRELOAD", START_SPY_PATH},
                                          {"LAUNCHER_START_LOG", (root / "starts").string()}});
    }

    fs::path root;
};

TEST_P(MalformedArguments, GiveTheDocumentedStatusAndStartOnlyWhatTheyShould) {
    const MalformedCase& c = GetParam();
    EXPECT_EQ(launch(c.arguments), expectedStatus(c));

    Starts starts = readStarts(root / "starts");
    if (c.line) {
        ASSERT_EQ(starts.started.size(), 1u);
        EXPECT_EQ(starts.attempts, 1) << "only the interpreter is tried";
        EXPECT_EQ(starts.started[0], (Words{kInterpreter, "sh", "-c", *c.line}));
    } else {
        EXPECT_TRUE(starts.started.empty()) << "started " << starts.started.front().front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MalformedArguments,
    ::testing::Values(
        MalformedCase{"NoArguments", {}, std::nullopt},
        MalformedCase{"OneArgument", {"{work}"}, std::nullopt},
        MalformedCase{"ShellSwitchAsOnlyArgument", {"-sh"}, std::nullopt},
        MalformedCase{"ShellSwitchWithoutWords", {"{work}", "-sh"}, std::nullopt},
        MalformedCase{"EmptyDirectory", {"", "-sh", "exit", "0"}, std::nullopt},
        MalformedCase{"EmptyProgram", {"{work}", ""}, std::nullopt},
        MalformedCase{"ProgramOfSpaces", {"{work}", "  "}, std::nullopt},
        MalformedCase{"ProgramOfAQuote", {"{work}", "\""}, std::nullopt},
        MalformedCase{"OneEmptyWord", {"{work}", "-sh", ""}, " "},
        MalformedCase{"EmptyWords", {"{work}", "-sh", "", "", ""}, "   "},
        MalformedCase{"WordOfOneSpace", {"{work}", "-sh", " "}, "\" \" "},
        MalformedCase{"WordsOfSpaces", {"{work}", "-sh", "  ", "   "}, "\"  \" \"   \" "},
        MalformedCase{"WordOfOneQuote", {"{work}", "-sh", "\""}, "\" "},
        MalformedCase{"WordsOfQuotes", {"{work}", "-sh", "\"\"", "\"\"\""}, "\"\" \"\"\" "},
        MalformedCase{"QuotesAroundASpace", {"{work}", "-sh", "\" \""}, "\"\" \"\" "},
        longLineCase()),
    [](const ::testing::TestParamInfo<MalformedCase>& named) { return named.param.name; });

}  // namespace
