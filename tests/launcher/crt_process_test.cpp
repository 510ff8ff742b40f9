// What the POSIX stand-in of the C runtime reports when a program or interpreter cannot start
// or ends by a signal; the started cases are covered by running the launcher itself.
#include "crt_process.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "crt_subset.h"

namespace {

struct InterpreterCase {
    const char* name;
    const char* interpreter;
    const char* line;
    int status;
};

class RunInterpreter : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(RunInterpreter, ReturnsTheStatusSystemReports) {
    const InterpreterCase& c = GetParam();
    EXPECT_EQ(crt::runInterpreter(c.interpreter, c.line), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunInterpreter,
    ::testing::Values(InterpreterCase{"ExitStatus", "/bin/sh", "exit 5", 5},
                      InterpreterCase{"EndedBySignal", "/bin/sh", "kill -KILL $$", 128 + 9},
                      InterpreterCase{"NoInterpreter", "/nonexistent/sh", "exit 0", -1},
                      InterpreterCase{"InterpreterNotLoadable", "/etc/passwd", "exit 0", -1}),
    [](const ::testing::TestParamInfo<InterpreterCase>& named) { return named.param.name; });

TEST(ExecVp, ReturnsWhenTheProgramCannotBeStarted) {
    const char* const arguments[] = {"velmora-no-such-program", nullptr};
    errno = 0;
    EXPECT_EQ(crt::_execvp(arguments[0], arguments), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
