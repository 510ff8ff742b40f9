// What the POSIX stand-in of the C runtime reports when a program or interpreter cannot start
// or ends by a signal, and how it tells files from directories; the started programs are
// covered by running the launcher itself.
#include "start_program.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "runtime.h"

namespace {

constexpr int kNotStarted = -1;

struct InterpreterCase {
    const char* name;
    const char* interpreter;
    const char* line;
    int status;  // kNotStarted: the interpreter could not be started
};

class RunInterpreter : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(RunInterpreter, ReportsTheStatusOrThatNothingStarted) {
    const InterpreterCase& c = GetParam();
    int status = 12345;
    const bool started = crt::runInterpreter(c.interpreter, c.line, &status);
    EXPECT_EQ(started, c.status != kNotStarted);
    if (started) {
        EXPECT_EQ(status, c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunInterpreter,
    ::testing::Values(InterpreterCase{"ExitStatus", "/bin/sh", "exit 5", 5},
                      InterpreterCase{"EndedBySignal", "/bin/sh", "kill -KILL $$", 128 + 9},
                      InterpreterCase{"NoInterpreter", "/nonexistent/sh", "exit 0", kNotStarted},
                      InterpreterCase{"InterpreterNotLoadable", "/etc/passwd", "exit 0",
                                      kNotStarted}),
    [](const ::testing::TestParamInfo<InterpreterCase>& named) { return named.param.name; });

// A directory is no program, whatever its name.
TEST(IsFile, TellsFilesFromDirectories) {
    EXPECT_TRUE(crt::isFile("/bin/sh"));
    EXPECT_FALSE(crt::isFile("/bin"));
    EXPECT_FALSE(crt::isFile("/bin/"));
    EXPECT_FALSE(crt::isFile("/nonexistent/sh"));
}

TEST(ExecVp, ReturnsWhenTheProgramCannotBeStarted) {
    const char* const arguments[] = {"velmora-no-such-program", nullptr};
    errno = 0;
    EXPECT_EQ(crt::_execvp(arguments[0], arguments), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
