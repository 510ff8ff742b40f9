// What the launcher asks of Windows that the C runtime does not give as the launcher needs it:
// the current directory as the system reports it, the start of exactly one file, files told from
// directories, whether the current directory is searched, the system's own cmd.exe, and the
// interpreter run without AutoRun and waited on, its exit status read whole.
#include <errno.h>
#include <stdlib.h>
#include <wchar.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime.h"

namespace runtime {
namespace {

constexpr wchar_t kInterpreterName[] = L"\\cmd.exe";
// After the quoted path of the interpreter: no AutoRun commands, then the line to run.
constexpr wchar_t kInterpreterSwitches[] = L"\" /d /c ";

}  // namespace

NativeChar* currentDirectory() {
    DWORD size = MAX_PATH;
    for (;;) {
        NativeChar* directory = static_cast<NativeChar*>(malloc(size * sizeof(NativeChar)));
        if (directory == nullptr) return nullptr;
        const DWORD length = GetCurrentDirectoryW(size, directory);
        if (length > 0 && length < size) return directory;
        free(directory);
        // Too small: `length` is the size it needs (the directory may change in between).
        if (length == 0) return nullptr;
        size = length;
    }
}

intptr_t startFileAndExit(const NativeChar* program, const NativeChar* const* arguments) {
    size_t size = 1;
    for (const NativeChar* const* argument = arguments; *argument != nullptr; ++argument) {
        size += wcslen(*argument) + 1;
    }
    // CreateProcessW may write into the command line.
    NativeChar* line = static_cast<NativeChar*>(malloc(size * sizeof(NativeChar)));
    if (line == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    NativeChar* end = line;
    for (const NativeChar* const* argument = arguments; *argument != nullptr; ++argument) {
        if (end != line) *end++ = L' ';
        const size_t length = wcslen(*argument);
        wmemcpy(end, *argument, length);
        end += length;
    }
    *end = L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    free(line);
    if (!started) {
        errno = ENOENT;
        return -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // As the runtime's exec functions end their caller.
    _exit(0);
}

bool isFile(const NativeChar* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool searchesCurrentDirectory(const NativeChar* name) {
    return NeedCurrentDirectoryForExePathW(name) != FALSE;
}

bool runThroughInterpreter(const NativeChar* interpreter, const NativeChar* line, int* status) {
    // "INTERPRETER" /d /c LINE: a file's path holds no `"`, so the quotes keep it whole.
    const size_t size = 1 + wcslen(interpreter) + wcslen(kInterpreterSwitches) + wcslen(line) + 1;
    // CreateProcessW may write into the command line.
    NativeChar* commandLine = static_cast<NativeChar*>(malloc(size * sizeof(NativeChar)));
    if (commandLine == nullptr) return false;
    commandLine[0] = L'"';
    wcscpy(commandLine + 1, interpreter);
    wcscat(commandLine, kInterpreterSwitches);
    wcscat(commandLine, line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(interpreter, commandLine, nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    free(commandLine);
    if (!started) return false;
    CloseHandle(process.hThread);
    DWORD exitCode = 0;
    // The interpreter runs; should waiting on it or reading its status fail all the same, it is
    // not started again: its status is then unknown, reported as -1.
    const bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    *status = ended ? static_cast<int>(exitCode) : -1;
    return true;
}

NativeChar* systemInterpreterPath() {
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    if (needed == 0) return nullptr;
    const size_t size = needed + wcslen(kInterpreterName);
    NativeChar* path = static_cast<NativeChar*>(malloc(size * sizeof(NativeChar)));
    if (path == nullptr) return nullptr;
    const UINT length = GetSystemDirectoryW(path, needed);
    if (length == 0 || length >= needed) {
        free(path);
        return nullptr;
    }
    wcscpy(path + length, kInterpreterName);
    return path;
}

}  // namespace runtime
