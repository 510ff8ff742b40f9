// The parts of the launcher's runtime subset that Windows' C runtime does not give as the
// launcher needs them: the current directory as the system reports it, the start of exactly one
// file, the interpreter without AutoRun, and the system's own cmd.exe.
#include <errno.h>
#include <stdlib.h>
#include <wchar.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "crt_subset.h"

namespace crt {
namespace {

constexpr wchar_t kInterpreterName[] = L"\\cmd.exe";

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

int _tsystem(const TChar* line) {
    const TChar* comspec = ::_wgetenv(L"COMSPEC");
    if (comspec != nullptr) {
        const TChar* const arguments[] = {comspec, L"/d", L"/c", line, nullptr};
        const intptr_t status = ::_wspawnv(_P_WAIT, comspec, arguments);
        if (status != -1 || (errno != ENOENT && errno != EACCES)) return static_cast<int>(status);
    }
    const TChar* const arguments[] = {L"cmd.exe", L"/d", L"/c", line, nullptr};
    return static_cast<int>(::_wspawnvp(_P_WAIT, L"cmd.exe", arguments));
}

TChar* interpreterPath() {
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
