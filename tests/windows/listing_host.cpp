// The test host of Velmora.dll on Windows: loads the library as the JVM does (LoadLibrary, then
// the export under the name the JVM looks up), calls it through the fake JNI environment, whose
// String.getBytes() encodes in windows-1252 like a JVM on this Wine, and fails on any JNI misuse.
// Each test builds the directories it lists under the current directory (its own work folder).
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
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
    std::vector<fakejni::EntryObject> entries;  // sorted by path
    std::string misuse;                         // what the fake JNI recorded, empty when none
    bool exceptionPending;
};

// One call of the export with a fresh class and string reference, as the JVM makes it.
Listing listDirectory(ListFiles listFiles, JNIEnv* env, const std::u16string& directory) {
    const jclass entryClass = fakejni::entryClass(env);
    const jstring directoryString = fakejni::newJavaString(env, directory);
    const jobjectArray result = listFiles(env, entryClass, directoryString);
    Listing listing{result == nullptr, {}, {}, fakejni::pendingException(env).pending};
    if (result != nullptr) listing.entries = fakejni::readEntries(env, result);
    listing.misuse = fakejni::failureReport(env);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const fakejni::EntryObject& a, const fakejni::EntryObject& b) {
                  return a.path < b.path;
              });
    return listing;
}

Listing listDirectory(ListFiles listFiles, const std::u16string& directory) {
    const fakejni::EnvPtr env = fakejni::makeEnv(fakejni::encodeWindows1252);
    return listDirectory(listFiles, env.get(), directory);
}

// What a directory fixture holds, and what the listing must report for it.
struct FixtureEntry {
    std::string name;
    bool isDirectory;
    DWORD attributes;  // besides the directory bit
    size_t size;
};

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

// 2001-09-09 01:46:40 UTC: 10^12 ms after 1970, through the 64-bit division of the 32-bit build.
TEST_F(ListingUnderWindows, LastWriteTimeInJavaMillis) {
    const std::string directory = work_ + "\\timed";
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, {{"t.txt", false, 0, 1}}));
    const HANDLE file = CreateFileA((directory + "\\t.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const ULONGLONG intervals = (1'000'000'000'000ULL + 11'644'473'600'000ULL) * 10'000ULL;
    const FILETIME time{static_cast<DWORD>(intervals), static_cast<DWORD>(intervals >> 32)};
    const BOOL set = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    ASSERT_TRUE(set);
    const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
    expectCleanCall(listing);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].lastWriteMillis, 1'000'000'000'000LL);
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

// Names in the ANSI code page come back unchanged: the bytes FindFirstFileA returns are decoded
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
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 1025; ++i) {
        char name[16];
        wsprintfA(name, "f%04d", i);
        entries.push_back({name, false, 0, 0});
    }
    ASSERT_NO_FATAL_FAILURE(makeFixture(directory, entries));
    const Listing listing = listDirectory(listFiles_, fromAnsi(directory));
    expectCleanCall(listing);
    expectEntries(listing, directory, entries);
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
                          listing.entries.size() == run->expectedCount;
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

}  // namespace
