// The launcher's directory change, program start and command interpreter on Linux. A program
// counts as started once exec has loaded it; a close-on-exec pipe tells the parent which way the
// child's exec went, so a failed start is never mistaken for a started program.
#include "runtime.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_program.h"

namespace runtime {
namespace {

constexpr char kInterpreter[] = "/bin/sh";
// Where execvp looks when PATH is unset (glibc's confstr(_CS_PATH)).
constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";
constexpr int kNotLoaded = 127;

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The paths tried for a name without a slash: one per non-empty PATH entry, the entry, a slash
// and the name, each ended by a NUL and the list by an empty path. An empty entry, which names
// the current directory to execvp, is skipped: there a program runs only when named with a
// slash.
struct PathCandidates {
    char* list;
    size_t size;
};

// Built before the fork: between fork and exec the child may call only what is async-signal-
// safe, which leaves out malloc and free. The list is a mapping of its own rather than a heap
// block, so the child, which ends without giving it back, leaves no heap block behind (memcheck
// checks the children too); the parent unmaps it. False when there is no memory for it.
bool listPathCandidates(const char* program, const char* path, PathCandidates* candidates) {
    const size_t programLength = strlen(program);
    size_t size = 1;
    for (const char* entry = path; *entry != '\0';) {
        const char* end = entry;
        while (*end != '\0' && *end != ':') ++end;
        if (end > entry) size += static_cast<size_t>(end - entry) + 1 + programLength + 1;
        entry = *end == '\0' ? end : end + 1;
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    char* out = static_cast<char*>(mapped);
    for (const char* entry = path; *entry != '\0';) {
        const char* end = entry;
        while (*end != '\0' && *end != ':') ++end;
        const size_t length = static_cast<size_t>(end - entry);
        if (length > 0) {
            memcpy(out, entry, length);
            out[length] = '/';
            memcpy(out + length + 1, program, programLength + 1);
            out += length + 1 + programLength + 1;
        }
        entry = *end == '\0' ? end : end + 1;
    }
    *out = '\0';
    *candidates = {static_cast<char*>(mapped), size};
    return true;
}

void releasePathCandidates(const PathCandidates& candidates) {
    if (candidates.list != nullptr) munmap(candidates.list, candidates.size);
}

// Runs in the forked child and returns only when no candidate could be loaded, with the error
// that says most: a file that exists but cannot be run beats a name that was found nowhere.
// `program` is tried first unless it is nullptr (a name looked for along PATH only). Calls
// nothing but execv and reads errno, both safe after fork.
int loadProgram(const char* program, char* const* arguments, const char* candidates) {
    int error = ENOENT;
    if (program != nullptr) {
        execv(program, arguments);
        error = errno;
    }
    for (const char* candidate = candidates; candidate != nullptr && *candidate != '\0';) {
        execv(candidate, arguments);
        if (isMissing(error) || !isMissing(errno)) error = errno;
        while (*candidate != '\0') ++candidate;
        ++candidate;
    }
    return error;
}

}  // namespace

pid_t startProgram(const char* program, const char* const* arguments, bool searchPath) {
    const bool searched = searchPath && strchr(program, '/') == nullptr;
    const char* path = searched ? getenv("PATH") : nullptr;
    if (searched && path == nullptr) path = kDefaultSearchPath;
    PathCandidates candidates{nullptr, 0};
    if (path != nullptr && !listPathCandidates(program, path, &candidates)) {
        errno = ENOMEM;
        return -1;
    }
    int loadReport[2];
    if (pipe2(loadReport, O_CLOEXEC) != 0) {
        int error = errno;
        releasePathCandidates(candidates);
        errno = error;
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        close(loadReport[0]);
        int error = loadProgram(searched ? nullptr : program, const_cast<char* const*>(arguments),
                                candidates.list);
        // Four bytes into an empty pipe are written whole; should the write fail all the same,
        // the child has no other way left to tell. Its copy of the list ends with it.
        ssize_t written = write(loadReport[1], &error, sizeof error);
        (void)written;
        _exit(kNotLoaded);
    }
    int error = child < 0 ? errno : 0;
    close(loadReport[1]);
    if (child > 0) {
        ssize_t got;
        do {
            got = read(loadReport[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        } else {
            error = 0;
        }
    }
    close(loadReport[0]);
    releasePathCandidates(candidates);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return child;
}

bool runThroughInterpreter(const char* interpreter, const char* line, int* status) {
    const char* const arguments[] = {"sh", "-c", line, nullptr};
    pid_t child = startProgram(interpreter, arguments, false);
    if (child < 0) return false;
    int waitStatus = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &waitStatus, 0);
    } while (waited < 0 && errno == EINTR);
    // The interpreter ran; should the wait fail all the same, its status is unknown: -1, as
    // the Windows side reports it, and it is not started again.
    if (waited < 0) {
        *status = -1;
    } else {
        *status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
    return true;
}

int changeDirectory(const char* directory) { return chdir(directory) == 0 ? 0 : -1; }

intptr_t startFromPathAndExit(const char* program, const char* const* arguments) {
    if (startProgram(program, arguments, true) < 0) return -1;
    // As on Windows the caller ends here, without running its exit handlers.
    _exit(0);
}

intptr_t startFileAndExit(const char* program, const char* const* arguments) {
    if (startProgram(program, arguments, false) < 0) return -1;
    _exit(0);
}

bool isFile(const char* path) {
    struct stat attributes;
    return stat(path, &attributes) == 0 && !S_ISDIR(attributes.st_mode);
}

char* currentDirectory() { return getcwd(nullptr, 0); }

char* systemInterpreterPath() { return strdup(kInterpreter); }

}  // namespace runtime
