// The find functions of the POSIX stand-in: a directory stream filtered by the pattern's last
// component, each match reported as a WIN32_FIND_DATAA record, or as a WIN32_FIND_DATAW record
// by the wide functions, which are the narrow ones with their names converted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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

FILETIME toFileTime(const struct timespec& time) {
    int64_t intervals =
        (static_cast<int64_t>(time.tv_sec) + kEpochDifferenceSeconds) * kIntervalsPerSecond +
        time.tv_nsec / 100;
    if (intervals < 0) intervals = 0;  // FILETIME cannot go before 1601
    const auto bits = static_cast<uint64_t>(intervals);
    return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

// How a step of the search ended; after Failed the Win32 error is in *error.
enum class Step { Found, Gone, End, Failed };

// Fills the record for one name from its attributes. Failed when the name cannot be represented.
Step fillRecordFrom(const struct stat& info, const char* name, WIN32_FIND_DATAA* record,
                    DWORD* error) {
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
    if (length >= sizeof record->cFileName) {  // cannot be represented
        *error = ERROR_FILENAME_EXCED_RANGE;
        return Step::Failed;
    }
    std::memcpy(record->cFileName, name, length + 1);
    return Step::Found;
}

// Fills the record for one name of the open directory. Gone when the entry was removed after the
// directory was read; Failed when its attributes cannot be read for any other reason (a directory
// that may be read but not searched, an I/O error): leaving it out would report a short
// directory as whole.
Step fillRecord(int directory, const char* name, WIN32_FIND_DATAA* record, DWORD* error) {
    struct stat info;
    if (fstatat(directory, name, &info, 0) != 0 &&
        fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Step::Gone;
        *error = win32ErrorFromErrno(errno);
        return Step::Failed;
    }
    return fillRecordFrom(info, name, record, error);
}

// "." and ".." both carry the attributes of the directory being listed, as on NTFS, which keeps no
// entries of its own for them: one query of the open directory serves both.
Step fillDotsRecord(FindState* state, int directory, const char* name, WIN32_FIND_DATAA* record,
                    DWORD* error) {
    if (!state->haveDirectoryInfo) {
        if (fstat(directory, &state->directoryInfo) != 0) {
            *error = win32ErrorFromErrno(errno);
            return Step::Failed;
        }
        state->haveDirectoryInfo = true;
    }
    return fillRecordFrom(state->directoryInfo, name, record, error);
}

// Moves to the next matching entry and fills the record: Found, End at the end of the directory,
// or Failed when the directory cannot be read further. A failed read is never taken for the end.
Step advance(FindState* state, WIN32_FIND_DATAA* record, DWORD* error) {
    const int directory = dirfd(state->stream);
    while (state->next != Next::Stream) {
        const char* name = state->next == Next::Dot ? "." : "..";
        state->next = state->next == Next::Dot ? Next::DotDot : Next::Stream;
        if (matchesPattern(*state, name))
            return fillDotsRecord(state, directory, name, record, error);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(state->stream);
        if (entry == nullptr) {
            if (errno == 0) return Step::End;
            *error = win32ErrorFromErrno(errno);
            return Step::Failed;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!matchesPattern(*state, name)) continue;
        const Step step = fillRecord(directory, name, record, error);
        if (step != Step::Gone) return step;
    }
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* record) {
    if (pattern == nullptr || record == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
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
        SetLastError(win32ErrorFromErrno(error));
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
    const Step step = advance(state, record, &failure);
    if (step != Step::Found) {
        closedir(state->stream);
        std::free(state);
        SetLastError(step == Step::End ? ERROR_FILE_NOT_FOUND : failure);
        return INVALID_HANDLE_VALUE;
    }
    return state;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* record) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE || record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    if (injectedFindFailure(&error)) {
        SetLastError(error);
        return FALSE;
    }
    const Step step = advance(static_cast<FindState*>(find), record, &error);
    if (step != Step::Found) {
        SetLastError(step == Step::End ? ERROR_NO_MORE_FILES : error);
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

namespace {

template <size_t N, size_t M>
void toWideName(const CHAR (&name)[N], WCHAR (&wide)[M]) {
    static_assert(M >= N, "a name never takes more units than bytes");
    const int units = decodeNameUnits(name, std::strlen(name), wide, M - 1);
    wide[units < 0 ? 0 : units] = u'\0';
}

void toWideRecord(const WIN32_FIND_DATAA& narrow, WIN32_FIND_DATAW* wide) {
    wide->dwFileAttributes = narrow.dwFileAttributes;
    wide->ftCreationTime = narrow.ftCreationTime;
    wide->ftLastAccessTime = narrow.ftLastAccessTime;
    wide->ftLastWriteTime = narrow.ftLastWriteTime;
    wide->nFileSizeHigh = narrow.nFileSizeHigh;
    wide->nFileSizeLow = narrow.nFileSizeLow;
    wide->dwReserved0 = narrow.dwReserved0;
    wide->dwReserved1 = narrow.dwReserved1;
    toWideName(narrow.cFileName, wide->cFileName);
    toWideName(narrow.cAlternateFileName, wide->cAlternateFileName);
}

}  // namespace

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
    WIN32_FIND_DATAA narrow;
    const HANDLE search = FindFirstFileA(bytes, &narrow);
    if (search != INVALID_HANDLE_VALUE) toWideRecord(narrow, record);
    return search;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* record) {
    WIN32_FIND_DATAA narrow;
    if (!FindNextFileA(find, record == nullptr ? nullptr : &narrow)) return FALSE;
    toWideRecord(narrow, record);
    return TRUE;
}
