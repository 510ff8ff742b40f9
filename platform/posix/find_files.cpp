// The find functions of the POSIX stand-in: a directory stream filtered by the pattern's last
// component, each match reported as a WIN32_FIND_DATAA record.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "win32_subset.h"

namespace {

// FILETIME counts 100 ns intervals since 1601-01-01; Unix time counts from 1970-01-01.
constexpr int64_t kIntervalsPerSecond = 10'000'000;
constexpr int64_t kEpochDifferenceSeconds = 11'644'473'600;

enum class Next { Dot, DotDot, Stream };

struct FindState {
    DIR* stream;
    Next next;
    bool matchesAll;
    char namePattern[MAX_PATH];
    // The pattern without a trailing ".*", or empty when it has none: as on Windows, that ending
    // also matches names without any dot ("abc*.*" finds "abc").
    char withoutDotStar[MAX_PATH];
    bool haveDirectoryInfo;
    struct stat directoryInfo;  // of the open directory, for "." and ".."
};

bool globMatch(const char* name, const char* pattern) {
    // Iterative * and ? matching with single-star backtracking.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '?' || (*pattern != '*' && *pattern == *name)) {
            ++name;
            ++pattern;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool matchesPattern(const FindState& state, const char* name) {
    if (state.matchesAll) return true;
    if (globMatch(name, state.namePattern)) return true;
    return state.withoutDotStar[0] != '\0' && globMatch(name, state.withoutDotStar);
}

DWORD errorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_PATH_NOT_FOUND;
    }
}

FILETIME toFileTime(const struct timespec& time) {
    int64_t intervals =
        (static_cast<int64_t>(time.tv_sec) + kEpochDifferenceSeconds) * kIntervalsPerSecond +
        time.tv_nsec / 100;
    if (intervals < 0) intervals = 0;  // FILETIME cannot go before 1601
    const auto bits = static_cast<uint64_t>(intervals);
    return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

// Fills the record for one name from its attributes. False when the name cannot be represented.
bool fillRecordFrom(const struct stat& info, const char* name, WIN32_FIND_DATAA* record) {
    const bool isDirectory = S_ISDIR(info.st_mode);
    const bool isDots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    DWORD attributes = 0;
    if (isDirectory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (name[0] == '.' && !isDots) attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;

    // Windows reports no size for directories.
    const uint64_t size = isDirectory ? 0 : static_cast<uint64_t>(info.st_size);

    // Every field is set, so the 320-byte record need not be cleared first; the names' bytes
    // after their terminators are left as they were.
    record->dwFileAttributes = attributes;
    record->ftCreationTime = toFileTime(info.st_ctim);
    record->ftLastAccessTime = toFileTime(info.st_atim);
    record->ftLastWriteTime = toFileTime(info.st_mtim);
    record->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    record->nFileSizeLow = static_cast<DWORD>(size);
    record->dwReserved0 = 0;
    record->dwReserved1 = 0;
    record->cAlternateFileName[0] = '\0';  // no short alias on POSIX file systems
    const size_t length = std::strlen(name);
    if (length >= sizeof record->cFileName) return false;  // cannot be represented
    std::memcpy(record->cFileName, name, length + 1);
    return true;
}

// Fills the record for one name of the open directory. False when the entry has gone.
bool fillRecord(int directory, const char* name, WIN32_FIND_DATAA* record) {
    struct stat info;
    if (fstatat(directory, name, &info, 0) != 0 &&
        fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    return fillRecordFrom(info, name, record);
}

// "." and ".." both carry the attributes of the directory being listed, as on NTFS, which keeps no
// entries of its own for them: one query of the open directory serves both.
bool fillDotsRecord(FindState* state, int directory, const char* name, WIN32_FIND_DATAA* record) {
    if (!state->haveDirectoryInfo) {
        if (fstat(directory, &state->directoryInfo) != 0) return false;
        state->haveDirectoryInfo = true;
    }
    return fillRecordFrom(state->directoryInfo, name, record);
}

// Moves to the next matching entry and fills the record; false at the end of the directory.
bool advance(FindState* state, WIN32_FIND_DATAA* record) {
    const int directory = dirfd(state->stream);
    while (state->next != Next::Stream) {
        const char* name = state->next == Next::Dot ? "." : "..";
        state->next = state->next == Next::Dot ? Next::DotDot : Next::Stream;
        if (matchesPattern(*state, name) && fillDotsRecord(state, directory, name, record)) {
            return true;
        }
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(state->stream);
        if (entry == nullptr) return false;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (matchesPattern(*state, name) && fillRecord(directory, name, record)) return true;
    }
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* record) {
    if (pattern == nullptr || record == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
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
    const size_t patternLength = std::strlen(namePattern);
    if (patternLength >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }

    auto* state = static_cast<FindState*>(std::malloc(sizeof(FindState)));
    if (state == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    state->stream = opendir(directory);
    if (state->stream == nullptr) {
        const int error = errno;
        std::free(state);
        SetLastError(errorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    state->next = Next::Dot;
    state->haveDirectoryInfo = false;
    state->matchesAll = std::strcmp(namePattern, "*.*") == 0 || std::strcmp(namePattern, "*") == 0;
    std::memcpy(state->namePattern, namePattern, patternLength + 1);
    const bool endsInDotStar = patternLength >= 2 && namePattern[patternLength - 2] == '.' &&
                               namePattern[patternLength - 1] == '*';
    const size_t shortLength = endsInDotStar ? patternLength - 2 : 0;
    std::memcpy(state->withoutDotStar, namePattern, shortLength);
    state->withoutDotStar[shortLength] = '\0';
    if (!advance(state, record)) {
        closedir(state->stream);
        std::free(state);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return state;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* record) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE || record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!advance(static_cast<FindState*>(find), record)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* state = static_cast<FindState*>(find);
    closedir(state->stream);
    std::free(state);
    return TRUE;
}
