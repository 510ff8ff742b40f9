// The parts of the launcher's runtime subset that Windows' C runtime does not give as the
// launcher needs them: the current directory as the system reports it, the start of exactly one
// file, files told from directories, whether the current directory is searched, the system's own
// cmd.exe, and the interpreter run without AutoRun and waited on, its exit status read whole.
#include <errno.h>
#include <stdlib.h>
#include <wchar.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime.h"

namespace crt {
namespace {

constexpr wchar_t kInterpreterName[] = L"\\cmd.exe";
// After the quoted path of the interpreter: no AutoRun commands, then the line to run.
constexpr wchar_t kInterpreterSwitches[] = L"\" /d /c ";

}  // namespace

TChar* _tgetcwd() {
    DWORD size = MAX_PATH;
    for (;;) {
        TChar* directory = static_cast<TChar*>(malloc(size * sizeof(TChar)));
        if (directory == nullptr) return nullptr;
        const DWORD length = GetCurrentDirectoryW(size, directory);
        if (length > 0 && length < size) return directory;
        free(directory);
        // Too small: `length` is the size it needs (the directory may change in between).
        if (length == 0) return nullptr;
        size = length;
    }
}

intptr_t _texecv(const TChar* program, const TChar* const* arguments) {
    size_t size = 1;
    for (const TChar* const* argument = arguments; *argument != nullptr; ++argument) {
        size += wcslen(*argument) + 1;
    }
    // CreateProcessW may write into the command line.
    TChar* line = static_cast<TChar*>(malloc(size * sizeof(TChar)));
    if (line == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    TChar* end = line;
    for (const TChar* const* argument = arguments; *argument != nullptr; ++argument) {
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

bool isFile(const TChar* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool searchesCurrentDirectory(const TChar* name) {
    return NeedCurrentDirectoryForExePathW(name) != FALSE;
}

bool runInterpreter(const TChar* interpreter, const TChar* line, int* status) {
    // "INTERPRETER" /d /c LINE: a file's path holds no `"`, so the quotes keep it whole.
    const size_t size = 1 + wcslen(interpreter) + wcslen(kInterpreterSwitches) + wcslen(line) + 1;
    // CreateProcessW may write into the command line.
    TChar* commandLine = static_cast<TChar*>(malloc(size * sizeof(TChar)));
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

TChar* systemInterpreterPath() {
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    if (needed == 0) return nullptr;
    const size_t size = needed + wcslen(kInterpreterName);
    TChar* path = static_cast<TChar*>(malloc(size * sizeof(TChar)));
    if (path == nullptr) return nullptr;
    const UINT length = GetSystemDirectoryW(path, needed);
    if (length == 0 || length >= needed) {
        free(path);
        return nullptr;
    }
    wcscpy(path + length, kInterpreterName);
    return path;
}

}  // namespace crt
