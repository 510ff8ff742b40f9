// The launcher's work for one run: directory change, then direct mode or shell mode. It reports
// only through its exit status.
#include "launcher.h"

#include <cstdlib>
#include <string>

#include "command_line.h"
#include "runtime.h"
#include "program_search.h"
#include "shell_line.h"

namespace {

using crt::TChar;

constexpr int kFailure = 1;
// Shell mode's status when no interpreter could be started, as the runtime's system() reports it.
constexpr int kNotStarted = -1;

// cmd.exe, started in a current directory that begins with `\\`, runs its line in the Windows
// directory instead: a delete meant for the share would act there. The directory is read back
// from the system, since a relative directory reached from a UNC starting directory, or a
// `\\?\` form, is not told by the string the launcher was given.
bool refusedByInterpreter(const TChar* programOrSwitch) {
    if (!crt::kInterpreterRefusesUncDirectory) return false;
    TChar* directory = crt::_tgetcwd();
    if (directory == nullptr) return true;
    const bool refused = runsInterpreterInUncDirectory(directory, programOrSwitch);
    std::free(directory);
    return refused;
}

// Returns only when the program could not be started; otherwise the launcher ends inside.
int startQuoted(const TChar* program, int count, TChar** programAndArguments) {
    // The runtime joins the arguments into one command line without quoting them; quoted here,
    // each reaches the program as it reached the launcher.
    TChar** quoted = quoteArguments(programAndArguments, count);
    if (quoted == nullptr) return kFailure;
    crt::_texecv(program, quoted);
    std::free(quoted);
    return kFailure;
}

// Whether a line of `length` characters is longer than the interpreter takes. cmd.exe does not
// run such a line, and its status would not say so.
bool exceedsInterpreterLimit(size_t length) {
    return crt::kInterpreterLineLimit != 0 && length > crt::kInterpreterLineLimit;
}

TChar* copyOf(const TChar* text) {
    const size_t size = std::char_traits<TChar>::length(text) + 1;
    TChar* copy = static_cast<TChar*>(std::malloc(size * sizeof(TChar)));
    if (copy != nullptr) std::char_traits<TChar>::copy(copy, text, size);
    return copy;
}

// The interpreter as one file, never looked for along a search path, where the directory the
// caller named (searched first on Windows) could hold a planted one: the file the variable
// names by its full path, or else the system's own.
TChar* resolveInterpreter() {
    if (crt::kInterpreterVariable[0] != TChar{}) {
        const TChar* named = crt::_tgetenv(crt::kInterpreterVariable);
        if (named != nullptr && isFullPath(named) && crt::isFile(named)) return copyOf(named);
    }
    return crt::systemInterpreterPath();
}

// A batch file runs under cmd.exe, started here with a line in which every argument is data to
// cmd.exe, or not at all.
int startBatchFile(const TChar* script, int count, TChar** arguments) {
    const size_t size = batchCommandSize(script, arguments, count);
    if (size == 0 || exceedsInterpreterLimit(size - 1 - kBatchSwitchesLength)) return kFailure;
    TChar* interpreter = resolveInterpreter();
    TChar** quotedPath = interpreter == nullptr ? nullptr : quoteArguments(&interpreter, 1);
    TChar* line = static_cast<TChar*>(std::malloc(size * sizeof(TChar)));
    if (quotedPath != nullptr && line != nullptr) {
        writeBatchCommand(script, arguments, count, line);
        const TChar* const command[] = {quotedPath[0], line, nullptr};
        crt::_texecv(interpreter, command);
    }
    std::free(line);
    std::free(quotedPath);
    std::free(interpreter);
    return kFailure;
}

bool isProgramFile(const TChar* path, void*) { return crt::isFile(path); }

int runDirect(int count, TChar** programAndArguments) {
    if (!crt::kBatchFilesRunUnderInterpreter) {
        crt::_texecvp(programAndArguments[0], programAndArguments);
        return kFailure;
    }
    // Found here as the runtime would find it, so that a batch file is known however it was
    // named (`show` completed to `show.bat`, `tool.cmd` along PATH).
    const TChar* name = programAndArguments[0];
    const CurrentDirectory here = crt::searchesCurrentDirectory(name) ? CurrentDirectory::kSearched
                                                                      : CurrentDirectory::kSkipped;
    TChar* program =
        findProgram(name, crt::_tgetenv(crt::kSearchPathVariable), here, isProgramFile, nullptr);
    if (program == nullptr) return kFailure;
    int status = kFailure;
    if (!refusedByInterpreter(program)) {
        status = isBatchFile(program) ? startBatchFile(program, count - 1, programAndArguments + 1)
                                      : startQuoted(program, count, programAndArguments);
    }
    std::free(program);
    return status;
}

int runShell(int count, TChar** words) {
    if (count < 1) return kFailure;
    const LineWrap wrap =
        crt::kInterpreterDropsOuterQuotes ? LineWrap::kOuterQuotes : LineWrap::kNone;
    const size_t size = shellLineSize(words, count, wrap);
    if (exceedsInterpreterLimit(size - 1)) return kFailure;
    TChar* line = static_cast<TChar*>(std::malloc(size * sizeof(TChar)));
    if (line == nullptr) return kFailure;
    joinShellWords(words, count, line, wrap);
    TChar* interpreter = resolveInterpreter();
    int status = 0;
    const bool ran = interpreter != nullptr && crt::runInterpreter(interpreter, line, &status);
    std::free(interpreter);
    std::free(line);
    return ran ? status : kNotStarted;
}

}  // namespace

int runLauncher(int argc, TChar** argv) {
    if (argc < 3) return kFailure;
    // Running a command in a directory other than the one asked for could act on the wrong
    // files (a delete, say), so a failed change ends the run before anything starts.
    if (crt::_tchdir(argv[1]) != 0) return kFailure;
    if (!isShellSwitch(argv[2])) return runDirect(argc - 2, argv + 2);
    if (refusedByInterpreter(argv[2])) return kFailure;
    return runShell(argc - 3, argv + 3);
}
