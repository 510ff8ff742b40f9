// The built launcher run as a real process: its exit statuses, the command line the interpreter
// receives, the directory both modes run in, and that direct mode does not wait for its program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kNotRun = -1000;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A program started by direct mode may still be running when the launcher has ended; it writes
// its marker last, under a temporary name first, so the marker appears whole or not at all.
bool waitForFile(const fs::path& path) {
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct Outcome {
    int status;
    std::string output;
};

// Each test gets a fresh folder `root` (the launcher's starting directory) holding the working
// directory `work`, a plain file, and `marker`, the file started programs report through.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "launcher-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        root = fs::canonical(name);
        work = root / "work";
        marker = root / "marker";
        fs::create_directory(work);
        std::ofstream(root / "file") << "not a directory\n";
    }

    void TearDown() override { fs::remove_all(root); }

    // "{work}", "{root}", "{missing}" and "{file}" in an argument stand for this test's paths.
    std::string expand(std::string argument) const {
        const std::pair<std::string, std::string> names[] = {
            {"{work}", work.string()},
            {"{root}", root.string()},
            {"{missing}", (root / "missing").string()},
            {"{file}", (root / "file").string()}};
        for (const auto& [name, value] : names) {
            for (size_t at; (at = argument.find(name)) != std::string::npos;) {
                argument.replace(at, name.size(), value);
            }
        }
        return argument;
    }

    // Runs the launcher from `root` with `arguments` and waits for it; its standard output (and
    // that of what it runs) is collected in a file. `path`, when given, replaces PATH.
    Outcome launch(const std::vector<std::string>& arguments, const std::string& path = "") {
        std::vector<std::string> expanded{LAUNCHER_PATH};
        for (const std::string& argument : arguments) expanded.push_back(expand(argument));
        std::vector<char*> argv;
        for (std::string& argument : expanded) argv.push_back(argument.data());
        argv.push_back(nullptr);
        fs::path output = root / "output";

        pid_t child = fork();
        if (child == 0) {
            int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(root.c_str()) != 0) _exit(99);
            if (!path.empty()) setenv("PATH", path.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(98);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) return {kNotRun, ""};
        return {WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun, readFile(output)};
    }

    // A script at `path` that writes `label`, its directory and its arguments to the marker.
    void addCopy(const fs::path& path, const std::string& label) {
        fs::create_directories(path.parent_path());
        fs::path partial = root / ".marker";
        writeScript(path,
                    "{ echo " + label + "; pwd -P; for a in \"$@\"; do echo \"[$a]\"; done; } > " +
                        partial.string() + " && mv " + partial.string() + " " + marker.string());
    }

    fs::path root;
    fs::path work;
    fs::path marker;
};

// --- Exit statuses -----------------------------------------------------------------------------

struct StatusCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

class ExitStatus : public Launcher, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ExitStatus, IsTheOneTheCaseCallsFor) {
    // A file marked executable that no program loader accepts: the start fails although a new
    // process was already made for it.
    std::ofstream(work / "unloadable") << "neither a binary nor a script\n";
    fs::permissions(work / "unloadable", fs::perms::owner_all);

    EXPECT_EQ(launch(GetParam().arguments).status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatus,
    ::testing::Values(
        StatusCase{"NoArguments", {}, 1}, StatusCase{"OneArgument", {"{work}"}, 1},
        StatusCase{"ShellWithoutWords", {"{work}", "-sh"}, 1},
        StatusCase{"ShellExit3", {"{work}", "-sh", "exit", "3"}, 3},
        StatusCase{"InterpreterStatusPassedOn", {"{work}", "-sh", "exit", "200"}, 200},
        StatusCase{"InterpreterSucceeds", {"{work}", "-sh", "true"}, 0},
        StatusCase{"ProgramNotFound", {"{work}", "velmora-no-such-program"}, 1},
        StatusCase{"ProgramNotLoadable", {"{work}", "./unloadable"}, 1},
        StatusCase{"SwitchIsCaseSensitive", {"{work}", "-SH", "exit", "3"}, 1},
        StatusCase{"NameWithSlashNotSearchedAlongPath", {"{work}", "bin/sh", "-c", "exit 0"}, 1}),
    [](const ::testing::TestParamInfo<StatusCase>& named) { return named.param.name; });

// --- A directory that cannot be entered (mended: once ignored, the command ran elsewhere) -------

class UnreachableDirectory : public Launcher, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(UnreachableDirectory, EndsWithStatus1AndStartsNothing) {
    EXPECT_EQ(launch(GetParam().arguments).status, GetParam().status);
    EXPECT_FALSE(fs::exists(marker));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UnreachableDirectory,
    ::testing::Values(StatusCase{"MissingShell", {"{missing}", "-sh", "touch", "{root}/marker"}, 1},
                      StatusCase{"MissingDirect", {"{missing}", "touch", "{root}/marker"}, 1},
                      StatusCase{"PlainFileShell", {"{file}", "-sh", "touch", "{root}/marker"}, 1}),
    [](const ::testing::TestParamInfo<StatusCase>& named) { return named.param.name; });

// --- The line the interpreter receives ---------------------------------------------------------

struct QuotingCase {
    const char* name;
    std::vector<std::string> words;
    std::string printed;
};

class ShellLine : public Launcher, public ::testing::WithParamInterface<QuotingCase> {};

TEST_P(ShellLine, ReachesTheInterpreterQuotedOnlyAroundSpaces) {
    std::vector<std::string> arguments{"{work}", "-sh", "printf", "'<%s>\\n'"};
    arguments.insert(arguments.end(), GetParam().words.begin(), GetParam().words.end());
    Outcome run = launch(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ShellLine,
    ::testing::Values(
        QuotingCase{"WordWithSpaceStaysOneWord", {"a b"}, "<a b>\n"},
        QuotingCase{"WordsStaySeparate", {"a", "b"}, "<a>\n<b>\n"},
        QuotingCase{"TabIsNotQuoted", {"a\tb"}, "<a>\n<b>\n"},
        QuotingCase{"EmptyWordAddsNoWord", {"", "x"}, "<x>\n"},
        QuotingCase{"QuotesReachTheInterpreterUnescaped", {"\"a\""}, "<a>\n"},
        QuotingCase{"InnerQuotesEndAndReopenTheOuterOnes", {"say \"hi\" now"}, "<say hi now>\n"}),
    [](const ::testing::TestParamInfo<QuotingCase>& named) { return named.param.name; });

// Mended: the line once went through a 512-byte buffer without a length check.
class LongShellLine : public Launcher, public ::testing::WithParamInterface<size_t> {};

TEST_P(LongShellLine, ReachesTheInterpreterWhole) {
    std::vector<std::string> arguments{"{work}", "-sh", "printf", "'%s\\n'"};
    std::string printed;
    size_t lineLength = 0;
    for (int i = 0; lineLength < GetParam(); ++i) {
        std::string word = (i % 7 == 0 ? "two parts " : "word-") + std::to_string(i);
        lineLength += word.size() + (i % 7 == 0 ? 3 : 1);
        printed += word + "\n";
        arguments.push_back(word);
    }
    Outcome run = launch(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.size(), printed.size());
    EXPECT_TRUE(run.output == printed) << "the interpreter printed other words";
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongShellLine, ::testing::Values(600, 100000),
                         [](const ::testing::TestParamInfo<size_t>& named) {
                             return "Bytes" + std::to_string(named.param);
                         });

// --- The directory both modes run in -----------------------------------------------------------

TEST_F(Launcher, ShellModeRunsInTheGivenDirectory) {
    EXPECT_EQ(launch({"{work}", "-sh", "pwd", "-P"}).output, work.string() + "\n");
    // Relative to the directory the launcher was started in.
    EXPECT_EQ(launch({"work", "-sh", "pwd", "-P"}).output, work.string() + "\n");
}

struct StartCase {
    const char* name;
    std::string program;
    std::string startedCopy;
};

// Direct mode finds a name with a slash as written, relative to the new directory, and a bare
// name along PATH only, as execvp does; the copy that ran reports its label, its directory and
// its arguments.
class DirectStart : public Launcher, public ::testing::WithParamInterface<StartCase> {};

TEST_P(DirectStart, RunsTheProgramInTheGivenDirectory) {
    addCopy(work / "tool", "work-tool");
    addCopy(work / "sub" / "tool", "sub-tool");
    addCopy(work / "both", "work-both");
    addCopy(root / "bin" / "both", "path-both");
    addCopy(root / "bin" / "pathtool", "path-tool");

    Outcome run = launch({"{work}", GetParam().program, "x", "a b"},
                         (root / "bin").string() + ":/usr/bin:/bin");
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(waitForFile(marker));
    // Arguments arrive as given: POSIX has no command line to split them again.
    EXPECT_EQ(readFile(marker), GetParam().startedCopy + "\n" + work.string() + "\n[x]\n[a b]\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, DirectStart,
    ::testing::Values(StartCase{"NamedWithASlashInTheNewDirectory", "./tool", "work-tool"},
                      StartCase{"RelativePathAsWritten", "sub/tool", "sub-tool"},
                      StartCase{"PathNotTheNewDirectory", "both", "path-both"},
                      StartCase{"NewDirectoryWhenNamedWithASlash", "./both", "work-both"},
                      StartCase{"FoundAlongPath", "pathtool", "path-tool"},
                      StartCase{"AbsolutePath", "{root}/bin/pathtool", "path-tool"}),
    [](const ::testing::TestParamInfo<StartCase>& named) { return named.param.name; });

// A bare name is never taken from the new directory, which another user may be able to write
// to: only along PATH, and with no match there nothing starts. An empty PATH entry, the current
// directory to execvp, does not bring it back.
TEST_F(Launcher, BareNameNotTakenFromTheNewDirectory) {
    addCopy(work / "tool", "planted-tool");
    EXPECT_EQ(launch({"{work}", "tool"}, (root / "bin").string() + ":/usr/bin:/bin").status, 1);
    EXPECT_EQ(launch({"{work}", "tool"}, ":" + (root / "bin").string() + "::").status, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(marker));
}

// `launcher DIR ls` with an `ls` planted in DIR runs the system's `ls`: its listing arrives, and
// the planted one, which would have written the marker, was not the program started.
TEST_F(Launcher, PlantedLsInTheNewDirectoryNotRun) {
    fs::path partial = root / ".marker";
    writeScript(work / "ls", "echo planted > " + partial.string() + " && mv " + partial.string() +
                                 " " + marker.string());
    Outcome run = launch({"{work}", "ls", "-d", "{work}"}, "/usr/bin:/bin");
    EXPECT_EQ(run.status, 0);
    const fs::path output = root / "output";
    for (int i = 0; i < 3000 && readFile(output).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(readFile(output), work.string() + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(Launcher, DirectModeEndsWhileTheProgramStillRuns) {
    // The program holds back until the test lets it go, which happens only after the launcher
    // has ended; a launcher that waited would see it give up after a minute and fail below.
    fs::path go = root / "go";
    fs::path partial = root / ".marker";
    writeScript(work / "waiter", "i=0; while [ ! -e " + go.string() + " ] && [ $i -lt 1200 ]; do " +
                                     "sleep 0.05; i=$((i+1)); done; echo ran > " +
                                     partial.string() + " && mv " + partial.string() + " " +
                                     marker.string());

    EXPECT_EQ(launch({"{work}", "./waiter"}).status, 0);
    EXPECT_FALSE(fs::exists(marker));
    std::ofstream(go) << "go\n";
    EXPECT_TRUE(waitForFile(marker));
}

}  // namespace
