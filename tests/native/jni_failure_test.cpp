// The listing through a fake JNI environment. Whichever JNI call fails, the listing returns null
// with the VM's exception still pending, makes no further JNI call while it is pending, uses no
// dead reference, and has closed the find handle and freed the heap block. Also the success path
// with the exact constructor arguments, local references that do not grow with the listing, and
// a search that fails part-way, which gives null and never the entries read before it. Each runs
// with the library's own class Velmora, whose builder makes the elements in one call, and with a
// class built from the contract alone, whose elements the listing makes one by one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io_velmora_Listing.h>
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

// The JNI failure sweep. A listing is first made with no failure, counting the calls of each JNI
// function; then, for each function the fake can fail and each n up to its count, the same
// listing is made with the n-th call failing as the VM fails it. Every such listing ends with null
// and the VM's exception still pending (the listing's own exception never replaces it), or, where
// the failure only tells the listing to take its other way (a class without the builder), with
// the result of the listing without failure; and every one leaves the find handle closed, the
// heap blocks freed and no local reference or frame behind (expectCleanCall). The swept listings:
// a directory of more entries than a block of the builder's facts (128) and a frame of local
// references (256), so that the later blocks and frames fail too; a search that finds nothing;
// and the two refused heap requests of the find buffer, whose OutOfMemoryError must be raised
// (or the VM's failure to raise it left pending). Each with the library's class Velmora and with
// the class from the contract.
enum class Scenario { Listed, NothingMatches, FindBufferRefused, FindBufferGrowthRefused };

constexpr int kSweepEntries = 300;

constexpr char kNoClass[] = "java/lang/NoClassDefFoundError";
constexpr char kNoMethod[] = "java/lang/NoSuchMethodError";
constexpr char kOutOfMemory[] = "java/lang/OutOfMemoryError";
constexpr char kThrownByConstructor[] = "java/lang/RuntimeException";
constexpr char kStringIndex[] = "java/lang/StringIndexOutOfBoundsException";
constexpr char kArrayIndex[] = "java/lang/ArrayIndexOutOfBoundsException";

// The exception the fake raises for a failed call of the function (fake_jni.h, failCall).
const char* injectedClass(Function function) {
    switch (function) {
    case Function::FindClass:
        return kNoClass;
    case Function::GetMethodID:
    case Function::GetStaticMethodID:
        return kNoMethod;
    case Function::NewObjectA:
        return kThrownByConstructor;
    case Function::GetStringRegion:
        return kStringIndex;
    case Function::SetCharArrayRegion:
    case Function::SetLongArrayRegion:
        return kArrayIndex;
    default:
        return kOutOfMemory;
    }
}

// A failed lookup of the builder only says the class has none: the listing goes one by one.
bool listingTakesAnotherWay(Function function) { return function == Function::GetStaticMethodID; }

struct SweepCase {
    const char* what;
    Scenario scenario;
    EntryClass entryClass;
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.what; }

// Calls the sweep must reach, at least so many of each: the cases of the table of hand-picked
// failures it replaces, each named after that table's row, and the region writes of the builder,
// in more than one block. A sweep that no longer reaches one fails.
struct RequiredSweep {
    const char* formerCase;
    Scenario scenario;
    EntryClass entryClass;
    Function function;
    int calls;
};

constexpr EntryClass kBuilder = EntryClass::WithBuilder;
constexpr EntryClass kContract = EntryClass::ContractOnly;

// clang-format off
const RequiredSweep kRequiredSweeps[] = {
    {"ConstructorMissing", Scenario::Listed, kContract, Function::GetMethodID, 1},
    {"DirectoryStringUnreadable", Scenario::Listed, kBuilder, Function::GetStringRegion, 1},
    {"DirectoryStringUnreadable", Scenario::Listed, kContract, Function::GetStringRegion, 1},
    {"ResultArray", Scenario::Listed, kContract, Function::NewObjectArray, 1},
    {"EmptyResultArray", Scenario::NothingMatches, kBuilder, Function::NewObjectArray, 1},
    {"EmptyResultArray", Scenario::NothingMatches, kContract, Function::NewObjectArray, 1},
    {"First/LastPathString, PathStringDeepInALargeListing", Scenario::Listed, kContract,
     Function::NewString, kSweepEntries},
    {"FirstLocalFrame, LocalFrameDeepInALargeListing", Scenario::Listed, kContract,
     Function::PushLocalFrame, 2},
    {"First/LastConstructorThrows", Scenario::Listed, kContract, Function::NewObjectA,
     kSweepEntries},
    {"PathsArray", Scenario::Listed, kBuilder, Function::NewCharArray, 1},
    {"FactsArray(OfALargeListing)", Scenario::Listed, kBuilder, Function::NewLongArray, 1},
    {"BuilderOutOfMemory(InALargeListing)", Scenario::Listed, kBuilder,
     Function::CallStaticObjectMethodA, 1},
    {"OutOfMemoryErrorClassMissing", Scenario::FindBufferRefused, kBuilder, Function::FindClass, 1},
    {"OutOfMemoryErrorClassMissing", Scenario::FindBufferRefused, kContract, Function::FindClass, 1},
    {"OutOfMemoryErrorClassMissingOnGrowth", Scenario::FindBufferGrowthRefused, kBuilder,
     Function::FindClass, 1},
    {"OutOfMemoryErrorClassMissingOnGrowth", Scenario::FindBufferGrowthRefused, kContract,
     Function::FindClass, 1},
    {"OutOfMemoryErrorNotRaised", Scenario::FindBufferRefused, kBuilder, Function::ThrowNew, 1},
    {"OutOfMemoryErrorNotRaised", Scenario::FindBufferRefused, kContract, Function::ThrowNew, 1},
    {"(new) the paths' blocks", Scenario::Listed, kBuilder, Function::SetCharArrayRegion, 2},
    {"(new) the facts' blocks", Scenario::Listed, kBuilder, Function::SetLongArrayRegion,
     (kSweepEntries + 127) / 128},
};
// clang-format on

// What one listing gave: the array's elements' paths in order, or the exception pending.
struct Outcome {
    bool array;
    std::vector<std::u16string> paths;
    fakejni::PendingException pending;
};

class JniFailureSweep : public ListingThroughFakeJni,
                        public testing::WithParamInterface<SweepCase> {
protected:
    static fs::path sweepDirectory() {
        const fs::path directory = root_ / "sweep";
        if (!fs::exists(directory)) {
            fs::create_directory(directory);
            // Long names, so that the builder's paths fill several blocks too.
            for (int i = 0; i < kSweepEntries; ++i) {
                std::ofstream(directory / ("an-entry-with-a-name-long-enough-to-fill-blocks-" +
                                           std::to_string(1000 + i)));
            }
        }
        return directory;
    }

    // Lists the scenario's directory in a fresh environment, the n-th call of the function
    // failing when n > 0, and checks what every listing must leave behind.
    Outcome listScenario(Function function, int n) {
        const SweepCase& c = GetParam();
        startEnv(c.entryClass);
        std::u16string directory = widen(sweepDirectory().string());
        int heapRequest = 0;
        switch (c.scenario) {
        case Scenario::Listed:
            break;
        // The first search finds nothing (ERROR_FILE_NOT_FOUND, as on a Windows drive root that
        // holds no entry), so the result is an empty array.
        case Scenario::NothingMatches:
            win32FailFindRequest(1, ERROR_FILE_NOT_FOUND);
            break;
        case Scenario::FindBufferRefused:
            heapRequest = 1;
            break;
        case Scenario::FindBufferGrowthRefused:
            directory = widen(largeDirectory().string());
            heapRequest = 2;
            break;
        }
        if (n > 0) fakejni::failCall(env_.get(), function, n);
        win32FailHeapRequest(heapRequest);
        const jobjectArray result = list(directory);
        win32FailHeapRequest(0);
        win32FailFindRequest(0, ERROR_SUCCESS);

        Outcome outcome{result != nullptr, {}, fakejni::pendingException(env_.get())};
        if (result != nullptr) {
            for (const fakejni::EntryObject& entry : fakejni::readEntries(env_.get(), result)) {
                outcome.paths.push_back(entry.present && entry.pathPresent ? entry.path : u"-");
            }
            std::sort(outcome.paths.begin(), outcome.paths.end());
        }
        expectCleanCall();
        return outcome;
    }
};

TEST_P(JniFailureSweep, EndsWithNullAndThePendingExceptionAndReleasesEverything) {
    const SweepCase& c = GetParam();

    const Outcome clean = listScenario(Function::Count, 0);
    int counts[static_cast<size_t>(Function::Count)] = {};
    for (size_t f = 0; f < static_cast<size_t>(Function::Count); ++f) {
        counts[f] = fakejni::callCount(env_.get(), static_cast<Function>(f));
    }
    switch (c.scenario) {
    case Scenario::Listed:
        ASSERT_TRUE(clean.array);
        ASSERT_EQ(clean.paths.size(), static_cast<size_t>(kSweepEntries));
        EXPECT_EQ(std::count(clean.paths.begin(), clean.paths.end(), u"-"), 0);
        break;
    case Scenario::NothingMatches:
        ASSERT_TRUE(clean.array);
        EXPECT_TRUE(clean.paths.empty());
        break;
    // The listing's own OutOfMemoryError, without a message: the former FindBufferAllocation
    // and FindBufferGrowth cases.
    case Scenario::FindBufferRefused:
    case Scenario::FindBufferGrowthRefused:
        ASSERT_FALSE(clean.array);
        ASSERT_TRUE(clean.pending.pending);
        EXPECT_EQ(clean.pending.className, kOutOfMemory);
        EXPECT_FALSE(clean.pending.injected);
        EXPECT_FALSE(clean.pending.hasMessage);
        break;
    }
    ASSERT_EQ(clean.pending.pending, !clean.array);
    for (const RequiredSweep& required : kRequiredSweeps) {
        if (required.scenario == c.scenario && required.entryClass == c.entryClass) {
            EXPECT_GE(counts[static_cast<size_t>(required.function)], required.calls)
                << functionName(required.function) << " for " << required.formerCase;
        }
    }

    int swept = 0;
    for (size_t f = 0; f < static_cast<size_t>(Function::Count); ++f) {
        const auto function = static_cast<Function>(f);
        if (!fakejni::canFail(function)) continue;
        for (int n = 1; n <= counts[f]; ++n) {
            SCOPED_TRACE(std::string(functionName(function)) + " call " + std::to_string(n) +
                         " of " + std::to_string(counts[f]));
            const Outcome outcome = listScenario(function, n);
            ++swept;
            ASSERT_EQ(fakejni::injectedFaults(env_.get()), 1) << "the call did not fail";
            if (listingTakesAnotherWay(function)) {
                EXPECT_EQ(outcome.array, clean.array);
                EXPECT_EQ(outcome.paths, clean.paths);
                EXPECT_EQ(outcome.pending.pending, clean.pending.pending);
                EXPECT_EQ(outcome.pending.className, clean.pending.className);
                EXPECT_EQ(outcome.pending.injected, clean.pending.injected);
                continue;
            }
            EXPECT_FALSE(outcome.array);
            ASSERT_TRUE(outcome.pending.pending);
            EXPECT_EQ(outcome.pending.className, injectedClass(function));
            EXPECT_TRUE(outcome.pending.injected) << "the listing replaced the VM's exception";
        }
    }
    EXPECT_GT(swept, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JniFailureSweep,
    testing::Values(
        SweepCase{"ListedWithBuilder", Scenario::Listed, kBuilder},
        SweepCase{"ListedFromContract", Scenario::Listed, kContract},
        SweepCase{"NothingMatchesWithBuilder", Scenario::NothingMatches, kBuilder},
        SweepCase{"NothingMatchesFromContract", Scenario::NothingMatches, kContract},
        SweepCase{"FindBufferRefusedWithBuilder", Scenario::FindBufferRefused, kBuilder},
        SweepCase{"FindBufferRefusedFromContract", Scenario::FindBufferRefused, kContract},
        SweepCase{"FindBufferGrowthRefusedWithBuilder", Scenario::FindBufferGrowthRefused,
                  kBuilder},
        SweepCase{"FindBufferGrowthRefusedFromContract", Scenario::FindBufferGrowthRefused,
                  kContract}),
    caseName<SweepCase>);

// VelmoraFiles refuses, before it lists, a directory string longer than MAX_DIRECTORY_BYTES,
// which it works out from the constants the library is built against: the longest string it
// passes must be listed, and a byte more must be what the library refuses, not less. The strings
// name the small directory with a run of separators before a final ".".
TEST_F(ListingThroughFakeJni, ListsTheLongestDirectoryVelmoraFilesPassesAndNoLonger) {
    constexpr size_t kLongest =
        io_velmora_Listing_POSIX_PATH_BUFFER_BYTES - io_velmora_Listing_PATTERN_BYTES;
    const std::string base = small_.string();
    ASSERT_LT(base.size() + 2, kLongest);
    for (const EntryClass entryClass : kEntryClasses) {
        SCOPED_TRACE(entryClassName(entryClass));
        for (const size_t length : {kLongest, kLongest + 1}) {
            SCOPED_TRACE(length);
            startEnv(entryClass);
            const std::string directory = base + std::string(length - base.size() - 1, '/') + ".";
            ASSERT_EQ(directory.size(), length);
            const jobjectArray result = list(widen(directory));
            EXPECT_FALSE(fakejni::pendingException(env_.get()).pending);
            if (length == kLongest) {
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(fakejni::readEntries(env_.get(), result).size(), smallDirectory().size());
            } else {
                EXPECT_EQ(result, nullptr);
            }
            expectCleanCall();
        }
    }
}

}  // namespace
