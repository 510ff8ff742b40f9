// Preloaded into the launcher by the malformed-argument tests: records every program the
// launcher asks to load (each execv, with its arguments) in the file named by
// LAUNCHER_START_LOG, and whether the load failed. An attempt is written before it is made, so
// one that is not followed by a failure is a program that was started.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

void writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

// An attempt is "+", the number of arguments, the path and each argument, every field ended by
// a NUL byte so that arguments holding spaces, quotes, newlines or nothing stay apart. A failed
// attempt is followed by "-".
extern "C" int execv(const char* path, char* const argv[]) {
    using Execv = int (*)(const char*, char* const[]);
    const auto realExecv = reinterpret_cast<Execv>(dlsym(RTLD_NEXT, "execv"));
    const char* logPath = getenv("LAUNCHER_START_LOG");
    if (logPath == nullptr) return realExecv(path, argv);
    int log = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) _exit(126);
    size_t count = 0;
    while (argv[count] != nullptr) ++count;
    char header[32];
    int headerLength = snprintf(header, sizeof header, "+%zu", count);
    writeAll(log, header, static_cast<size_t>(headerLength) + 1);
    writeAll(log, path, strlen(path) + 1);
    for (size_t i = 0; i < count; ++i) writeAll(log, argv[i], strlen(argv[i]) + 1);
    // What the launcher starts is not watched in turn.
    unsetenv("LD_PRELOAD");
    int result = realExecv(path, argv);
    int error = errno;  // the launcher reads it to pick the failure it reports
    writeAll(log, "-", 1);
    close(log);
    errno = error;
    return result;
}
