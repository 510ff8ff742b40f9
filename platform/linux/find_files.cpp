// The find functions of the Linux stand-in: the directory's entries read from the kernel in
// blocks, each reported as a WIN32_FIND_DATAA record, or as a WIN32_FIND_DATAW record by the wide
// functions, whose names are decoded from the same bytes. The listing searches for every entry
// ("*.*"), and the stand-in takes that pattern alone: it matches no wildcards.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "code_pages.h"
#include "errno_errors.h"
#include "win32_subset.h"
#include "win32_test_hooks.h"

namespace {

// FILETIME counts 100 ns intervals since 1601-01-01; Unix time counts from 1970-01-01.
constexpr int64_t kIntervalsPerSecond = 10'000'000;
constexpr int64_t kEpochDifferenceSeconds = 11'644'473'600;

// The bytes of directory entries one read may return: what the C library's directory streams
// read at a time.
constexpr size_t kEntryBlockBytes = 32 * 1024;

enum class Next { Dot, DotDot, Stream };

// What a record tells of a file: its kind and permissions, size and three times, as statx gives
// them (each converted once, as the record is filled). The creation time is the birth time where
// the file system keeps one, else the last-write time, as NIO reports it.
struct FileFacts {
    unsigned mode;
    uint64_t size;
    struct statx_timestamp access;
    struct statx_timestamp write;
    struct statx_timestamp creation;
};

// The facts of a name relative to the open directory (of the directory itself for an empty
// name), in one statx call; false with errno set when they cannot be read.
bool readFacts(int directory, const char* name, int flags, FileFacts* facts) {
    // The kernel writes the whole structure; clearing it first would be work for nothing.
    struct statx info;
    const int emptyPath = name[0] == '\0' ? AT_EMPTY_PATH : 0;
    if (statx(directory, name, flags | emptyPath, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return false;
    }
    facts->mode = info.stx_mode;
    facts->size = info.stx_size;
    facts->access = info.stx_atime;
    facts->write = info.stx_mtime;
    facts->creation = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    return true;
}

struct FindState {
    int directory;  // open for reading, the names below are relative to it
    Next next;
    bool haveDirectoryInfo;
    FileFacts directoryInfo;  // of the open directory, for "." and ".."
    // Where "." and ".." come when a test moved them (win32MoveDots): after that many of the
    // other entries; -1 once reported, or when they came first.
    long dotAfter;
    long dotDotAfter;
    long streamed;        // the other entries reported so far
    FileFacts entryInfo;  // of the entry found last
    // The last block read, and where its next entry starts.
    size_t blockBytes;
    size_t blockNext;
    alignas(struct dirent64) char block[kEntryBlockBytes];
};

bool isDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A time before 1601 is FILETIME 0, and one after the last FILETIME Windows converts,
// 0x7FFFFFFFFFFFFFFF (30828-09-14T02:48:05.4775807Z), is that: the arithmetic never overflows.
FILETIME toFileTime(const struct statx_timestamp& time) {
    constexpr uint64_t kLastFileTime = 0x7FFF'FFFF'FFFF'FFFFull;
    constexpr auto kLastSecondSince1601 =
        static_cast<uint64_t>(kLastFileTime / kIntervalsPerSecond);
    // The seconds since 1601, of every time from 1601 on; a time before wraps past the last.
    const uint64_t since1601 =
        static_cast<uint64_t>(time.tv_sec) + static_cast<uint64_t>(kEpochDifferenceSeconds);
    uint64_t bits = 0;
    if (since1601 <= kLastSecondSince1601) {
        bits = since1601 * kIntervalsPerSecond + time.tv_nsec / 100;
        if (bits > kLastFileTime) bits = kLastFileTime;
    } else if (time.tv_sec > 0) {
        bits = kLastFileTime;
    }
    return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

// How a step of the search ended; after Failed the Win32 error is in *error.
enum class Step { Found, Gone, End, Failed };

// One entry the search has found: its name, its attributes, and whether it is a symbolic link.
struct Found {
    const char* name;
    const FileFacts* info;
    bool link;
};

// Every field but the names, which each record form fills in its own way. Every field is set, so
// the record need not be cleared first; the names' units after their terminators are left as
// they were.
template <typename Record>
void fillFacts(const Found& found, Record* record) {
    const FileFacts& info = *found.info;
    const bool isDirectory = S_ISDIR(info.mode);
    DWORD attributes = 0;
    if (isDirectory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (found.name[0] == '.' && !isDots(found.name)) attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (found.link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (!isDirectory && !S_ISREG(info.mode) && !S_ISLNK(info.mode)) {
        attributes |= FILE_ATTRIBUTE_DEVICE;
    }
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;

    // Windows reports no size for directories.
    const uint64_t size = isDirectory ? 0 : info.size;

    record->dwFileAttributes = attributes;
    record->ftCreationTime = toFileTime(info.creation);
    record->ftLastAccessTime = toFileTime(info.access);
    record->ftLastWriteTime = toFileTime(info.write);
    record->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    record->nFileSizeLow = static_cast<DWORD>(size);
    record->dwReserved0 = found.link ? IO_REPARSE_TAG_SYMLINK : 0;
    record->dwReserved1 = 0;
    record->cAlternateFileName[0] = 0;  // no short alias on POSIX file systems
}

// The name as it is, when it fits the record.
bool fillName(const char* name, WIN32_FIND_DATAA* record) {
    const size_t length = std::strlen(name);
    if (length >= sizeof record->cFileName) return false;
    std::memcpy(record->cFileName, name, length + 1);
    return true;
}

// The name decoded from UTF-8 (code_pages.h), when it fits the record.
bool fillName(const char* name, WIN32_FIND_DATAW* record) {
    constexpr size_t kCapacity = sizeof record->cFileName / sizeof record->cFileName[0] - 1;
    const int units = decodeNameUnits(name, std::strlen(name), record->cFileName, kCapacity);
    if (units < 0) return false;
    record->cFileName[units] = 0;
    return true;
}

// Failed, with ERROR_FILENAME_EXCED_RANGE, when the name does not fit the record.
template <typename Record>
Step fillRecord(const Found& found, Record* record, DWORD* error) {
    fillFacts(found, record);
    if (fillName(found.name, record)) return Step::Found;
    *error = ERROR_FILENAME_EXCED_RANGE;
    return Step::Failed;
}

// The next name the directory holds, "." and ".." among them where the file system keeps them,
// with the kind the directory gives it (DT_UNKNOWN where the file system keeps none): Found, End,
// or Failed when the directory cannot be read further.
Step readName(FindState* state, const char** name, unsigned char* type, DWORD* error) {
    if (state->blockNext == state->blockBytes) {
        const ssize_t bytes = getdents64(state->directory, state->block, sizeof state->block);
        if (bytes < 0) {
            *error = win32ErrorFromErrno(errno);
            return Step::Failed;
        }
        if (bytes == 0) return Step::End;
        state->blockBytes = static_cast<size_t>(bytes);
        state->blockNext = 0;
    }
    const auto* entry = reinterpret_cast<const struct dirent64*>(state->block + state->blockNext);
    state->blockNext += entry->d_reclen;
    *name = entry->d_name;
    *type = entry->d_type;
    return Step::Found;
}

Step entryQueryFailed(DWORD* error) {
    if (errno == ENOENT) return Step::Gone;
    *error = win32ErrorFromErrno(errno);
    return Step::Failed;
}

// The attributes of one name of the open directory, of a link's target where it has one, and
// whether the name is a link: from the kind the directory gives, else from one read of the name
// itself first. Gone when the entry was removed after the directory was read; Failed when its
// attributes cannot be read for any other reason (a directory that may be read but not searched,
// an I/O error): leaving it out would report a short directory as whole.
Step queryEntry(FindState* state, const char* name, unsigned char type, bool* link, DWORD* error) {
    *link = type == DT_LNK;
    if (type == DT_UNKNOWN) {
        if (!readFacts(state->directory, name, AT_SYMLINK_NOFOLLOW, &state->entryInfo)) {
            return entryQueryFailed(error);
        }
        *link = S_ISLNK(state->entryInfo.mode);
        if (!*link) return Step::Found;
    }
    if (readFacts(state->directory, name, 0, &state->entryInfo)) return Step::Found;
    // A link whose target is missing or cannot be reached is reported as itself.
    if (!readFacts(state->directory, name, AT_SYMLINK_NOFOLLOW, &state->entryInfo)) {
        return entryQueryFailed(error);
    }
    *link = *link || S_ISLNK(state->entryInfo.mode);
    return Step::Found;
}

// "." and ".." both carry the attributes of the directory being listed, as on NTFS, which keeps no
// entries of its own for them: one query of the open directory serves both.
Step queryDirectory(FindState* state, DWORD* error) {
    if (!state->haveDirectoryInfo) {
        if (!readFacts(state->directory, "", 0, &state->directoryInfo)) {
            *error = win32ErrorFromErrno(errno);
            return Step::Failed;
        }
        state->haveDirectoryInfo = true;
    }
    return Step::Found;
}

// The moved "." or ".." due now (see FindState), or null; at the end of the directory every one
// not yet reported is due.
const char* movedDotDue(FindState* state, bool atEnd) {
    if (state->dotAfter >= 0 && (atEnd || state->streamed >= state->dotAfter)) {
        state->dotAfter = -1;
        return ".";
    }
    if (state->dotDotAfter >= 0 && (atEnd || state->streamed >= state->dotDotAfter)) {
        state->dotDotAfter = -1;
        return "..";
    }
    return nullptr;
}

Step foundDirectory(FindState* state, const char* name, Found* found, DWORD* error) {
    *found = Found{name, &state->directoryInfo, false};
    return queryDirectory(state, error);
}

// Moves to the next matching entry: Found, End at the end of the directory, or Failed when the
// directory cannot be read further. A failed read is never taken for the end.
Step advance(FindState* state, Found* found, DWORD* error) {
    if (state->next != Next::Stream) {
        const char* name = state->next == Next::Dot ? "." : "..";
        state->next = state->next == Next::Dot ? Next::DotDot : Next::Stream;
        return foundDirectory(state, name, found, error);
    }
    for (;;) {
        const char* dot = movedDotDue(state, false);
        const char* name = nullptr;
        unsigned char type = DT_UNKNOWN;
        const Step read = dot != nullptr ? Step::Found : readName(state, &name, &type, error);
        if (read == Step::End) dot = movedDotDue(state, true);
        if (dot != nullptr) {
            countMovedDot();
            return foundDirectory(state, dot, found, error);
        }
        if (read != Step::Found) return read;
        if (isDots(name)) continue;
        bool link = false;
        const Step query = queryEntry(state, name, type, &link, error);
        if (query == Step::Gone) continue;
        ++state->streamed;
        *found = Found{name, &state->entryInfo, link};
        return query;
    }
}

// Reports the next match in the record; how FindNextFile ends.
template <typename Record>
BOOL findNext(HANDLE find, Record* record) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE || record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    if (injectedFindFailure(&error)) {
        SetLastError(error);
        return FALSE;
    }
    Found found;
    Step step = advance(static_cast<FindState*>(find), &found, &error);
    if (step == Step::Found) step = fillRecord(found, record, &error);
    if (step != Step::Found) {
        SetLastError(step == Step::End ? ERROR_NO_MORE_FILES : error);
        return FALSE;
    }
    return TRUE;
}

void closeSearch(FindState* state) {
    close(state->directory);
    std::free(state);
}

// Opens the search the UTF-8 pattern asks for and reports its first match in the record; how
// FindFirstFile ends.
template <typename Record>
HANDLE findFirst(const char* pattern, Record* record) {
    DWORD failure = ERROR_SUCCESS;
    if (injectedFindFailure(&failure)) {
        SetLastError(failure);
        return INVALID_HANDLE_VALUE;
    }
    const char* slash = std::strrchr(pattern, '/');
    const char* namePattern = slash == nullptr ? pattern : slash + 1;
    char directory[PATH_MAX];
    if (slash == nullptr) {
        std::strcpy(directory, ".");
    } else if (slash == pattern) {
        std::strcpy(directory, "/");
    } else {
        const auto length = static_cast<size_t>(slash - pattern);
        if (length >= sizeof directory) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        std::memcpy(directory, pattern, length);
        directory[length] = '\0';
    }
    // Any other pattern would be taken for "*.*" and find what it does not ask for.
    if (std::strcmp(namePattern, "*.*") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    auto* state = static_cast<FindState*>(std::malloc(sizeof(FindState)));
    if (state == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    state->directory = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state->directory < 0) {
        const int error = errno;
        std::free(state);
        SetLastError(win32ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    state->streamed = 0;
    const bool dotsMoved = movedDots(&state->dotAfter, &state->dotDotAfter);
    if (!dotsMoved) state->dotAfter = state->dotDotAfter = -1;
    state->next = dotsMoved ? Next::Stream : Next::Dot;
    state->haveDirectoryInfo = false;
    state->blockBytes = 0;
    state->blockNext = 0;
    Found found;
    Step step = advance(state, &found, &failure);
    if (step == Step::Found) step = fillRecord(found, record, &failure);
    if (step != Step::Found) {
        closeSearch(state);
        SetLastError(step == Step::End ? ERROR_FILE_NOT_FOUND : failure);
        return INVALID_HANDLE_VALUE;
    }
    return state;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* record) {
    if (pattern == nullptr || record == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return findFirst(pattern, record);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* record) { return findNext(find, record); }

BOOL FindClose(HANDLE find) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    closeSearch(static_cast<FindState*>(find));
    return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* record) {
    if (pattern == nullptr || record == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    char bytes[kPathBufferBytes];
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, pattern, -1, bytes, sizeof bytes,
                            nullptr, nullptr) == 0) {
        SetLastError(GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE
                                                                 : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return findFirst(bytes, record);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* record) { return findNext(find, record); }
