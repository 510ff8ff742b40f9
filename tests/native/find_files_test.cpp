// The find functions of the Linux stand-in: order, the one pattern it takes, attributes and errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "win32_subset.h"

namespace {

class FindFiles : public testing::Test {
protected:
    void SetUp() override {
        char root[] = "/tmp/find_files_test.XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        dir_ = root;
    }
    void TearDown() override {
        // ReportsAttributes leaves "read-only" at mode 0444; this puts back a writable mode first,
        // and its result is ignored because that file exists in that one test only.
        chmod(path("read-only").c_str(), 0644);
        // The single quotes keep the whole path as one shell word; the mkdtemp name holds no quote
        // of its own to break them.
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void file(const std::string& name, size_t size = 0) const {
        // Writes size bytes of 'x', so a size of 3 gives a 3-byte file; the stream closes at the
        // end of the statement, before any search reads the entry.
        std::ofstream(path(name)) << std::string(size, 'x');
    }
    void subdirectory(const std::string& name) const {
        ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0);
    }

    // Every record the pattern finds, in order; the search's last error when it finds nothing.
    std::vector<WIN32_FIND_DATAA> find(const std::string& pattern, DWORD* error = nullptr) const {
        // The first slot receives FindFirstFileA's record.
        std::vector<WIN32_FIND_DATAA> records(1);
        const HANDLE search = FindFirstFileA(pattern.c_str(), &records[0]);
        if (search == INVALID_HANDLE_VALUE) {
            // error is written only when the first call fails; on success the caller's value is
            // left as it was.
            if (error != nullptr) *error = GetLastError();
            return {};
        }
        // Each successful FindNextFileA fills the last slot and appends a new empty one, so the
        // loop always ends with one unused slot, which pop_back drops.
        records.emplace_back();
        while (FindNextFileA(search, &records.back())) records.emplace_back();
        // The loop must have stopped because the listing ran out, not on some other error.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        records.pop_back();
        EXPECT_TRUE(FindClose(search));
        return records;
    }
    std::vector<std::string> names(const std::string& pattern) const {
        std::vector<std::string> result;
        for (const auto& record : find(pattern)) result.emplace_back(record.cFileName);
        return result;
    }
    // The record of the one entry of that name, found among every name.
    WIN32_FIND_DATAA only(const std::string& name) const {
        std::vector<WIN32_FIND_DATAA> records;
        for (const auto& record : find(path("*.*"))) {
            if (record.cFileName == name) records.push_back(record);
        }
        EXPECT_EQ(records.size(), 1u) << name;
        // With no match a zeroed record is returned, so the caller's checks fail on zero values
        // instead of indexing an empty vector.
        return records.empty() ? WIN32_FIND_DATAA{} : records[0];
    }

    std::string dir_;
};

TEST_F(FindFiles, ListsTheDotsFirstThenEveryEntry) {
    file("a");
    file("b.txt");
    subdirectory("c");
    file(".d");
    // Four entries plus the two dots make six; ".d" counts like any other name. Past the dots the
    // order is the directory's own, so the rest is compared as a set.
    const auto found = names(path("*.*"));
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[0], ".");
    EXPECT_EQ(found[1], "..");
    EXPECT_EQ(std::set<std::string>(found.begin() + 2, found.end()),
              (std::set<std::string>{"a", "b.txt", "c", ".d"}));
}

// The listing's pattern finds every name; the stand-in matches no wildcards, so any other
// pattern fails rather than find what it did not ask for.
TEST_F(FindFiles, TakesOnlyThePatternOfEveryName) {
    for (const char* name : {"abc", "abc.x", "q.txt"}) file(name);
    const auto found = names(path("*.*"));
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{".", "..", "abc", "abc.x", "q.txt"}));
    // A bare "*", an exact name, and patterns with other wildcards or extra dots all fail the same
    // way, with ERROR_INVALID_PARAMETER.
    for (const char* pattern : {"*", "abc*.*", "*.txt", "ab?", "abc", "..*.*", "*.*.*"}) {
        DWORD error = 0;
        EXPECT_TRUE(find(path(pattern), &error).empty()) << pattern;
        EXPECT_EQ(error, ERROR_INVALID_PARAMETER) << pattern;
    }
}

TEST_F(FindFiles, AShortPatternSearchesTheCurrentDirectory) {
    file("abc1");
    file("xyz");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The pattern has no directory part, so it resolves against the working directory.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    const auto found = names("*.*");
    // The old directory is restored before any expectation runs, so a failure here leaves later
    // tests in their usual working directory.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{".", "..", "abc1", "xyz"}));
}

TEST_F(FindFiles, ReportsAttributes) {
    file("plain", 3);
    subdirectory("sub");
    file(".hidden");
    file("read-only");
    ASSERT_EQ(chmod(path("read-only").c_str(), 0444), 0);
    struct Case {
        const char* name;
        DWORD attributes;
    };
    for (const Case& c :
         {Case{"plain", FILE_ATTRIBUTE_NORMAL}, Case{"sub", FILE_ATTRIBUTE_DIRECTORY},
          Case{".hidden", FILE_ATTRIBUTE_HIDDEN}, Case{"read-only", FILE_ATTRIBUTE_READONLY}}) {
        // Each entry shows exactly one attribute: FILE_ATTRIBUTE_NORMAL only for a plain file with
        // no other, hidden from the leading dot, read-only from mode 0444 with no write bit.
        EXPECT_EQ(only(c.name).dwFileAttributes, c.attributes) << c.name;
    }
    const auto dots = find(path("*.*"));
    // dots[0] is "." as the first test shows; its leading dot does not make it hidden.
    EXPECT_EQ(dots[0].dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) << "the dots are not hidden";
}

// NTFS keeps no entries for "." and "..": both report the listed directory itself, whatever the
// directory above it holds.
TEST_F(FindFiles, TheDotsReportTheListedDirectoryItself) {
    file("a");
    // The first timespec leaves the access time as it is; the second sets the last-write time to
    // 1'000'000'000 seconds after 1970.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), times, 0), 0);
    // Mode 0555 takes away the write bits, which must show as FILE_ATTRIBUTE_READONLY on both
    // dots.
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const auto records = find(path("*.*"));
    // Restored before the asserts, since an early return would leave TearDown unable to remove "a"
    // from a directory without write permission.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(records.size(), 3u);
    // FILETIME counts 100 ns intervals from 1601, 11'644'473'600 seconds before 1970:
    // (1'000'000'000 + 11'644'473'600) × 10'000'000 = 126'444'736'000'000'000.
    const uint64_t expectedTime = (1'000'000'000ull + 11'644'473'600ull) * 10'000'000ull;
    for (size_t i = 0; i < 2; ++i) {
        const auto& record = records[i];
        EXPECT_EQ(record.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)
            << record.cFileName;
        // The two 32-bit halves joined into one 64-bit count.
        const uint64_t written = (uint64_t{record.ftLastWriteTime.dwHighDateTime} << 32) |
                                 record.ftLastWriteTime.dwLowDateTime;
        EXPECT_EQ(written, expectedTime) << record.cFileName;
        EXPECT_EQ(record.nFileSizeLow, 0u) << record.cFileName;
    }
}

TEST_F(FindFiles, ReportsSizeAndLastWriteTimeToTheHundredNanoseconds) {
    file("sized", 5);
    // 2^32 + 5 bytes needs both halves of the size: nFileSizeHigh 1 and nFileSizeLow 5.
    ASSERT_EQ(truncate(path("sized").c_str(), (int64_t{1} << 32) + 5), 0);
    // 123'456'789 ns is 1'234'567 whole intervals of 100 ns; the last 89 ns are dropped, as the
    // expected value below shows.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123'456'789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("sized").c_str(), times, 0), 0);
    const auto record = only("sized");
    EXPECT_EQ(record.nFileSizeHigh, 1u);
    EXPECT_EQ(record.nFileSizeLow, 5u);
    const uint64_t written = (uint64_t{record.ftLastWriteTime.dwHighDateTime} << 32) |
                             record.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(written, (1'000'000'000ull + 11'644'473'600ull) * 10'000'000ull + 1'234'567ull);
    subdirectory("sub");
    EXPECT_EQ(only("sub").nFileSizeLow, 0u) << "directories have no size";
}

// Last-write times at the ends of FILETIME's range and past them, on /dev/shm: a tmpfs keeps
// any 64-bit time, where other file systems cut it to their own range.
struct TimeCase {
    // Printed by PrintTo and used for the case's name.
    const char* what;
    int64_t seconds;
    long nanoseconds;
    // The FILETIME expected back: 0 for any time before 1601, and 0x7FFF'FFFF'FFFF'FFFF for any
    // time at or past the last one.
    uint64_t fileTime;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.what; }

class FindFileTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(FindFileTimes, StayWithinTheRangeOfFileTime) {
    const TimeCase& c = GetParam();
    char root[] = "/dev/shm/find_files_time.XXXXXX";
    // A system where /dev/shm cannot take a folder skips the case instead of failing it.
    if (mkdtemp(root) == nullptr) GTEST_SKIP() << "no folder can be made in /dev/shm";
    const std::string file = std::string(root) + "/t";
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(c.seconds), c.nanoseconds}};
    struct stat info {};
    // A time counts as kept only if it is set and stat reads the same seconds back; a file system
    // that clamps or refuses it makes kept false, and the case is skipped.
    const bool kept = utimensat(AT_FDCWD, file.c_str(), times, 0) == 0 &&
                      stat(file.c_str(), &info) == 0 && info.st_mtim.tv_sec == c.seconds;
    WIN32_FIND_DATAA record{};
    const std::string pattern = std::string(root) + "/*.*";
    const HANDLE search = kept ? FindFirstFileA(pattern.c_str(), &record) : INVALID_HANDLE_VALUE;
    bool found = false;
    if (search != INVALID_HANDLE_VALUE) {
        // The loop stops on "t", so record keeps that entry's data and not a later one's.
        do {
            found = std::strcmp(record.cFileName, "t") == 0;
        } while (!found && FindNextFileA(search, &record));
        FindClose(search);
    }
    // Removal comes before both the skip and the assert, so no case leaves its folder behind in
    // /dev/shm.
    unlink(file.c_str());
    rmdir(root);
    if (!kept) GTEST_SKIP() << "the file system of /dev/shm does not keep this time";
    ASSERT_TRUE(found);
    const uint64_t written = (uint64_t{record.ftLastWriteTime.dwHighDateTime} << 32) |
                             record.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(written, c.fileTime);
}

// Worked for the last FILETIME: (910'692'730'085 + 11'644'473'600) × 10'000'000 + 477'580'700 /
// 100 = 9'223'372'036'850'000'000 + 4'775'807, which is INT64_MAX; 100 ns more clamps to that same
// value. "One second before 1601" plus 999'999'999 ns is still 1 ns short of 1601, so it clamps to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFileTimes,
    testing::Values(
        TimeCase{"1601-01-01 exactly", -11'644'473'600, 0, 0},
        TimeCase{"1601-01-01 and 100 ns", -11'644'473'600, 100, 1},
        TimeCase{"one second before 1601", -11'644'473'601, 999'999'999, 0},
        TimeCase{"year 1500", -14'831'769'600, 500'000'000, 0},
        TimeCase{"30828-09-14T02:48:04Z", 910'692'730'084, 0, 9'223'372'036'840'000'000ull},
        TimeCase{"last FILETIME", 910'692'730'085, 477'580'700, 0x7FFF'FFFF'FFFF'FFFFull},
        TimeCase{"100 ns past the last FILETIME", 910'692'730'085, 477'580'800,
                 0x7FFF'FFFF'FFFF'FFFFull},
        TimeCase{"30828-09-14T02:48:06Z", 910'692'730'086, 0, 0x7FFF'FFFF'FFFF'FFFFull},
        TimeCase{"year 33658", 1'000'000'000'000, 0, 0x7FFF'FFFF'FFFF'FFFFull},
        TimeCase{"the largest time_t", INT64_MAX, 999'999'999, 0x7FFF'FFFF'FFFF'FFFFull}),
    caseName<TimeCase>);

TEST_F(FindFiles, FollowsSymbolicLinksAndFallsBackToADanglingOne) {
    subdirectory("target");
    file("plain");
    ASSERT_EQ(symlink("target", path("to-dir").c_str()), 0);
    ASSERT_EQ(symlink("missing", path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("to-dir", path("to-link").c_str()), 0);
    ASSERT_EQ(symlink("self", path("self").c_str()), 0);
    const auto dangling = only("dangling");
    EXPECT_EQ(dangling.nFileSizeLow, 7u) << "the link's own size: the length of its target";
    struct Case {
        const char* name;
        DWORD attributes;
    };
    // A link reports what it reaches plus FILE_ATTRIBUTE_REPARSE_POINT, through a chain too
    // ("to-link" reaches "target" by way of "to-dir"); when nothing can be reached, as for
    // "dangling" and "self", which points at itself, only the link's own attribute remains.
    for (const Case& c : {Case{"to-dir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
                          Case{"to-link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
                          Case{"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
                          Case{"self", FILE_ATTRIBUTE_REPARSE_POINT}}) {
        const auto record = only(c.name);
        EXPECT_EQ(record.dwFileAttributes, c.attributes) << c.name;
        // dwReserved0 carries the reparse tag: set for every link, and 0 for the two entries
        // checked below.
        EXPECT_EQ(record.dwReserved0, IO_REPARSE_TAG_SYMLINK) << c.name;
    }
    for (const char* name : {"target", "plain"}) {
        EXPECT_EQ(only(name).dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << name;
        EXPECT_EQ(only(name).dwReserved0, 0u) << name;
    }
}

// Windows has no kind for pipes, sockets and devices: they carry FILE_ATTRIBUTE_DEVICE, and so
// does a link to one; regular files and directories never do.
TEST_F(FindFiles, MarksWhatIsNeitherAFileNorADirectoryAsADevice) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    // /dev/null is a character device, so the link gets FILE_ATTRIBUTE_DEVICE besides the link's
    // own attribute.
    ASSERT_EQ(symlink("/dev/null", path("to-null").c_str()), 0);
    file("plain");
    subdirectory("sub");
    struct Case {
        const char* name;
        DWORD attributes;
    };
    for (const Case& c :
         {Case{"pipe", FILE_ATTRIBUTE_DEVICE},
          Case{"to-null", FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT},
          Case{"plain", FILE_ATTRIBUTE_NORMAL}, Case{"sub", FILE_ATTRIBUTE_DIRECTORY}}) {
        EXPECT_EQ(only(c.name).dwFileAttributes, c.attributes) << c.name;
    }
}

TEST_F(FindFiles, FailsWithTheWin32ErrorCodes) {
    file("file");
    subdirectory("empty");
    // A missing parent gives ERROR_PATH_NOT_FOUND at any depth; a file named where a directory
    // should be gives ERROR_DIRECTORY; an existing directory with any pattern but "*.*" gives
    // ERROR_INVALID_PARAMETER.
    const std::vector<std::pair<std::string, DWORD>> cases = {
        {path("missing/*.*"), ERROR_PATH_NOT_FOUND},
        {path("missing/deeper/*.*"), ERROR_PATH_NOT_FOUND},
        {path("file/*.*"), ERROR_DIRECTORY},
        {path("empty/x*.*"), ERROR_INVALID_PARAMETER},
    };
    for (const auto& [pattern, expected] : cases) {
        DWORD error = 0;
        EXPECT_TRUE(find(pattern, &error).empty()) << pattern;
        EXPECT_EQ(error, expected) << pattern;
    }
}

// Without read permission the names cannot be read; without search permission (mode r--) the
// names can, but not one entry's attributes, so the search cannot report a single entry and
// fails rather than pass for an empty directory.
TEST_F(FindFiles, ADirectoryThatCannotBeReadOrSearchedIsAccessDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads and searches every directory";
    file("inside");
    // 0 allows nothing; 0300 is write and search without read; 0400 and 0444 are read without
    // search.
    for (const mode_t mode : {mode_t{0}, mode_t{0300}, mode_t{0400}, mode_t{0444}}) {
        ASSERT_EQ(chmod(dir_.c_str(), mode), 0);
        DWORD error = 0;
        EXPECT_TRUE(find(path("*.*"), &error).empty()) << std::oct << mode;
        EXPECT_EQ(error, ERROR_ACCESS_DENIED) << std::oct << mode;
        // Restored each round so the next chmod starts from a usable directory and TearDown can
        // remove it; the EXPECTs before it never return early.
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    }
}

TEST(FindFilesHandles, RejectsInvalidHandles) {
    WIN32_FIND_DATAA record;
    // An invalid handle fails both calls; FindNextFileA also sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &record));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

}  // namespace
