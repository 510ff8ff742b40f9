// The launcher's work for one run: directory change, then direct mode or shell mode. It reports
// only through its exit status.
#include "launcher.h"

#include <cstdlib>
#include <string>

#include "command_line.h"
#include "program_search.h"
#include "runtime.h"
#include "shell_line.h"

namespace {

using runtime::NativeChar;

constexpr int kFailure = 1;
// Shell mode's status when no interpreter could be started, as the runtime's system() reports it.
constexpr int kNotStarted = -1;

// cmd.exe, started in a current directory that begins with `\\`, runs its line in the Windows
// directory instead: a delete meant for the share would act there. The directory is read back
// from the system, since a relative directory reached from a UNC starting directory, or a
// `\\?\` form, is not told by the string the launcher was given.
bool refusedByInterpreter(const NativeChar* programOrSwitch) {
    if (!runtime::kInterpreterRefusesUncDirectory) return false;
    NativeChar* directory = runtime::currentDirectory();
    if (directory == nullptr) return true;
    const bool refused = runsInterpreterInUncDirectory(directory, programOrSwitch);
    std::free(directory);
    return refused;
}

// Returns only when the program could not be started; otherwise the launcher ends inside.
int startQuoted(const NativeChar* program, int count, NativeChar** programAndArguments) {
    // The runtime joins the arguments into one command line without quoting them; quoted here,
    // each reaches the program as it reached the launcher.
    NativeChar** quoted = quoteArguments(programAndArguments, count);
    if (quoted == nullptr) return kFailure;
    runtime::startFileAndExit(program, quoted);
    std::free(quoted);
    return kFailure;
}

// Whether a line of `length` characters is longer than the interpreter takes. cmd.exe does not
// run such a line, and its status would not say so.
bool exceedsInterpreterLimit(size_t length) {
    return runtime::kInterpreterLineLimit != 0 && length > runtime::kInterpreterLineLimit;
}

NativeChar* copyOf(const NativeChar* text) {
    const size_t size = std::char_traits<NativeChar>::length(text) + 1;
    NativeChar* copy = static_cast<NativeChar*>(std::malloc(size * sizeof(NativeChar)));
    if (copy != nullptr) std::char_traits<NativeChar>::copy(copy, text, size);
    return copy;
}

// The interpreter as one file, never looked for along a search path, where the directory the
// caller named (searched first on Windows) could hold a planted one: the file the variable
// names by its full path, or else the system's own.
NativeChar* resolveInterpreter() {
    if (runtime::kInterpreterVariable[0] != NativeChar{}) {
        const NativeChar* named = runtime::environmentVariable(runtime::kInterpreterVariable);
        if (named != nullptr && isFullPath(named) && runtime::isFile(named)) return copyOf(named);
    }
    return runtime::systemInterpreterPath();
}

// A batch file runs under cmd.exe, started here with a line in which every argument is data to
// cmd.exe, or not at all.
int startBatchFile(const NativeChar* script, int count, NativeChar** arguments) {
    const size_t size = batchCommandSize(script, arguments, count);
    if (size == 0 || exceedsInterpreterLimit(size - 1 - kBatchSwitchesLength)) return kFailure;
    NativeChar* interpreter = resolveInterpreter();
    NativeChar** quotedPath = interpreter == nullptr ? nullptr : quoteArguments(&interpreter, 1);
    NativeChar* line = static_cast<NativeChar*>(std::malloc(size * sizeof(NativeChar)));
    if (quotedPath != nullptr && line != nullptr) {
        writeBatchCommand(script, arguments, count, line);
        const NativeChar* const command[] = {quotedPath[0], line, nullptr};
        runtime::startFileAndExit(interpreter, command);
    }
    std::free(line);
    std::free(quotedPath);
    std::free(interpreter);
    return kFailure;
}

bool isProgramFile(const NativeChar* path, void*) { return runtime::isFile(path); }

int runDirect(int count, NativeChar** programAndArguments) {
    if (!runtime::kBatchFilesRunUnderInterpreter) {
        runtime::startFromPathAndExit(programAndArguments[0], programAndArguments);
        return kFailure;
    }
    // Found here as the runtime would find it, so that a batch file is known however it was
    // named (`show` completed to `show.bat`, `tool.cmd` along PATH).
    const NativeChar* name = programAndArguments[0];
    const CurrentDirectory here = runtime::searchesCurrentDirectory(name)
                                      ? CurrentDirectory::kSearched
                                      : CurrentDirectory::kSkipped;
    NativeChar* program =
        findProgram(name, runtime::environmentVariable(runtime::kSearchPathVariable), here,
                    isProgramFile, nullptr);
    if (program == nullptr) return kFailure;
    int status = kFailure;
    if (!refusedByInterpreter(program)) {
        status = isBatchFile(program) ? startBatchFile(program, count - 1, programAndArguments + 1)
                                      : startQuoted(program, count, programAndArguments);
    }
    std::free(program);
    return status;
}

int runShell(int count, NativeChar** words) {
    if (count < 1) return kFailure;
    const LineWrap wrap =
        runtime::kInterpreterDropsOuterQuotes ? LineWrap::kOuterQuotes : LineWrap::kNone;
    const size_t size = shellLineSize(words, count, wrap);
    if (exceedsInterpreterLimit(size - 1)) return kFailure;
    NativeChar* line = static_cast<NativeChar*>(std::malloc(size * sizeof(NativeChar)));
    if (line == nullptr) return kFailure;
    joinShellWords(words, count, line, wrap);
    NativeChar* interpreter = resolveInterpreter();
    int status = 0;
    const bool ran =
        interpreter != nullptr && runtime::runThroughInterpreter(interpreter, line, &status);
    std::free(interpreter);
    std::free(line);
    return ran ? status : kNotStarted;
}

}  // namespace

int runLauncher(int argc, NativeChar** argv) {
    if (argc < 3) return kFailure;
    // Running a command in a directory other than the one asked for could act on the wrong
    // files (a delete, say), so a failed change ends the run before anything starts.
    if (runtime::changeDirectory(argv[1]) != 0) return kFailure;
    if (!isShellSwitch(argv[2])) return runDirect(argc - 2, argv + 2);
    if (refusedByInterpreter(argv[2])) return kFailure;
    return runShell(argc - 3, argv + 3);
}
