// The launcher's work for one run: directory change, then direct mode or shell mode. It reports
// only through its exit status.
#include "launcher.h"

#include <cstdlib>

#include "command_line.h"
#include "crt_subset.h"
#include "shell_line.h"

namespace {

using crt::TChar;

constexpr int kFailure = 1;

int runDirect(int count, TChar** programAndArguments) {
    // Each call returns only when the program could not be started; otherwise the launcher ends
    // inside.
    if (!crt::kExecJoinsArgumentsUnquoted) {
        crt::_texecvp(programAndArguments[0], programAndArguments);
        return kFailure;
    }
    // The runtime joins the arguments into one command line without quoting them; quoted here,
    // each reaches the program as it reached the launcher.
    TChar** quoted = quoteArguments(programAndArguments, count);
    if (quoted == nullptr) return kFailure;
    crt::_texecvp(programAndArguments[0], quoted);
    std::free(quoted);
    return kFailure;
}

int runShell(int count, TChar** words) {
    if (count < 1) return kFailure;
    const LineWrap wrap =
        crt::kInterpreterDropsOuterQuotes ? LineWrap::kOuterQuotes : LineWrap::kNone;
    const size_t size = shellLineSize(words, count, wrap);
    TChar* line = static_cast<TChar*>(std::malloc(size * sizeof(TChar)));
    if (line == nullptr) return kFailure;
    joinShellWords(words, count, line, wrap);
    int status = crt::_tsystem(line);
    std::free(line);
    return status;
}

}  // namespace

int runLauncher(int argc, TChar** argv) {
    if (argc < 3) return kFailure;
    // cmd.exe, started in a directory that begins with `\\`, runs its line in the Windows
    // directory instead: a delete meant for the share would act there. So shell mode, and a
    // batch file (which runs under cmd.exe), are refused in such a directory.
    if (crt::kInterpreterRefusesUncDirectory && runsInterpreterInUncDirectory(argv[1], argv[2])) {
        return kFailure;
    }
    // Running a command in a directory other than the one asked for could act on the wrong
    // files (a delete, say), so a failed change ends the run before anything starts.
    if (crt::_tchdir(argv[1]) != 0) return kFailure;
    if (!isShellSwitch(argv[2])) return runDirect(argc - 2, argv + 2);
    return runShell(argc - 3, argv + 3);
}
