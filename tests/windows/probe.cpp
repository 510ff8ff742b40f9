// probe.exe: the small program the Windows tests start under Wine.
//   probe                      ends at once with status 0 (shows that Wine runs this build)
//   probe report FILE RELEASE  waits until the file RELEASE appears in its current directory
//                              (60 s at most, then ends with 2), then writes its current
//                              directory and command line to FILE there and ends with 0
// The wait lets a test show that the launcher ended while the program it started still ran.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kPollMillis = 50;
constexpr DWORD kMaxWaitMillis = 60'000;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return EXIT_SUCCESS;
    if (argc != 4 || std::strcmp(argv[1], "report") != 0) return 3;
    if (!waitForFile(argv[3])) return 2;
    return writeReport(argv[2]) ? EXIT_SUCCESS : EXIT_FAILURE;
}
