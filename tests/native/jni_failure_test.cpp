// The listing through a fake JNI environment. Whichever JNI call fails, the listing returns null
// with the VM's exception still pending, makes no further JNI call while it is pending, uses no
// dead reference, and has closed the find handle and freed the heap block. Also the success path
// with the exact constructor arguments, local references that do not grow with the listing, and
// a search that fails part-way, which gives null and never the entries read before it. Each runs
// with the library's own class Velmora, whose builder makes the elements in one call, and with a
// class built from the contract alone, whose elements the listing makes one by one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "fake_jni.h"
#include "win32_test_hooks.h"

extern "C" jobjectArray JNICALL Java_Velmora_listFiles_1native(JNIEnv* env, jclass entryClass,
                                                               jstring directory);

namespace {

namespace fs = std::filesystem;
using fakejni::EntryClass;
using fakejni::Function;

constexpr EntryClass kEntryClasses[] = {EntryClass::WithBuilder, EntryClass::ContractOnly};

const char* entryClassName(EntryClass entryClass) {
    return entryClass == EntryClass::WithBuilder ? "class with the builder"
                                                 : "class from the contract";
}

// JNI guarantees a native method 16 local references without asking for more.
constexpr long kGuaranteedLocalRefs = 16;
// What may stay live when the listing returns, whatever the directory's size: the result array
// or the OutOfMemoryError class.
constexpr long kLeftLiveAtMost = 2;
constexpr int kLargeDirectoryEntries = 3000;

std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

long openFileDescriptors() {
    long count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

fs::path makeTempDirectory() {
    std::string name = (fs::temp_directory_path() / "velmora-jni-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) return {};
    return name;
}

struct FixtureFile {
    std::string name;
    bool directory;
    bool readOnly;
    size_t size;
    long long seconds;  // last-write time since 1970
    long nanoseconds;
};

void makeEntry(const fs::path& parent, const FixtureFile& file) {
    const fs::path path = parent / file.name;
    if (file.directory) {
        fs::create_directory(path);
    } else {
        std::ofstream(path) << std::string(file.size, 'x');
    }
    const timespec times[2] = {{static_cast<time_t>(file.seconds), file.nanoseconds},
                               {static_cast<time_t>(file.seconds), file.nanoseconds}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    if (file.readOnly) {
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
}

// The small directory of the success path; its non-ASCII name is UTF-8, the host's charset.
const std::vector<FixtureFile>& smallDirectory() {
    static const std::vector<FixtureFile> files = {
        {"plain.txt", false, false, 5, 1'600'000'000, 123'456'789},
        {"sub", true, false, 0, 1'500'000'000, 0},
        {".hidden", false, false, 1, 1'400'000'000, 999'999},
        {"readonly.txt", false, true, 2, 1'300'000'000, 1'000'000},
        {"caf\xC3\xA9.txt", false, false, 3, 1'200'000'000, 500'000'000},
    };
    return files;
}

class ListingThroughFakeJni : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = makeTempDirectory();
        small_ = root_ / "small";
        large_ = root_ / "large";
        fs::create_directory(small_);
        for (const FixtureFile& file : smallDirectory()) makeEntry(small_, file);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // Made on first use: most tests run in a process of their own and do not need it.
    static const fs::path& largeDirectory() {
        if (!fs::exists(large_)) {
            fs::create_directory(large_);
            for (int i = 0; i < kLargeDirectoryEntries; ++i) {
                std::ofstream(large_ / ("entry-" + std::to_string(i)));
            }
        }
        return large_;
    }

    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        startEnv(EntryClass::WithBuilder);
    }
    // A fresh environment, and the heap blocks and descriptors every call must leave as it found.
    void startEnv(EntryClass entryClass, fakejni::Charset charset = fakejni::encodeUtf8) {
        env_ = fakejni::makeEnv(charset, entryClass);
        builder_ = entryClass == EntryClass::WithBuilder;
        heapBlocks_ = win32HeapBlocksInUse();
        descriptors_ = openFileDescriptors();
    }
    void TearDown() override {
        win32FailHeapRequest(0);
        win32FailFindRequest(0, ERROR_SUCCESS);
        win32MoveDots(-1, -1);
    }

    // Calls the export the way the VM does, with the class and the string as local references.
    jobjectArray list(const std::u16string& directory) {
        return call(fakejni::newJavaString(env_.get(), directory));
    }
    jobjectArray call(jstring directory) {
        JNIEnv* env = env_.get();
        const jclass entryClass = fakejni::entryClass(env);
        baselineRefs_ = fakejni::liveLocalRefs(env);
        return Java_Velmora_listFiles_1native(env, entryClass, directory);
    }

    // What every call must leave behind, whatever its outcome.
    void expectCleanCall() {
        JNIEnv* env = env_.get();
        EXPECT_TRUE(fakejni::failures(env).empty()) << fakejni::failureReport(env);
        EXPECT_EQ(win32HeapBlocksInUse(), heapBlocks_) << "the find buffer was not freed";
        EXPECT_EQ(openFileDescriptors(), descriptors_) << "the find handle was not closed";
        EXPECT_LE(fakejni::peakLocalRefs(env) - baselineRefs_, kGuaranteedLocalRefs);
        EXPECT_LE(fakejni::liveLocalRefs(env) - baselineRefs_, kLeftLiveAtMost);
        EXPECT_EQ(fakejni::openLocalFrames(env), 0u) << "a local frame was left pushed";
    }

    // Lists the small directory and checks every element.
    void expectSmallDirectory();

    static fs::path root_;
    static fs::path small_;
    static fs::path large_;
    fakejni::EnvPtr env_;
    long heapBlocks_ = 0;
    long descriptors_ = 0;
    long baselineRefs_ = 0;
    bool builder_ = false;
};

fs::path ListingThroughFakeJni::root_;
fs::path ListingThroughFakeJni::small_;
fs::path ListingThroughFakeJni::large_;

TEST_F(ListingThroughFakeJni, BuildsEachEntryWithItsEightConstructorArguments) {
    for (const EntryClass entryClass : kEntryClasses) {
        SCOPED_TRACE(entryClassName(entryClass));
        startEnv(entryClass);
        expectSmallDirectory();
    }
}

void ListingThroughFakeJni::expectSmallDirectory() {
    const jobjectArray result = list(widen(small_.string()));
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(fakejni::pendingException(env_.get()).pending);
    std::vector<fakejni::EntryObject> entries = fakejni::readEntries(env_.get(), result);
    expectCleanCall();

    ASSERT_EQ(entries.size(), smallDirectory().size());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    std::vector<FixtureFile> files = smallDirectory();
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (size_t i = 0; i < files.size(); ++i) {
        const FixtureFile& file = files[i];
        const fakejni::EntryObject& entry = entries[i];
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(entry.present);
        ASSERT_TRUE(entry.pathPresent);
        const std::u16string name =
            file.name == "caf\xC3\xA9.txt" ? std::u16string(u"caf\u00E9.txt") : widen(file.name);
        EXPECT_EQ(entry.path, widen(small_.string()) + u"/" + name);
        EXPECT_EQ(entry.flags[0], 1);
        EXPECT_EQ(entry.flags[1], file.readOnly ? 0 : 1);
        EXPECT_EQ(entry.flags[2], file.directory ? 1 : 0);
        EXPECT_EQ(entry.flags[3], file.directory ? 0 : 1);
        EXPECT_EQ(entry.flags[4], file.name[0] == '.' ? 1 : 0);
        EXPECT_EQ(entry.lastWriteMillis, file.seconds * 1000 + file.nanoseconds / 1'000'000);
        // The builder keeps the FILETIME itself, to the 100 ns; one by one there is none.
        const jlong intervals =
            builder_ ? (file.seconds + 11'644'473'600) * 10'000'000 + file.nanoseconds / 100 : 0;
        EXPECT_EQ(entry.lastWriteTime, intervals);
        EXPECT_EQ(entry.size, static_cast<jlong>(file.size));
    }
}

TEST_F(ListingThroughFakeJni, LocalReferencesDoNotGrowWithTheDirectory) {
    for (const EntryClass entryClass : kEntryClasses) {
        SCOPED_TRACE(entryClassName(entryClass));
        startEnv(entryClass);
        const jobjectArray result = list(widen(largeDirectory().string()));
        ASSERT_NE(result, nullptr);
        const std::vector<fakejni::EntryObject> entries = fakejni::readEntries(env_.get(), result);
        expectCleanCall();
        ASSERT_EQ(entries.size(), static_cast<size_t>(kLargeDirectoryEntries));
        EXPECT_TRUE(std::all_of(entries.begin(), entries.end(),
                                [](const auto& entry) { return entry.present; }));
    }
}

// "." and ".." are never entries, wherever the search reports them: the stand-in is made to put
// them after some of the directory's other entries or last, as some file systems do (Wine reports
// ".." before "." in /proc). Every element is one of the directory's own entries.
TEST_F(ListingThroughFakeJni, DropsTheDotsWhereverTheSearchPutsThem) {
    struct Case {
        const char* what;
        int dotAfter;
        int dotDotAfter;
    };
    const Case cases[] = {{"dot in the middle, dot-dot last", 2, 100},
                          {"dot-dot first, dot after it", 1, 0},
                          {"both last", 100, 100},
                          {"dot-dot in the middle, dot last", 100, 3}};
    for (const EntryClass entryClass : kEntryClasses) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entryClassName(entryClass)) + ": " + c.what);
            startEnv(entryClass);
            const long movedBefore = win32MovedDotsReported();
            win32MoveDots(c.dotAfter, c.dotDotAfter);
            const jobjectArray result = list(widen(small_.string()));
            win32MoveDots(-1, -1);
            EXPECT_EQ(win32MovedDotsReported() - movedBefore, 2) << "the dots were not moved";
            ASSERT_NE(result, nullptr);
            const std::vector<fakejni::EntryObject> entries =
                fakejni::readEntries(env_.get(), result);
            expectCleanCall();
            ASSERT_EQ(entries.size(), smallDirectory().size());
            for (const fakejni::EntryObject& entry : entries) {
                ASSERT_TRUE(entry.present && entry.pathPresent);
                const std::u16string name = entry.path.substr(small_.string().size() + 1);
                EXPECT_NE(name, u".");
                EXPECT_NE(name, u"..");
                EXPECT_TRUE(fs::exists(fs::path(small_) / std::string(name.begin(), name.end())) ||
                            name == u"caf\u00E9.txt");
            }
        }
    }
}

// With the builder, a listing is one call whatever its size: no string or object is made through
// JNI. A class whose builder cannot be found (a failed lookup as much as a missing method) is
// listed one object at a time, with the same elements.
struct BuilderUse {
    const char* what;
    bool lookupFails;
    int builderCalls;
    int objectsMadeThroughJni;
};

void PrintTo(const BuilderUse& c, std::ostream* out) { *out << c.what; }

class BuilderUses : public ListingThroughFakeJni, public testing::WithParamInterface<BuilderUse> {};

TEST_P(BuilderUses, MakeTheElementsInOneCallOrOneByOne) {
    const BuilderUse& c = GetParam();
    if (c.lookupFails) fakejni::failCall(env_.get(), Function::GetStaticMethodID, 1);
    const jobjectArray result = list(widen(largeDirectory().string()));
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(fakejni::pendingException(env_.get()).pending);
    EXPECT_EQ(fakejni::readEntries(env_.get(), result).size(),
              static_cast<size_t>(kLargeDirectoryEntries));
    expectCleanCall();
    EXPECT_EQ(fakejni::callCount(env_.get(), Function::CallStaticObjectMethodA), c.builderCalls);
    EXPECT_EQ(fakejni::callCount(env_.get(), Function::NewObjectA), c.objectsMadeThroughJni);
    EXPECT_EQ(fakejni::callCount(env_.get(), Function::NewString), c.objectsMadeThroughJni);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuilderUses,
                         testing::Values(BuilderUse{"BuilderFound", false, 1, 0},
                                         BuilderUse{"BuilderLookupFails", true, 0,
                                                    kLargeDirectoryEntries}),
                         caseName<BuilderUse>);

struct RefusedDirectory {
    const char* what;
    bool isNull;
    std::u16string suffix;  // appended to the small directory's path
};

void PrintTo(const RefusedDirectory& c, std::ostream* out) { *out << c.what; }

class RefusedDirectories : public ListingThroughFakeJni,
                           public testing::WithParamInterface<RefusedDirectory> {};

// A null argument, a NUL that would cut the path short and list another directory, a string with
// no exact form in the ANSI code page (here UTF-8: an unpaired surrogate) or one too long for the
// narrow functions yields null without an exception, as Java's own file APIs refuse such paths.
TEST_P(RefusedDirectories, YieldNullWithoutAnException) {
    for (const EntryClass entryClass : kEntryClasses) {
        SCOPED_TRACE(entryClassName(entryClass));
        startEnv(entryClass);
        JNIEnv* env = env_.get();
        const jobjectArray result =
            GetParam().isNull ? call(nullptr) : list(widen(small_.string()) + GetParam().suffix);
        EXPECT_EQ(result, nullptr);
        EXPECT_FALSE(fakejni::pendingException(env).pending);
        expectCleanCall();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDirectories,
    testing::Values(
        RefusedDirectory{"Null", true, u""},
        RefusedDirectory{"NulThenParent", false, std::u16string(u"\0/..", 4)},
        RefusedDirectory{"TrailingNul", false, std::u16string(1, u'\0')},
        RefusedDirectory{"LoneHighSurrogate", false, u"/" + std::u16string(1, u'\xD800')},
        RefusedDirectory{"LoneLowSurrogateThenParent", false,
                         u"/" + std::u16string(1, u'\xDC00') + u"/.."},
        RefusedDirectory{"MoreUnitsThanTheBufferHasBytes", false, u"/" + std::u16string(300, u'd')},
        RefusedDirectory{"MoreBytesThanTheBufferHolds", false,
                         u"/" + std::u16string(90, u'\u65E5')}),
    caseName<RefusedDirectory>);

// The listing reads the string's UTF-16 units and encodes them itself: String.getBytes(), which
// encodes in whatever the JVM's default charset is, is never called, so a default charset that
// has no é (or writes it as a byte the ANSI code page reads otherwise) lists the same directory.
struct DefaultCharset {
    const char* what;
    fakejni::Charset charset;
};

void PrintTo(const DefaultCharset& c, std::ostream* out) { *out << c.what; }

class ListingUnderDefaultCharsets : public ListingThroughFakeJni,
                                    public testing::WithParamInterface<DefaultCharset> {};

TEST_P(ListingUnderDefaultCharsets, AlwaysListsTheNamedDirectory) {
    const fs::path cafe = root_ / "caf\xC3\xA9";
    fs::create_directories(cafe / "inside");
    for (const EntryClass entryClass : kEntryClasses) {
        SCOPED_TRACE(entryClassName(entryClass));
        startEnv(entryClass, GetParam().charset);
        const jobjectArray result = list(widen(root_.string()) + u"/caf\u00E9");
        ASSERT_NE(result, nullptr);
        const std::vector<fakejni::EntryObject> entries = fakejni::readEntries(env_.get(), result);
        expectCleanCall();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path, widen(root_.string()) + u"/caf\u00E9/inside");
        EXPECT_EQ(fakejni::callCount(env_.get(), Function::CallObjectMethodV), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListingUnderDefaultCharsets,
                         testing::Values(DefaultCharset{"Utf8", fakejni::encodeUtf8},
                                         DefaultCharset{"Windows1252", fakejni::encodeWindows1252}),
                         caseName<DefaultCharset>);

// A search that fails: the find requests are numbered from the first search (1); the stand-in
// reports "." and ".." first, so request 3 reads the directory's first entry. Only
// ERROR_FILE_NOT_FOUND at the first search (nothing there) and ERROR_NO_MORE_FILES later (the
// end) are not failures.
struct FindFailure {
    const char* what;
    bool large;
    int request;
    DWORD error;
    long entries;  // the array's length; -1 for null
};

void PrintTo(const FindFailure& c, std::ostream* out) { *out << c.what; }

class FindFailures : public ListingThroughFakeJni,
                     public testing::WithParamInterface<FindFailure> {};

TEST_P(FindFailures, GiveNullUnlessTheSearchFoundNothingOrEnded) {
    const FindFailure& c = GetParam();
    const std::u16string directory = widen((c.large ? largeDirectory() : small_).string());
    for (const EntryClass entryClass : kEntryClasses) {
        SCOPED_TRACE(entryClassName(entryClass));
        startEnv(entryClass);
        win32FailFindRequest(c.request, c.error);

        const jobjectArray result = list(directory);

        EXPECT_FALSE(fakejni::pendingException(env_.get()).pending);
        if (c.entries < 0) {
            EXPECT_EQ(result, nullptr);
        } else {
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(static_cast<long>(fakejni::readEntries(env_.get(), result).size()),
                      c.entries);
        }
        expectCleanCall();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFailures,
    testing::Values(FindFailure{"FirstSearchFindsNothing", false, 1, ERROR_FILE_NOT_FOUND, 0},
                    FindFailure{"FirstSearchAccessDenied", false, 1, ERROR_ACCESS_DENIED, -1},
                    FindFailure{"FirstSearchReadFault", false, 1, ERROR_READ_FAULT, -1},
                    FindFailure{"ReadFaultBeforeAnyEntry", false, 2, ERROR_READ_FAULT, -1},
                    FindFailure{"ReadFaultAfterAFewEntries", false, 5, ERROR_READ_FAULT, -1},
                    FindFailure{"ReadFaultAtTheLastRead", false, 8, ERROR_READ_FAULT, -1},
                    FindFailure{"NetworkErrorAfterTheFirstBlock", true, 1500, ERROR_UNEXP_NET_ERR,
                                -1},
                    FindFailure{"AccessDeniedAfterAFewEntries", false, 4, ERROR_ACCESS_DENIED, -1},
                    FindFailure{"EndAfterTwoEntries", false, 5, ERROR_NO_MORE_FILES, 2},
                    FindFailure{"EndBeforeAnyEntry", false, 3, ERROR_NO_MORE_FILES, 0}),
    caseName<FindFailure>);

enum class Directory { Small, Large, NothingMatches };

// Which of the classes Velmora a failure case applies to: the JNI calls made for the elements
// differ, the rest is common.
enum class Classes { Both, WithBuilder, ContractOnly };

struct FailureCase {
    const char* what;
    Directory directory;
    Function function;  // the JNI function made to fail
    int nth;            // which of its calls; 0 for none
    int heapRequest;    // the heap request made to fail; 0 for none
    const char* exceptionClass;
    bool injected;    // the pending exception is the one the VM raised, not the listing's own
    Classes classes;  // the classes Velmora whose listing the case applies to
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class JniFailures : public ListingThroughFakeJni, public testing::WithParamInterface<FailureCase> {
protected:
    std::u16string directoryString(Directory directory) {
        switch (directory) {
        case Directory::Small:
            return widen(small_.string());
        case Directory::Large:
            return widen(largeDirectory().string());
        // The first search is made to find nothing (ERROR_FILE_NOT_FOUND, as on a Windows drive
        // root that holds no entry), so the result is an empty array.
        case Directory::NothingMatches:
            win32FailFindRequest(1, ERROR_FILE_NOT_FOUND);
            return widen(small_.string());
        }
        return u"";
    }
};

TEST_P(JniFailures, ReturnNullWithTheExceptionPendingAndEverythingReleased) {
    const FailureCase& c = GetParam();
    for (const EntryClass entryClass : kEntryClasses) {
        if ((c.classes == Classes::WithBuilder && entryClass != EntryClass::WithBuilder) ||
            (c.classes == Classes::ContractOnly && entryClass != EntryClass::ContractOnly)) {
            continue;
        }
        SCOPED_TRACE(entryClassName(entryClass));
        startEnv(entryClass);
        JNIEnv* env = env_.get();
        const std::u16string directory = directoryString(c.directory);
        if (c.nth > 0) fakejni::failCall(env, c.function, c.nth);
        win32FailHeapRequest(c.heapRequest);

        EXPECT_EQ(list(directory), nullptr);

        const fakejni::PendingException pending = fakejni::pendingException(env);
        ASSERT_TRUE(pending.pending);
        EXPECT_EQ(pending.className, c.exceptionClass);
        EXPECT_EQ(pending.injected, c.injected);
        if (!c.injected) {
            EXPECT_FALSE(pending.hasMessage);
        }
        expectCleanCall();
        win32FailHeapRequest(0);
        win32FailFindRequest(0, ERROR_SUCCESS);
    }
}

constexpr char kNoClass[] = "java/lang/NoClassDefFoundError";
constexpr char kNoMethod[] = "java/lang/NoSuchMethodError";
constexpr char kOutOfMemory[] = "java/lang/OutOfMemoryError";
constexpr char kThrownByConstructor[] = "java/lang/RuntimeException";
constexpr char kStringIndex[] = "java/lang/StringIndexOutOfBoundsException";

INSTANTIATE_TEST_SUITE_P(
    Cases, JniFailures,
    testing::Values(
        FailureCase{"ConstructorMissing", Directory::Small, Function::GetMethodID, 1, 0, kNoMethod,
                    true, Classes::ContractOnly},
        FailureCase{"DirectoryStringUnreadable", Directory::Small, Function::GetStringRegion, 1, 0,
                    kStringIndex, true, Classes::Both},
        FailureCase{"ResultArray", Directory::Small, Function::NewObjectArray, 1, 0, kOutOfMemory,
                    true, Classes::ContractOnly},
        FailureCase{"EmptyResultArray", Directory::NothingMatches, Function::NewObjectArray, 1, 0,
                    kOutOfMemory, true, Classes::Both},
        FailureCase{"FirstPathString", Directory::Small, Function::NewString, 1, 0, kOutOfMemory,
                    true, Classes::ContractOnly},
        FailureCase{"LastPathString", Directory::Small, Function::NewString, 5, 0, kOutOfMemory,
                    true, Classes::ContractOnly},
        FailureCase{"PathStringDeepInALargeListing", Directory::Large, Function::NewString, 2000, 0,
                    kOutOfMemory, true, Classes::ContractOnly},
        FailureCase{"FirstLocalFrame", Directory::Small, Function::PushLocalFrame, 1, 0,
                    kOutOfMemory, true, Classes::ContractOnly},
        FailureCase{"LocalFrameDeepInALargeListing", Directory::Large, Function::PushLocalFrame, 6,
                    0, kOutOfMemory, true, Classes::ContractOnly},
        FailureCase{"FirstConstructorThrows", Directory::Small, Function::NewObjectA, 1, 0,
                    kThrownByConstructor, true, Classes::ContractOnly},
        FailureCase{"LastConstructorThrows", Directory::Small, Function::NewObjectA, 5, 0,
                    kThrownByConstructor, true, Classes::ContractOnly},
        FailureCase{"PathsArray", Directory::Small, Function::NewCharArray, 1, 0, kOutOfMemory,
                    true, Classes::WithBuilder},
        FailureCase{"FactsArray", Directory::Small, Function::NewLongArray, 1, 0, kOutOfMemory,
                    true, Classes::WithBuilder},
        FailureCase{"FactsArrayOfALargeListing", Directory::Large, Function::NewLongArray, 1, 0,
                    kOutOfMemory, true, Classes::WithBuilder},
        FailureCase{"BuilderOutOfMemory", Directory::Small, Function::CallStaticObjectMethodA, 1, 0,
                    kOutOfMemory, true, Classes::WithBuilder},
        FailureCase{"BuilderOutOfMemoryInALargeListing", Directory::Large,
                    Function::CallStaticObjectMethodA, 1, 0, kOutOfMemory, true,
                    Classes::WithBuilder},
        FailureCase{"FindBufferAllocation", Directory::Small, Function::Count, 0, 1, kOutOfMemory,
                    false, Classes::Both},
        FailureCase{"FindBufferGrowth", Directory::Large, Function::Count, 0, 2, kOutOfMemory,
                    false, Classes::Both},
        FailureCase{"OutOfMemoryErrorClassMissing", Directory::Small, Function::FindClass, 1, 1,
                    kNoClass, true, Classes::Both},
        FailureCase{"OutOfMemoryErrorClassMissingOnGrowth", Directory::Large, Function::FindClass,
                    1, 2, kNoClass, true, Classes::Both},
        FailureCase{"OutOfMemoryErrorNotRaised", Directory::Small, Function::ThrowNew, 1, 1,
                    kOutOfMemory, true, Classes::Both}),
    caseName<FailureCase>);

}  // namespace
