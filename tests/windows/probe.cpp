// probe.exe: the small program the Windows tests start under Wine.
//   probe                      ends at once with status 0 (shows that Wine runs this build)
//   probe thread               starts a second thread and waits for it (30 s at most); ends
//                              with 0 when the thread ran, 4 when it could not be started, 5
//                              when it did not end in time (shows that Wine runs threads,
//                              which an emulated 32-bit Wine may not)
//   probe report FILE RELEASE  waits until the file RELEASE appears in its current directory
//                              (60 s at most, then ends with 2), then writes its current
//                              directory and command line to FILE there and ends with 0
//   probe run STATUS CMDLINE   starts the rest of its (wide) command line as a process, as a
//                              Windows caller starts the launcher, waits for it (120 s at most,
//                              then ends it and reports 124) and writes its exit status in decimal
//                              to the file STATUS
// The wait lets a test show that the launcher ended while the program it started still ran.
// "run" reads the status from Windows and writes it down: under Wine on an emulated 32-bit
// machine, the Unix process of a program that has started another one is at times killed on its
// way out, which loses the status that Wine would otherwise pass on as its own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kPollMillis = 50;
constexpr DWORD kMaxWaitMillis = 60'000;
constexpr DWORD kMaxRunMillis = 120'000;
constexpr DWORD kRunTimedOut = 124;
constexpr DWORD kMaxThreadMillis = 30'000;
constexpr int kThreadNotStarted = 4;
constexpr int kThreadTimedOut = 5;
constexpr DWORD kThreadMark = 0x7e1d;

DWORD WINAPI markRan(LPVOID mark) {
    *static_cast<DWORD*>(mark) = kThreadMark;
    return 0;
}

// The mark, written by the second thread and read after the wait, shows that the thread ran; a
// thread that has not ended in time may still write it, but the process ends right after.
int runThread() {
    DWORD mark = 0;
    const HANDLE thread = CreateThread(nullptr, 0, markRan, &mark, 0, nullptr);
    if (thread == nullptr) return kThreadNotStarted;
    const bool ended = WaitForSingleObject(thread, kMaxThreadMillis) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (!ended) return kThreadTimedOut;
    return mark == kThreadMark ? EXIT_SUCCESS : EXIT_FAILURE;
}

bool waitForFile(const char* name) {
    for (DWORD waited = 0; waited < kMaxWaitMillis; waited += kPollMillis) {
        if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(kPollMillis);
    }
    return false;
}

bool writeReport(const char* name) {
    char directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory) return false;
    const char* commandLine = GetCommandLineA();
    const HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, directory, length, &written, nullptr) &&
                    WriteFile(file, "\n", 1, &written, nullptr) &&
                    WriteFile(file, commandLine, static_cast<DWORD>(std::strlen(commandLine)),
                              &written, nullptr) &&
                    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
    return ok;
}

// The command line after its first `count` arguments, split as the runtime splits it. Read wide,
// so that what follows reaches the started program with every character it holds.
wchar_t* afterArguments(wchar_t* line, int count) {
    for (int i = 0; i < count; ++i) {
        while (*line == L' ' || *line == L'\t') ++line;
        bool quoted = false;
        for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
            if (*line == L'"') quoted = !quoted;
        }
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

DWORD runCommandLine(wchar_t* commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return EXIT_FAILURE;
    }
    DWORD status = kRunTimedOut;
    if (WaitForSingleObject(process.hProcess, kMaxRunMillis) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, kRunTimedOut);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

bool writeStatus(const char* name, DWORD status) {
    char text[16];
    const int length = wsprintfA(text, "%lu\n", status);
    const HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return EXIT_SUCCESS;
    if (argc == 2 && std::strcmp(argv[1], "thread") == 0) return runThread();
    if (argc > 3 && std::strcmp(argv[1], "run") == 0) {
        const DWORD status = runCommandLine(afterArguments(GetCommandLineW(), 3));
        return writeStatus(argv[2], status) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    if (argc != 4 || std::strcmp(argv[1], "report") != 0) return 3;
    if (!waitForFile(argv[3])) return 2;
    return writeReport(argv[2]) ? EXIT_SUCCESS : EXIT_FAILURE;
}
