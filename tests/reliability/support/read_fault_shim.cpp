// A fault injector for tests, preloaded into a JVM (LD_PRELOAD): it wraps the C library's
// directory reads, readdir and readdir64, and makes them fail in directories whose names ask for
// it. A directory named "read-fault-<entries>-<errno>" gives its first <entries> entries (".",
// ".." and names, as the system reads them), then fails every later read with <errno>; one named
// "read-fault-<entries>-<errno>-once" does so only until the first failure, which leaves a file
// "<directory>.fired" beside it. The fault follows the directory wherever it is opened from and
// however (open and fdopendir, opendir), since it is keyed on the path behind the stream's
// descriptor. Each injected failure is appended to the file that VELMORA_READ_FAULT_LOG names,
// one line "<directory> <entries> <errno>", so that a test can show it happened.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    long entries;
    int error;
    bool once;
    char directory[PATH_MAX];
};

// Entries read so far from each faulty stream, by its DIR pointer.
struct Stream {
    DIR* dir;
    long read;
};
constexpr int kStreams = 64;
Stream streams[kStreams];
pthread_mutex_t streamsLock = PTHREAD_MUTEX_INITIALIZER;

bool faultFor(DIR* dir, Fault* fault) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(dir));
    const ssize_t length = readlink(link, fault->directory, sizeof fault->directory - 1);
    if (length <= 0) return false;
    fault->directory[length] = '\0';
    const char* slash = std::strrchr(fault->directory, '/');
    const char* name = slash == nullptr ? fault->directory : slash + 1;
    char rest[8] = "";
    const int fields =
        std::sscanf(name, "read-fault-%ld-%d-%7s", &fault->entries, &fault->error, rest);
    if (fields < 2) return false;
    fault->once = fields == 3 && std::strcmp(rest, "once") == 0;
    if (fields == 3 && !fault->once) return false;
    return true;
}

// Counts one more entry read from the stream; the count before it.
long countRead(DIR* dir) {
    pthread_mutex_lock(&streamsLock);
    Stream* free = nullptr;
    long before = -1;
    for (Stream& stream : streams) {
        if (stream.dir == dir) {
            before = stream.read++;
            break;
        }
        if (stream.dir == nullptr && free == nullptr) free = &stream;
    }
    if (before < 0 && free != nullptr) {
        *free = Stream{dir, 1};
        before = 0;
    }
    pthread_mutex_unlock(&streamsLock);
    return before;
}

void forget(DIR* dir) {
    pthread_mutex_lock(&streamsLock);
    for (Stream& stream : streams) {
        if (stream.dir == dir) stream = Stream{nullptr, 0};
    }
    pthread_mutex_unlock(&streamsLock);
}

void appendLine(const char* file, const char* line) {
    if (file == nullptr) return;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const ssize_t written = write(fd, line, std::strlen(line));
    (void)written;
    close(fd);
}

// True when this read is to fail: the stream has given its entries, and a once-only fault has
// not fired yet.
bool injectFailure(DIR* dir, int* error) {
    Fault fault;
    if (!faultFor(dir, &fault)) return false;
    char fired[PATH_MAX + 8];
    std::snprintf(fired, sizeof fired, "%s.fired", fault.directory);
    if (fault.once && access(fired, F_OK) == 0) return false;
    if (countRead(dir) < fault.entries) return false;
    if (fault.once) appendLine(fired, "");
    char line[PATH_MAX + 64];
    std::snprintf(line, sizeof line, "%s %ld %d\n", fault.directory, fault.entries, fault.error);
    appendLine(std::getenv("VELMORA_READ_FAULT_LOG"), line);
    *error = fault.error;
    return true;
}

template <typename Entry>
Entry* readEntry(DIR* dir, const char* symbol) {
    const int saved = errno;
    int error = 0;
    if (injectFailure(dir, &error)) {
        errno = error;
        return nullptr;
    }
    errno = saved;
    auto* real = reinterpret_cast<Entry* (*)(DIR*)>(dlsym(RTLD_NEXT, symbol));
    return real(dir);
}

}  // namespace

extern "C" struct dirent* readdir(DIR* dir) { return readEntry<struct dirent>(dir, "readdir"); }

extern "C" struct dirent64* readdir64(DIR* dir) {
    return readEntry<struct dirent64>(dir, "readdir64");
}

extern "C" int closedir(DIR* dir) {
    forget(dir);
    auto* real = reinterpret_cast<int (*)(DIR*)>(dlsym(RTLD_NEXT, "closedir"));
    return real(dir);
}
