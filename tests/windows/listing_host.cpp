// The test host of Velmora.dll on Windows: loads the library as the JVM does (LoadLibrary, then
// the export under the name the JVM looks up), calls it through the fake JNI environment, and
// fails on any JNI misuse. The environment's String.getBytes() answers in windows-1252, like a
// JVM up to JDK 17 on this Wine, or in UTF-8, like JDK 18 and newer; the library must call it in
// neither case. Each test builds the directories it lists under the current directory (its own
// work folder). Built a second time with a manifest that makes UTF-8 the process's ANSI code page,
// the host runs the encoding cases there too; they read the code page in force from GetACP().
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "fake_jni.h"

namespace {

using ListFiles = jobjectArray(JNICALL*)(JNIEnv*, jclass, jstring);

// Velmora.dll for the length of one test.
class Library {
public:
    Library() : module_(LoadLibraryA("Velmora.dll")) {}
    ~Library() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    ListFiles listFiles() const {
        if (module_ == nullptr) return nullptr;
        const FARPROC address = GetProcAddress(module_, VELMORA_EXPORT_NAME);
        ListFiles function = nullptr;
        static_assert(sizeof function == sizeof address);
        std::memcpy(&function, &address, sizeof function);
        return function;
    }

private:
    HMODULE module_;
};

std::u16string fromAnsi(const std::string& bytes) {
    if (bytes.empty()) return {};
    std::u16string text(bytes.size(), u'\0');
    const int units =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                            reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(units > 0 ? units : 0));
    return text;
}

std::string currentDirectory() {
    char buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return std::string(buffer, length < sizeof buffer ? length : 0);
}

struct Listing {
    bool isNull;
    std::vector<fakejni::EntryObject> entries;  // sorted by path, unless said otherwise
    std::string misuse;                         // what the fake JNI recorded, empty when none
    bool exceptionPending;
    bool calledGetBytes;  // String.getBytes(), whose charset is the JVM's default
};

// One call of the export with a fresh class and string reference, as the JVM makes it; the
// entries in the order of the array.
Listing listInArrayOrder(ListFiles listFiles, JNIEnv* env, const std::u16string& directory) {
    const jclass entryClass = fakejni::entryClass(env);
    const jstring directoryString = fakejni::newJavaString(env, directory);
    const jobjectArray result = listFiles(env, entryClass, directoryString);
    Listing listing{result == nullptr,
                    {},
                    {},
                    fakejni::pendingException(env).pending,
                    fakejni::callCount(env, fakejni::Function::CallObjectMethodV) > 0};
    if (result != nullptr) listing.entries = fakejni::readEntries(env, result);
    listing.misuse = fakejni::failureReport(env);
    return listing;
}

Listing listDirectory(ListFiles listFiles, JNIEnv* env, const std::u16string& directory) {
    Listing listing = listInArrayOrder(listFiles, env, directory);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const fakejni::EntryObject& a, const fakejni::EntryObject& b) {
                  return a.path < b.path;
              });
    return listing;
}

Listing listDirectory(ListFiles listFiles, const std::u16string& directory,
                      fakejni::Charset defaultCharset = fakejni::encodeWindows1252) {
    const fakejni::EnvPtr env = fakejni::makeEnv(defaultCharset);
    return listDirectory(listFiles, env.get(), directory);
}

// What a directory fixture holds, and what the listing must report for it.
struct FixtureEntry {
    std::string name;
    bool isDirectory;
    DWORD attributes;  // besides the directory bit
    size_t size;
};

// Empty files f0000, f0001, ... as many as asked for.
std::vector<FixtureEntry> numberedFiles(int count) {
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < count; ++i) {
        char name[16];
        wsprintfA(name, "f%04d", i);
        entries.push_back({name, false, 0, 0});
    }
    return entries;
}

void makeFixture(const std::string& directory, const std::vector<FixtureEntry>& entries) {
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr)) << directory;
    for (const FixtureEntry& entry : entries) {
        const std::string path = directory + "\\" + entry.name;
        if (entry.isDirectory) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
        } else {
            const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
            const std::string content(entry.size, 'x');
            DWORD written = 0;
            const BOOL wrote = WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
                                         &written, nullptr);
            CloseHandle(file);
            ASSERT_TRUE(wrote) << path;
        }
        if (entry.attributes != 0) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), entry.attributes)) << path;
        }
    }
}

jint flag(bool value) { return value ? 1 : 0; }

void expectEntries(const Listing& listing, const std::string& directory,
                   std::vector<FixtureEntry> expected) {
    ASSERT_FALSE(listing.isNull);
    ASSERT_EQ(listing.entries.size(), expected.size());
    std::sort(expected.begin(), expected.end(),
              [](const FixtureEntry& a, const FixtureEntry& b) { return a.name < b.name; });
    for (size_t i = 0; i < expected.size(); ++i) {
        const FixtureEntry& want = expected[i];
        const fakejni::EntryObject& got = listing.entries[i];
        SCOPED_TRACE(want.name);
        ASSERT_TRUE(got.present && got.pathPresent);
        EXPECT_EQ(got.path, fromAnsi(directory + "\\" + want.name));
        const std::vector<jint> flags(got.flags, got.flags + 5);
        const std::vector<jint> wantFlags{1, flag((want.attributes & FILE_ATTRIBUTE_READONLY) == 0),
                                          flag(want.isDirectory), flag(!want.isDirectory),
                                          flag((want.attributes & FILE_ATTRIBUTE_HIDDEN) != 0)};
        EXPECT_EQ(flags, wantFlags);
        if (!want.isDirectory) {
            EXPECT_EQ(got.size, static_cast<jlong>(want.size));
        }
    }
}

void expectCleanCall(const Listing& listing) {
    EXPECT_EQ(listing.misuse, "");
    EXPECT_FALSE(listing.exceptionPending);
    EXPECT_FALSE(listing.calledGetBytes) << "the JVM's default charset must play no part";
}

const std::vector<FixtureEntry> kMixedEntries{
    {"plain.txt", false, 0, 5},
    {"sub", true, 0, 0},
    {"hidden.txt", false, FILE_ATTRIBUTE_HIDDEN, 3},
    {"readonly.txt", false, FILE_ATTRIBUTE_READONLY, 7},
    {"both.txt", false, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1},
};

class ListingUnderWindows : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(listFiles_, nullptr) << "Velmora.dll or its export"; }

    Library library_;
    ListFiles listFiles_ = library_.listFiles();
    std::string work_ = currentDirectory();
};

TEST_F(ListingUnderWindows, DirectoryWithFilesSubdirectoriesHiddenAndReadOnlyEntries) {
    const std::string directory = work_ + "\\mixed";
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, kMixedEntries));
    const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
    expectCleanCall(listing);
    expectEntries(listing, directory, kMixedEntries);
}

// 2001-09-09 01:46:40 UTC: 10^12 ms after 1970, through the 64-bit division of the 32-bit build;
// the builder also keeps the three FILETIMEs whole, 100 ns apart from each other where they can
// be set.
TEST_F(ListingUnderWindows, LastWriteTimeInJavaMillisAndTheThreeFileTimesWhole) {
    const std::string directory = work_ + "\\timed";
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, {{"t.txt", false, 0, 1}}));
    const HANDLE file = CreateFileA((directory + "\\t.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const ULONGLONG intervals = (1'000'000'000'000ULL + 11'644'473'600'000ULL) * 10'000ULL + 1;
    const FILETIME write{static_cast<DWORD>(intervals), static_cast<DWORD>(intervals >> 32)};
    const FILETIME access{static_cast<DWORD>(intervals + 1),
                          static_cast<DWORD>((intervals + 1) >> 32)};
    const FILETIME creation{static_cast<DWORD>(intervals + 2),
                            static_cast<DWORD>((intervals + 2) >> 32)};
    const BOOL set = SetFileTime(file, &creation, &access, &write);
    CloseHandle(file);
    ASSERT_TRUE(set);
    const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
    expectCleanCall(listing);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].lastWriteMillis, 1'000'000'000'000LL);
    EXPECT_EQ(listing.entries[0].lastWriteTime, static_cast<jlong>(intervals));
    EXPECT_EQ(listing.entries[0].lastAccessTime, static_cast<jlong>(intervals + 1));
    // Wine on a Linux file system keeps no creation time to set: the listing's is the one the
    // system reports for the file.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(
        GetFileAttributesExA((directory + "\\t.txt").c_str(), GetFileExInfoStandard, &data));
    const ULONGLONG created = (static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32) |
                              data.ftCreationTime.dwLowDateTime;
    EXPECT_EQ(listing.entries[0].creationTime, static_cast<jlong>(created));
}

TEST_F(ListingUnderWindows, EmptyDirectoryGivesAnEmptyArray) {
    const std::string directory = work_ + "\\empty";
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, {}));
    const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
    expectCleanCall(listing);
    EXPECT_FALSE(listing.isNull);
    EXPECT_TRUE(listing.entries.empty());
}

TEST_F(ListingUnderWindows, MissingDirectoryGivesNullWithoutException) {
    const Listing listing = listDirectory(listFiles_, fromAnsi(work_ + "\\missing"));
    expectCleanCall(listing);
    EXPECT_TRUE(listing.isNull);
}

// C:\ has no "." or "..", and gets no second separator: C:\windows, not C:\\windows.
TEST_F(ListingUnderWindows, DriveRoot) {
    const Listing listing = listDirectory(listFiles_, u"C:\\");
    expectCleanCall(listing);
    ASSERT_FALSE(listing.isNull);
    bool sawWindows = false;
    for (const fakejni::EntryObject& entry : listing.entries) {
        ASSERT_TRUE(entry.pathPresent);
        ASSERT_GT(entry.path.size(), 3u);
        EXPECT_EQ(entry.path.substr(0, 3), u"C:\\");
        EXPECT_EQ(entry.path.find(u'\\', 3), std::u16string::npos);
        std::u16string name = entry.path.substr(3);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; });
        sawWindows = sawWindows || name == u"windows";
    }
    EXPECT_TRUE(sawWindows);
}

// "C:" names the current directory of drive C:, and each path is "C:" followed by the name.
TEST_F(ListingUnderWindows, TwoByteDriveNameListsTheDrivesCurrentDirectory) {
    const std::string directory = "C:\\velmora-" + std::to_string(GetCurrentProcessId());
    ASSERT_NO_FATAL_FAILURE(
        makeFixture(directory, {{"one.txt", false, 0, 1}, {"two", true, 0, 0}}));
    ASSERT_TRUE(SetCurrentDirectoryA(directory.c_str()));
    const Listing listing = listDirectory(listFiles_, u"C:");
    SetCurrentDirectoryA(work_.c_str());
    expectCleanCall(listing);
    ASSERT_FALSE(listing.isNull);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].path, u"C:one.txt");
    EXPECT_EQ(listing.entries[1].path, u"C:two");
    DeleteFileA((directory + "\\one.txt").c_str());
    RemoveDirectoryA((directory + "\\two").c_str());
    RemoveDirectoryA(directory.c_str());
}

// A directory string names the directory it names, however short: the separator comes after it
// unless it is empty, already ends with one ('\' or '/') or is a drive designator. ("rel" must
// not search the current directory for names beginning with "rel", such as "relx".) Every
// returned path opens its entry.
TEST_F(ListingUnderWindows, EveryDirectoryStringListsTheDirectoryItNames) {
    ASSERT_NO_FATAL_FAILURE(makeFixture(work_ + "\\rel", {{"inner.txt", false, 0, 1}}));
    ASSERT_NO_FATAL_FAILURE(makeFixture(work_ + "\\relx", {}));
    const std::u16string work = fromAnsi(work_);
    struct Case {
        std::u16string directory;
        std::vector<std::u16string> paths;  // all of them; empty: only check the prefix
        std::u16string prefix;
    };
    std::vector<Case> cases{
        {u"rel", {u"rel\\inner.txt"}, u"rel\\"},
        {u"rel\\", {u"rel\\inner.txt"}, u"rel\\"},
        {u"rel/", {u"rel/inner.txt"}, u"rel/"},
        {u".", {}, u".\\"},
        {work + u"\\rel\\", {work + u"\\rel\\inner.txt"}, work + u"\\rel\\"},
        {u"Z:\\", {}, u"Z:\\"},
    };
    // "Z:" is the current directory of drive Z:, where Wine's work folders lie.
    if (work.rfind(u"Z:\\", 0) == 0) cases.push_back({u"Z:", {}, u"Z:"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory.begin(), c.directory.end()));
        const Listing listing = listDirectory(listFiles_, c.directory);
        expectCleanCall(listing);
        ASSERT_FALSE(listing.isNull);
        std::vector<std::u16string> paths;
        for (const fakejni::EntryObject& entry : listing.entries) {
            ASSERT_TRUE(entry.pathPresent);
            paths.push_back(entry.path);
            EXPECT_EQ(entry.path.rfind(c.prefix, 0), 0u);
            const std::u16string name = entry.path.substr(c.prefix.size());
            EXPECT_EQ(name.find_first_of(u"\\/"), std::u16string::npos);
            EXPECT_NE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(entry.path.c_str())),
                      INVALID_FILE_ATTRIBUTES)
                << "the path opens nothing";
        }
        if (!c.paths.empty()) {
            EXPECT_EQ(paths, c.paths);
        } else {
            EXPECT_FALSE(paths.empty());
        }
    }
}

// Names in the ANSI code page come back unchanged: their bytes in the find records are decoded
// with the code page getBytes() encoded them in, not the OEM one (where 0xE9 would read as Θ).
TEST_F(ListingUnderWindows, AnsiNonAsciiNamesComeBackUnchanged) {
    ASSERT_EQ(GetACP(), 1252u) << "this case is written for the ANSI code page 1252";
    const std::string directory = work_ + "\\caf\xE9";
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, {{"na\xEFve.txt", false, 0, 2}}));
    const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
    expectCleanCall(listing);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].path, fromAnsi(work_) + u"\\caf\u00E9\\na\u00EFve.txt");
}

// One more than the first block of find records holds, so the block grows once while the
// search is open.
TEST_F(ListingUnderWindows, MoreEntriesThanOneBlockOfRecords) {
    const std::string directory = work_ + "\\many";
    const std::vector<FixtureEntry> entries = numberedFiles(1025);
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, entries));
    const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
    expectCleanCall(listing);
    expectEntries(listing, directory, entries);
}

// A search that fails part-way, as on a network share that drops: the DLL's import of
// FindNextFileW is pointed at a function of this host that passes the first calls on to the real
// one and then fails with the given error; its import of FindClose at one that counts the closes.
// The slots patched are the DLL's own import table, in this process only.
struct SearchFault {
    int callsBeforeFailure;
    DWORD error;
    int failures;
    int closes;
};
SearchFault searchFault;

BOOL WINAPI failingFindNextFileW(HANDLE search, LPWIN32_FIND_DATAW record) {
    if (searchFault.callsBeforeFailure-- > 0) return FindNextFileW(search, record);
    ++searchFault.failures;
    SetLastError(searchFault.error);
    return FALSE;
}

BOOL WINAPI countingFindClose(HANDLE search) {
    ++searchFault.closes;
    return FindClose(search);
}

// The slot of the module's import table that holds the function imported by name from dll; null
// when there is none.
FARPROC* importSlot(HMODULE module, const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        if (entry->OriginalFirstThunk == 0) return nullptr;  // names lost once bound
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                return reinterpret_cast<FARPROC*>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

bool writeSlot(FARPROC* slot, FARPROC value) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    *slot = value;
    DWORD ignored = 0;
    return VirtualProtect(slot, sizeof *slot, protection, &ignored) != 0;
}

template <typename Function>
FARPROC asFarProc(Function function) {
    FARPROC address = nullptr;
    static_assert(sizeof address == sizeof function);
    std::memcpy(&address, &function, sizeof address);
    return address;
}

// Only ERROR_NO_MORE_FILES ends a listing: any other failure of FindNextFileW, however far the
// search got, gives null with the search closed, never the entries read before it. ("." and ".."
// come first: call 1 reads "..", call 3 the second name.)
TEST_F(ListingUnderWindows, ASearchThatFailsPartWayGivesNull) {
    const std::string directory = work_ + "\\faulty";
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, numberedFiles(1100)));
    const HMODULE module = GetModuleHandleA("Velmora.dll");
    ASSERT_NE(module, nullptr);
    FARPROC* findNext = importSlot(module, "KERNEL32.dll", "FindNextFileW");
    FARPROC* findClose = importSlot(module, "KERNEL32.dll", "FindClose");
    ASSERT_NE(findNext, nullptr);
    ASSERT_NE(findClose, nullptr);
    const FARPROC realFindNext = *findNext;
    const FARPROC realFindClose = *findClose;
    ASSERT_TRUE(writeSlot(findNext, asFarProc(&failingFindNextFileW)));
    ASSERT_TRUE(writeSlot(findClose, asFarProc(&countingFindClose)));

    struct Case {
        const char* what;
        int callsBeforeFailure;
        DWORD error;
        long entries;  // -1 for null
    };
    const std::vector<Case> cases{
        {"read fault before any entry", 1, ERROR_READ_FAULT, -1},
        {"network error after a few entries", 4, ERROR_UNEXP_NET_ERR, -1},
        {"share gone past the first block of records", 1060, ERROR_NETNAME_DELETED, -1},
        {"access denied at the last read", 1101, ERROR_ACCESS_DENIED, -1},
        {"the end after two entries", 3, ERROR_NO_MORE_FILES, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        searchFault = SearchFault{c.callsBeforeFailure, c.error, 0, 0};
        const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
        expectCleanCall(listing);
        EXPECT_EQ(searchFault.failures, 1) << "the fault was not injected";
        EXPECT_EQ(searchFault.closes, 1) << "the search was not closed";
        if (c.entries < 0) {
            EXPECT_TRUE(listing.isNull);
        } else {
            ASSERT_FALSE(listing.isNull);
            EXPECT_EQ(static_cast<long>(listing.entries.size()), c.entries);
        }
    }
    EXPECT_TRUE(writeSlot(findNext, realFindNext));
    EXPECT_TRUE(writeSlot(findClose, realFindClose));
}

// A search that reports "." and ".." where the find functions of some file systems put them: the
// DLL's imports of FindFirstFileW and FindNextFileW are pointed at functions that skip the real
// ones and report "." once dotAfter other entries have been reported and ".." once dotDotAfter
// have (at the end when there are fewer). Wine itself reports ".." before "." in Z:\proc.
struct MovedDots {
    int dotAfter;
    int dotDotAfter;
    int reported;  // other entries reported
    bool dotDone;
    bool dotDotDone;
    int injected;
};
MovedDots movedDots;

bool isDotName(const WCHAR* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The moved "." or ".." due now, written to the record; false when neither is.
bool reportMovedDot(bool atEnd, LPWIN32_FIND_DATAW record) {
    const WCHAR* name = nullptr;
    if (!movedDots.dotDone && (atEnd || movedDots.reported >= movedDots.dotAfter)) {
        movedDots.dotDone = true;
        name = L".";
    } else if (!movedDots.dotDotDone && (atEnd || movedDots.reported >= movedDots.dotDotAfter)) {
        movedDots.dotDotDone = true;
        name = L"..";
    } else {
        return false;
    }
    *record = WIN32_FIND_DATAW{};
    record->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    lstrcpyW(record->cFileName, name);
    ++movedDots.injected;
    return true;
}

BOOL WINAPI dotsMovingFindNextFileW(HANDLE search, LPWIN32_FIND_DATAW record) {
    if (reportMovedDot(false, record)) return TRUE;
    for (;;) {
        if (!FindNextFileW(search, record)) {
            if (GetLastError() != ERROR_NO_MORE_FILES || !reportMovedDot(true, record)) {
                return FALSE;
            }
            return TRUE;
        }
        if (isDotName(record->cFileName)) continue;
        ++movedDots.reported;
        return TRUE;
    }
}

HANDLE WINAPI dotsMovingFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW record) {
    const HANDLE search = FindFirstFileW(pattern, record);
    if (search == INVALID_HANDLE_VALUE || !isDotName(record->cFileName)) {
        if (search != INVALID_HANDLE_VALUE) ++movedDots.reported;
        return search;
    }
    if (!dotsMovingFindNextFileW(search, record)) {
        FindClose(search);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

// "." and ".." are never entries, wherever the search reports them: no path ends in "\." or
// "\..", and every entry of the directory comes back once.
TEST_F(ListingUnderWindows, DotsAreDroppedWhereverTheSearchPutsThem) {
    const std::string directory = work_ + "\\dots";
    const std::vector<FixtureEntry> entries = numberedFiles(6);
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, entries));
    const HMODULE module = GetModuleHandleA("Velmora.dll");
    ASSERT_NE(module, nullptr);
    FARPROC* findFirst = importSlot(module, "KERNEL32.dll", "FindFirstFileW");
    FARPROC* findNext = importSlot(module, "KERNEL32.dll", "FindNextFileW");
    ASSERT_NE(findFirst, nullptr);
    ASSERT_NE(findNext, nullptr);
    const FARPROC realFindFirst = *findFirst;
    const FARPROC realFindNext = *findNext;
    ASSERT_TRUE(writeSlot(findFirst, asFarProc(&dotsMovingFindFirstFileW)));
    ASSERT_TRUE(writeSlot(findNext, asFarProc(&dotsMovingFindNextFileW)));

    struct Case {
        const char* what;
        int dotAfter;
        int dotDotAfter;
    };
    const std::vector<Case> cases{{"dot in the middle, dot-dot last", 3, 100},
                                  {"dot-dot first, then dot", 1, 0},
                                  {"dot-dot in the middle, dot last", 100, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movedDots = MovedDots{c.dotAfter, c.dotDotAfter, 0, false, false, 0};
        const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
        expectCleanCall(listing);
        EXPECT_EQ(movedDots.injected, 2) << "the dots were not moved";
        for (const fakejni::EntryObject& entry : listing.entries) {
            ASSERT_TRUE(entry.present && entry.pathPresent);
            const std::u16string& path = entry.path;
            EXPECT_FALSE(path.size() >= 2 && path.compare(path.size() - 2, 2, u"\\.") == 0);
            EXPECT_FALSE(path.size() >= 3 && path.compare(path.size() - 3, 3, u"\\..") == 0);
        }
        expectEntries(listing, directory, entries);
    }
    EXPECT_TRUE(writeSlot(findFirst, realFindFirst));
    EXPECT_TRUE(writeSlot(findNext, realFindNext));
}

struct ThreadRun {
    ListFiles listFiles;
    std::u16string directory;
    size_t expectedCount;
    int goodListings;
};

DWORD WINAPI listRepeatedly(LPVOID parameter) {
    auto* run = static_cast<ThreadRun*>(parameter);
    const fakejni::EnvPtr env = fakejni::makeEnv(fakejni::encodeWindows1252);
    for (int i = 0; i < 10; ++i) {
        const Listing listing = listDirectory(run->listFiles, env.get(), run->directory);
        const bool good = !listing.isNull && listing.misuse.empty() && !listing.exceptionPending &&
                          !listing.calledGetBytes && listing.entries.size() == run->expectedCount;
        if (good) ++run->goodListings;
    }
    return 0;
}

// The library keeps no state between calls, so listings on several threads at once do not meet.
TEST_F(ListingUnderWindows, SeveralThreadsListingAtOnce) {
    const std::string directory = work_ + "\\shared";
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, kMixedEntries));
    constexpr int kThreads = 6;
    std::vector<ThreadRun> runs(
        kThreads, ThreadRun{listFiles_, fromAnsi(directory), kMixedEntries.size(), 0});
    std::vector<HANDLE> threads;
    for (ThreadRun& run : runs) {
        const HANDLE thread = CreateThread(nullptr, 0, listRepeatedly, &run, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        threads.push_back(thread);
    }
    EXPECT_EQ(WaitForMultipleObjects(kThreads, threads.data(), TRUE, 120'000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) CloseHandle(thread);
    for (const ThreadRun& run : runs) EXPECT_EQ(run.goodListings, 10);
}

// ---- The directory string and the names against the ANSI code page, under both default charsets
// a JVM on Windows has. Names are made with the wide functions, so any character can be used.

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

std::u16string currentDirectoryW() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::u16string(buffer, buffer + (length < MAX_PATH ? length : 0));
}

void makeDirectoryW(const std::u16string& path) {
    ASSERT_TRUE(CreateDirectoryW(wide(path).c_str(), nullptr)) << GetLastError();
}

void makeFileW(const std::u16string& path, size_t size) {
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    const std::string content(size, 'x');
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(wrote);
}

// The size of the file a path opens, or -1 when it opens nothing.
long long sizeOfFileAt(const std::u16string& path) {
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size{};
    const BOOL got = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return got ? size.QuadPart : -1;
}

// What a path opens and reads back, or "(opens nothing)".
std::string contentAt(const std::u16string& path) {
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(opens nothing)";
    char buffer[64];
    DWORD read = 0;
    const BOOL got = ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return got ? std::string(buffer, read) : "(cannot be read)";
}

bool ansiIsUtf8() { return GetACP() == CP_UTF8; }

struct JvmCharset {
    const char* what;
    fakejni::Charset charset;
};

void PrintTo(const JvmCharset& c, std::ostream* out) { *out << c.what; }

std::string charsetName(const testing::TestParamInfo<JvmCharset>& info) { return info.param.what; }

#ifdef VELMORA_UTF8_ANSI_CODE_PAGE
constexpr UINT kAnsiCodePage = CP_UTF8;
#else
constexpr UINT kAnsiCodePage = 1252;
#endif

// Each case and charset works in a folder of its own, which is the current directory meanwhile.
class EncodingUnderWindows : public testing::TestWithParam<JvmCharset> {
protected:
    void SetUp() override {
        ASSERT_NE(listFiles_, nullptr) << "Velmora.dll or its export";
        ASSERT_EQ(GetACP(), kAnsiCodePage) << "the ANSI code page this host is built for";
        std::string folder = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(folder.begin(), folder.end(), '/', '-');
        work_ = outer_ + u"\\" + std::u16string(folder.begin(), folder.end());
        ASSERT_NO_FATAL_FAILURE(makeDirectoryW(work_));
        ASSERT_TRUE(SetCurrentDirectoryW(wide(work_).c_str()));
    }
    void TearDown() override { SetCurrentDirectoryW(wide(outer_).c_str()); }

    Listing list(const std::u16string& directory) {
        return listDirectory(listFiles_, directory, GetParam().charset);
    }

    Library library_;
    ListFiles listFiles_ = library_.listFiles();
    std::u16string outer_ = currentDirectoryW();
    std::u16string work_;
};

// The directory named, never another: the string's characters are encoded by the library in the
// ANSI code page, whatever the JVM's default charset would make of them.
TEST_P(EncodingUnderWindows, NonAsciiDirectoryIsListed) {
    const std::u16string cafe = work_ + u"\\caf\u00E9";
    ASSERT_NO_FATAL_FAILURE(makeDirectoryW(cafe));
    ASSERT_NO_FATAL_FAILURE(makeFileW(cafe + u"\\na\u00EFve.txt", 2));
    const Listing listing = list(cafe);
    expectCleanCall(listing);
    ASSERT_FALSE(listing.isNull);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].path, cafe + u"\\na\u00EFve.txt");
}

enum class Outcome { Null, Empty };

struct Unencodable {
    const char* what;
    std::u16string directory;  // relative to the work folder unless it starts with '\'
    Outcome underUtf8;         // where every character has an exact form
};

// A string with a character that has no exact form in the ANSI code page names no directory the
// narrow functions can reach: null, not the '?' wildcard and not a best-fit look-alike (U+FF3C
// FULLWIDTH REVERSE SOLIDUS as '\' climbs out of "a", U+0101 as 'a' lists the directory "a").
// Under UTF-8 only an unpaired surrogate lacks a form; the other strings then name what they
// say: the empty directories made for two of them, nothing for the rest.
TEST_P(EncodingUnderWindows, StringsWithoutAnExactFormGiveNull) {
    ASSERT_NO_FATAL_FAILURE(makeDirectoryW(work_ + u"\\a"));
    ASSERT_NO_FATAL_FAILURE(makeDirectoryW(work_ + u"\\b"));
    ASSERT_NO_FATAL_FAILURE(makeFileW(work_ + u"\\b\\inside.txt", 1));
    // Empty directories of those names: where the string has an exact form it lists one.
    ASSERT_NO_FATAL_FAILURE(makeDirectoryW(work_ + u"\\\u65E5"));
    ASSERT_NO_FATAL_FAILURE(makeDirectoryW(work_ + u"\\\u0101"));
    const std::u16string loneHigh(1, u'\xD800');
    const std::vector<Unencodable> cases{
        {"one character outside the code page", u"\u65E5", Outcome::Empty},
        {"best fit to a letter", u"\u0101", Outcome::Empty},
        {"fullwidth reverse solidus", u"\\a\uFF3C..\uFF3Cb", Outcome::Null},
        {"emoji", u"\U0001F389", Outcome::Null},
        {"unpaired surrogate", u"b" + loneHigh, Outcome::Null},
    };
    for (const Unencodable& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string directory =
            c.directory[0] == u'\\' ? work_ + c.directory : c.directory;
        const Listing listing = list(directory);
        expectCleanCall(listing);
        if (ansiIsUtf8() && c.underUtf8 == Outcome::Empty) {
            EXPECT_FALSE(listing.isNull);
            EXPECT_TRUE(listing.entries.empty());
        } else {
            EXPECT_TRUE(listing.isNull);
        }
    }
}

// Names outside the ANSI code page come back as paths the wide functions open: the entry's short
// alias stands in for a name with no exact form in the code page. Under UTF-8 every name is exact.
TEST_P(EncodingUnderWindows, NamesOutsideTheCodePageGivePathsThatOpen) {
    const std::u16string directory = work_ + u"\\names";
    ASSERT_NO_FATAL_FAILURE(makeDirectoryW(directory));
    // A size of its own for each file shows which one a path opened.
    const std::vector<std::pair<std::u16string, size_t>> files{
        {u"\u65E5\u672C.txt", 1}, {u"party \U0001F389.png", 2}, {u"plain.txt", 3}};
    for (const auto& file : files) {
        ASSERT_NO_FATAL_FAILURE(makeFileW(directory + u"\\" + file.first, file.second));
    }
    const Listing listing = list(directory);
    expectCleanCall(listing);
    ASSERT_FALSE(listing.isNull);
    ASSERT_EQ(listing.entries.size(), files.size());
    std::vector<long long> opened;
    for (const fakejni::EntryObject& entry : listing.entries) {
        SCOPED_TRACE(std::string(entry.path.begin(), entry.path.end()));
        ASSERT_TRUE(entry.present && entry.pathPresent);
        EXPECT_EQ(entry.path.find(u'?'), std::u16string::npos);
        const long long size = sizeOfFileAt(entry.path);
        EXPECT_EQ(size, entry.size);
        opened.push_back(size);
    }
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<long long>{1, 2, 3}));
    // Names the code page holds come back exact: under UTF-8 every one.
    for (const auto& file : files) {
        const bool exact = ansiIsUtf8() || file.first == u"plain.txt";
        const std::u16string path = directory + u"\\" + file.first;
        EXPECT_EQ(std::count_if(listing.entries.begin(), listing.entries.end(),
                                [&path](const fakejni::EntryObject& e) { return e.path == path; }),
                  exact ? 1 : 0);
    }
}

// Names the narrow functions would turn into look-alikes (one of them the name of another entry
// here: \u0101.txt beside a.txt), names with no look-alike, and names of the code page, each file
// holding its own text. Every path that comes back opens the entry it was found as: each file is
// read back exactly once and no path repeats. A name of the code page comes back exact (under
// UTF-8 every name); any other comes back as its short alias, which Wine keeps for every name.
TEST_P(EncodingUnderWindows, EveryPathOpensTheEntryItWasFoundAs) {
    const std::u16string directory = work_ + u"\\look-alikes";
    ASSERT_NO_FATAL_FAILURE(makeDirectoryW(directory));
    struct Name {
        std::u16string name;
        bool inCodePage1252;
    };
    const std::vector<Name> names{
        {u"a.txt", true},
        {u"\u0101.txt", false},
        {u"P\u0159\u00EDloha.txt", false},
        {u"\u0141\u00F3d\u017A.txt", false},
        {u"\u0142za.txt", false},
        {u"F\u0151tan\u00FAs\u00EDtv\u00E1ny.pem", false},
        {u"\u03A9mega.txt", false},
        {u"\uFF46\uFF55\uFF4C\uFF4C.txt", false},
        {u"\u65E5\u672C.txt", false},
        {u"party \U0001F389.png", false},
        {u"caf\u00E9.txt", true},
    };
    std::vector<std::string> contents;
    for (size_t i = 0; i < names.size(); ++i) {
        contents.push_back("file " + std::to_string(i));
        const HANDLE file =
            CreateFileW(wide(directory + u"\\" + names[i].name).c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << i << ": " << GetLastError();
        DWORD written = 0;
        const BOOL wrote = WriteFile(file, contents[i].data(),
                                     static_cast<DWORD>(contents[i].size()), &written, nullptr);
        CloseHandle(file);
        ASSERT_TRUE(wrote);
    }

    const Listing listing = list(directory);
    expectCleanCall(listing);
    ASSERT_FALSE(listing.isNull);
    ASSERT_EQ(listing.entries.size(), names.size());
    std::vector<int> timesReached(names.size(), 0);
    std::vector<std::u16string> paths;
    for (const fakejni::EntryObject& entry : listing.entries) {
        ASSERT_TRUE(entry.present && entry.pathPresent);
        SCOPED_TRACE(std::string(entry.path.begin(), entry.path.end()));
        paths.push_back(entry.path);
        const std::string content = contentAt(entry.path);
        const auto found = std::find(contents.begin(), contents.end(), content);
        if (found == contents.end()) {
            ADD_FAILURE() << "the path reads back " << content;
            continue;
        }
        const auto index = static_cast<size_t>(found - contents.begin());
        ++timesReached[index];
        EXPECT_EQ(entry.size, static_cast<jlong>(content.size()));
        if (ansiIsUtf8() || names[index].inCodePage1252) {
            EXPECT_EQ(entry.path, directory + u"\\" + names[index].name);
        }
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_TRUE(std::adjacent_find(paths.begin(), paths.end()) == paths.end()) << "a path repeats";
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(contents[i]);
        EXPECT_EQ(timesReached[i], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Jvm, EncodingUnderWindows,
                         testing::Values(JvmCharset{"Jdk17Windows1252", fakejni::encodeWindows1252},
                                         JvmCharset{"Jdk18Utf8", fakejni::encodeUtf8}),
                         charsetName);

// ---- Directories made from Linux (make-listing-fixtures), under the folder named by
// VELMORA_LISTING_FIXTURES: names that Win32 cannot make, and many files made quickly.

std::u16string fixtureDirectory(const char16_t* name) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VELMORA_LISTING_FIXTURES", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::u16string(buffer, buffer + length) + u"\\" + name;
}

// The names the find functions report, in their order, without "." and "..".
std::vector<std::u16string> namesInFindOrder(const std::u16string& directory) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW record;
    const HANDLE search = FindFirstFileW(wide(directory + u"\\*.*").c_str(), &record);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::u16string name(record.cFileName, record.cFileName + wcslen(record.cFileName));
        if (name != u"." && name != u"..") names.push_back(name);
    } while (FindNextFileW(search, &record));
    FindClose(search);
    return names;
}

// One more entry than 1 and than 64 blocks of records (past the block addresses the buffer keeps
// itself): every entry comes back, in the order the find functions report them.
TEST_F(ListingUnderWindows, LargeDirectoriesListWholeInTheOrderFound) {
    struct Case {
        const char16_t* name;
        size_t entries;
    };
    for (const Case c : {Case{u"many-1025", 1025}, Case{u"many-65537", 65'537}}) {
        const std::u16string directory = fixtureDirectory(c.name);
        SCOPED_TRACE(std::string(directory.begin(), directory.end()));
        ASSERT_FALSE(directory.empty()) << "VELMORA_LISTING_FIXTURES names no folder";
        const std::vector<std::u16string> names = namesInFindOrder(directory);
        ASSERT_EQ(names.size(), c.entries);
        const fakejni::EnvPtr env = fakejni::makeEnv(fakejni::encodeWindows1252);
        const Listing listing = listInArrayOrder(listFiles_, env.get(), directory);
        expectCleanCall(listing);
        ASSERT_FALSE(listing.isNull);
        ASSERT_EQ(listing.entries.size(), c.entries);
        size_t misplaced = 0;
        size_t first = c.entries;
        for (size_t j = 0; j < c.entries; ++j) {
            if (listing.entries[j].path == directory + u"\\" + names[j]) continue;
            ++misplaced;
            first = first < j ? first : j;
        }
        EXPECT_EQ(misplaced, 0u) << "the first at " << first;
    }
}

// Names Win32 reads as other names beside the names they would be read as (trail and "trail.",
// sp and "sp "), and names of devices (nul, nul.txt, com1.log), each file holding its own name.
// Every path that comes back opens a file on disk, never a device, and each file is reached once
// at most: trail and sp by their exact names, the others by a short alias that opens them, or not
// at all (a null element) where they have none that is itself an ordinary name.
TEST_F(ListingUnderWindows, NoPathOpensAnotherFileOrADevice) {
    const std::u16string directory = fixtureDirectory(u"names");
    ASSERT_FALSE(directory.empty()) << "VELMORA_LISTING_FIXTURES names no folder";
    const std::vector<std::string> names{"trail", "trail.",  "sp",      "sp ",
                                         "nul",   "nul.txt", "com1.log"};
    const Listing listing = listDirectory(listFiles_, directory);
    expectCleanCall(listing);
    ASSERT_FALSE(listing.isNull);
    ASSERT_EQ(listing.entries.size(), names.size());
    std::vector<int> timesReached(names.size(), 0);
    for (const fakejni::EntryObject& entry : listing.entries) {
        if (!entry.present) continue;  // a null element: no path names the entry
        ASSERT_TRUE(entry.pathPresent);
        SCOPED_TRACE(std::string(entry.path.begin(), entry.path.end()));
        const HANDLE file = CreateFileW(wide(entry.path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << "opens nothing: " << GetLastError();
        // A device is not read: a serial port would wait for input.
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            ADD_FAILURE() << "opens a device";
            continue;
        }
        char buffer[64];
        DWORD read = 0;
        const BOOL got = ReadFile(file, buffer, sizeof buffer, &read, nullptr);
        CloseHandle(file);
        ASSERT_TRUE(got);
        const auto found = std::find(names.begin(), names.end(), std::string(buffer, read));
        ASSERT_NE(found, names.end()) << "reads back " << std::string(buffer, read);
        ++timesReached[static_cast<size_t>(found - names.begin())];
    }
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_LE(timesReached[i], 1) << "reached twice";
    }
    // The ordinary names come back exact.
    for (const char16_t* name : {u"trail", u"sp"}) {
        const std::u16string path = directory + u"\\" + name;
        EXPECT_TRUE(std::any_of(listing.entries.begin(), listing.entries.end(),
                                [&](const fakejni::EntryObject& e) { return e.path == path; }))
            << std::string(path.begin(), path.end());
    }
}

// The identity of the file or directory a path opens (volume and file index), or nothing when it
// opens none or a device: a console or a port is not read.
struct OpenedFile {
    bool onDisk;
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    std::string content;  // a file's first bytes
};

OpenedFile openedAt(const std::u16string& path) {
    OpenedFile opened{false, 0, 0, 0, {}};
    const HANDLE file =
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return opened;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)) {
        opened = OpenedFile{
            true, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, {}};
        char buffer[64];
        DWORD read = 0;
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            opened.content.assign(buffer, read);
        }
    }
    CloseHandle(file);
    return opened;
}

bool sameFile(const OpenedFile& a, const OpenedFile& b) {
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

// Names made from Linux that a Win32 path reads as another entry ("..\secret" as the folder's
// sibling "secret", "a\b" as "b" inside the directory "a"), as nothing ("q?.txt") or as the
// console ("CONIN$"), and two names Wine gives one short alias ("Ā.txt", "ā.txt"), each file
// holding its own name (UTF-8). Every element is null or a path that opens the entry it was found
// as: its own content, never the sibling, "b" inside "a" or a device, and no file twice.
TEST_F(ListingUnderWindows, NoPathLeavesItsDirectoryOrNamesAnotherEntry) {
    const std::u16string parent = fixtureDirectory(u"paths");
    ASSERT_FALSE(parent.empty()) << "VELMORA_LISTING_FIXTURES names no folder";
    const std::u16string directory = parent + u"\\listed";
    const std::vector<std::string> names{"..\\secret", "a\\b",         "q?.txt",
                                         "CONIN$",     "\xC4\x80.txt", "\xC4\x81.txt"};
    const OpenedFile secret = openedAt(parent + u"\\secret");
    const OpenedFile inside = openedAt(directory + u"\\a\\b");
    ASSERT_TRUE(secret.onDisk && inside.onDisk) << "the fixture's decoys";
    ASSERT_EQ(secret.content, "the parent's secret");
    ASSERT_EQ(inside.content, "b inside a");

    const Listing listing = listDirectory(listFiles_, directory);
    expectCleanCall(listing);
    ASSERT_FALSE(listing.isNull);
    ASSERT_EQ(listing.entries.size(), names.size() + 1);
    std::vector<OpenedFile> reached;
    bool sawDirectory = false;
    for (const fakejni::EntryObject& entry : listing.entries) {
        if (!entry.present) continue;  // a null element: no path names the entry
        ASSERT_TRUE(entry.pathPresent);
        SCOPED_TRACE(std::string(entry.path.begin(), entry.path.end()));
        ASSERT_EQ(entry.path.rfind(directory + u"\\", 0), 0u);
        const std::u16string name = entry.path.substr(directory.size() + 1);
        EXPECT_EQ(name.find_first_of(u"\\/:?*\"<>|"), std::u16string::npos);
        EXPECT_TRUE(name != u"." && name != u"..");
        const OpenedFile opened = openedAt(entry.path);
        ASSERT_TRUE(opened.onDisk) << "opens nothing or a device: " << GetLastError();
        EXPECT_FALSE(sameFile(opened, secret)) << "opens the sibling of the folder";
        EXPECT_FALSE(sameFile(opened, inside)) << "opens b inside a";
        for (const OpenedFile& earlier : reached) {
            EXPECT_FALSE(sameFile(opened, earlier)) << "reached twice";
        }
        reached.push_back(opened);
        if (entry.flags[2] == 1) {
            EXPECT_EQ(name, u"a");
            sawDirectory = true;
        } else {
            EXPECT_NE(std::find(names.begin(), names.end(), opened.content), names.end())
                << "reads back " << opened.content;
        }
    }
    EXPECT_TRUE(sawDirectory) << "the ordinary directory a comes back exact";
}

}  // namespace
