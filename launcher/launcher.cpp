// The launcher's work for one run: directory change, then direct mode or shell mode. It reports
// only through its exit status.
#include "launcher.h"

#include <cstdlib>
#include <cstring>

#include "crt_subset.h"
#include "shell_line.h"

namespace {

constexpr int kFailure = 1;
constexpr char kShellSwitch[] = "-sh";

int runDirect(char** programAndArguments) {
    // Returns only when the program could not be started; otherwise the launcher ends inside.
    crt::_execvp(programAndArguments[0], programAndArguments);
    return kFailure;
}

int runShell(int count, char** words) {
    if (count < 1) return kFailure;
    char* line = static_cast<char*>(std::malloc(shellLineSize(words, count)));
    if (line == nullptr) return kFailure;
    joinShellWords(words, count, line);
    int status = crt::system(line);
    std::free(line);
    return status;
}

}  // namespace

int runLauncher(int argc, char** argv) {
    if (argc < 3) return kFailure;
    // Running a command in a directory other than the one asked for could act on the wrong
    // files (a delete, say), so a failed change ends the run before anything starts.
    if (crt::_chdir(argv[1]) != 0) return kFailure;
    if (std::strcmp(argv[2], kShellSwitch) != 0) return runDirect(argv + 2);
    return runShell(argc - 3, argv + 3);
}
