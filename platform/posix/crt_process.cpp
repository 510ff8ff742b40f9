// The POSIX stand-in of the C runtime's directory change, program start and command interpreter.
// A program counts as started once exec has loaded it; a close-on-exec pipe tells the parent
// which way the child's exec went, so a failed start is never mistaken for a started program.
#include "crt_process.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crt_subset.h"

namespace crt {
namespace {

constexpr char kInterpreter[] = "/bin/sh";
constexpr int kNotLoaded = 127;

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// Runs in the forked child and returns only when no candidate could be loaded, with the error
// that says most: a file that exists but cannot be run beats a name that was found nowhere.
// `candidate` has room for the longest PATH entry, a slash and the program name.
int loadProgram(const char* program, char* const* arguments, const char* path, char* candidate) {
    execv(program, arguments);
    int error = errno;
    for (const char* entry = path; entry != nullptr;) {
        const char* end = entry;
        while (*end != '\0' && *end != ':') ++end;
        // An empty entry names the current directory, where the name was already tried.
        size_t length = static_cast<size_t>(end - entry);
        if (length > 0) {
            memcpy(candidate, entry, length);
            candidate[length] = '/';
            strcpy(candidate + length + 1, program);
            execv(candidate, arguments);
            if (isMissing(error) || !isMissing(errno)) error = errno;
        }
        entry = *end == '\0' ? nullptr : end + 1;
    }
    return error;
}

}  // namespace

pid_t startProgram(const char* program, const char* const* arguments, bool searchPath) {
    const char* path = searchPath && strchr(program, '/') == nullptr ? getenv("PATH") : nullptr;
    // Built before the fork, so the child has nothing to allocate.
    char* candidate = nullptr;
    if (path != nullptr) {
        candidate = static_cast<char*>(malloc(strlen(path) + strlen(program) + 2));
        if (candidate == nullptr) {
            errno = ENOMEM;
            return -1;
        }
    }
    int loadReport[2];
    if (pipe2(loadReport, O_CLOEXEC) != 0) {
        int error = errno;
        free(candidate);
        errno = error;
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        close(loadReport[0]);
        int error = loadProgram(program, const_cast<char* const*>(arguments), path, candidate);
        // Four bytes into an empty pipe are written whole; should the write fail all the same,
        // the child has no other way left to tell.
        ssize_t written = write(loadReport[1], &error, sizeof error);
        (void)written;
        // The child's copy of the buffer is its own to give back, as every block is.
        free(candidate);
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
    free(candidate);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return child;
}

int runInterpreter(const char* interpreter, const char* line) {
    const char* const arguments[] = {"sh", "-c", line, nullptr};
    pid_t child = startProgram(interpreter, arguments, false);
    if (child < 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int _chdir(const char* directory) { return chdir(directory) == 0 ? 0 : -1; }

intptr_t _execvp(const char* program, const char* const* arguments) {
    if (startProgram(program, arguments, true) < 0) return -1;
    // As on Windows the caller ends here, without running its exit handlers.
    _exit(0);
}

int system(const char* line) { return runInterpreter(kInterpreter, line); }

}  // namespace crt
