// What the launcher's Linux runtime reports when a program or interpreter cannot start or ends
// by a signal, and how it tells files from directories; the started programs are covered by
// running the launcher itself.
#include "runtime.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace {

constexpr int kNotStarted = -1;

struct InterpreterCase {
    const char* name;
    const char* interpreter;
    const char* line;
    int status;  // kNotStarted: the interpreter could not be started
};

class RunThroughInterpreter : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(RunThroughInterpreter, ReportsTheStatusOrThatNothingStarted) {
    const InterpreterCase& c = GetParam();
    int status = 12345;
    const bool started = runtime::runThroughInterpreter(c.interpreter, c.line, &status);
    EXPECT_EQ(started, c.status != kNotStarted);
    if (started) {
        EXPECT_EQ(status, c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunThroughInterpreter,
    ::testing::Values(InterpreterCase{"ExitStatus", "/bin/sh", "exit 5", 5},
                      InterpreterCase{"EndedBySignal", "/bin/sh", "kill -KILL $$", 128 + 9},
                      InterpreterCase{"NoInterpreter", "/nonexistent/sh", "exit 0", kNotStarted},
                      InterpreterCase{"InterpreterNotLoadable", "/etc/passwd", "exit 0",
                                      kNotStarted}),
    [](const ::testing::TestParamInfo<InterpreterCase>& named) { return named.param.name; });

// A directory is no program, whatever its name.
TEST(IsFile, TellsFilesFromDirectories) {
    EXPECT_TRUE(runtime::isFile("/bin/sh"));
    EXPECT_FALSE(runtime::isFile("/bin"));
    EXPECT_FALSE(runtime::isFile("/bin/"));
    EXPECT_FALSE(runtime::isFile("/nonexistent/sh"));
}

TEST(StartFromPathAndExit, ReturnsWhenTheProgramCannotBeStarted) {
    const char* const arguments[] = {"velmora-no-such-program", nullptr};
    errno = 0;
    EXPECT_EQ(runtime::startFromPathAndExit(arguments[0], arguments), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
