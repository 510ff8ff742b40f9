// record.exe: the program the launcher tests under Wine have the launcher start. It writes what
// it received, as UTF-8, to the file named by the environment variable VELMORA_RECORD: its
// current directory on the first line, then each argument after its own name as `[argument]` on
// a line of its own. The arguments are split from the wide command line by CommandLineToArgvW,
// as a Windows program of today reads them, so nothing passes through the ANSI code page. The
// record is written under a temporary name and then renamed, so it appears whole or not at all.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kMaxPath = 32768;

std::string toUtf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return "(not convertible)";
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

bool writeFile(const std::wstring& name, const std::string& content) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

int main() {
    std::wstring record(kMaxPath, L'\0');
    const DWORD recordLength = GetEnvironmentVariableW(L"VELMORA_RECORD", record.data(), kMaxPath);
    if (recordLength == 0 || recordLength >= kMaxPath) return 2;
    record.resize(recordLength);

    std::wstring directory(kMaxPath, L'\0');
    const DWORD directoryLength = GetCurrentDirectoryW(kMaxPath, directory.data());
    if (directoryLength == 0 || directoryLength >= kMaxPath) return 3;
    directory.resize(directoryLength);

    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return 4;
    std::string content = toUtf8(directory.c_str()) + "\n";
    for (int i = 1; i < count; ++i) content += "[" + toUtf8(arguments[i]) + "]\n";
    LocalFree(arguments);

    const std::wstring partial = record + L".partial";
    if (!writeFile(partial, content)) return 5;
    return MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? EXIT_SUCCESS
                                                                                   : 6;
}
