// A fault injector for tests, preloaded into a JVM (LD_PRELOAD): it wraps the C library's
// directory reads, the stream reads readdir and readdir64 and the block read getdents64, and makes
// them fail in directories whose names ask for it. A directory named "read-fault-<entries>-<errno>"
// gives its first <entries> entries (".", ".." and names, as the system reads them), then fails
// every later read with <errno>; one named "read-fault-<entries>-<errno>-once" does so only until
// the first failure, which leaves a file "<directory>.fired" beside it. A block that would carry
// entries past the count is cut short, and the descriptor's position set back to the first entry
// left out, so that the failure falls exactly where the count asks. The fault follows the
// directory wherever it is opened from and however (open and fdopendir, opendir, open alone),
// since it is keyed on the path behind the descriptor. Each injected failure is appended to the
// file that VELMORA_READ_FAULT_LOG names, one line "<directory> <entries> <errno>", so that a
// test can show it happened.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    long entries;
    int error;
    bool once;
    bool blocksOnly;
    char directory[PATH_MAX];
};

// Entries read so far from each faulty stream or descriptor. A stream is keyed by its DIR
// pointer, a descriptor by its number: the two never meet, as no pointer is that small.
struct Stream {
    uintptr_t key;
    long read;
};
constexpr int kStreams = 64;
Stream streams[kStreams];
pthread_mutex_t streamsLock = PTHREAD_MUTEX_INITIALIZER;

uintptr_t keyOf(DIR* dir) { return reinterpret_cast<uintptr_t>(dir); }
uintptr_t keyOf(int fd) { return static_cast<uintptr_t>(fd) + 1; }

bool faultFor(int fd, Fault* fault) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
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
    fault->blocksOnly = fields == 3 && std::strcmp(rest, "blocks") == 0;
    if (fields == 3 && !fault->once && !fault->blocksOnly) return false;
    return true;
}

// Counts `more` entries read from the stream; the count before them.
long countRead(uintptr_t key, long more) {
    pthread_mutex_lock(&streamsLock);
    Stream* free = nullptr;
    long before = -1;
    for (Stream& stream : streams) {
        if (stream.key == key) {
            before = stream.read;
            stream.read += more;
            break;
        }
        if (stream.key == 0 && free == nullptr) free = &stream;
    }
    if (before < 0 && free != nullptr) {
        *free = Stream{key, more};
        before = 0;
    }
    pthread_mutex_unlock(&streamsLock);
    return before;
}

void forget(uintptr_t key) {
    pthread_mutex_lock(&streamsLock);
    for (Stream& stream : streams) {
        if (stream.key == key) stream = Stream{0, 0};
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

// True when a once-only fault has fired already, and reads go through.
bool spent(const Fault& fault) {
    char fired[PATH_MAX + 8];
    std::snprintf(fired, sizeof fired, "%s.fired", fault.directory);
    return fault.once && access(fired, F_OK) == 0;
}

// Records the failure about to be injected; returns its errno.
int fire(const Fault& fault) {
    if (fault.once) {
        char fired[PATH_MAX + 8];
        std::snprintf(fired, sizeof fired, "%s.fired", fault.directory);
        appendLine(fired, "");
    }
    char line[PATH_MAX + 64];
    std::snprintf(line, sizeof line, "%s %ld %d\n", fault.directory, fault.entries, fault.error);
    appendLine(std::getenv("VELMORA_READ_FAULT_LOG"), line);
    return fault.error;
}

template <typename Entry>
Entry* readEntry(DIR* dir, const char* symbol) {
    const int saved = errno;
    Fault fault;
    if (faultFor(dirfd(dir), &fault) && !fault.blocksOnly && !spent(fault) &&
        countRead(keyOf(dir), 1) >= fault.entries) {
        errno = fire(fault);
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
    forget(keyOf(dir));
    auto* real = reinterpret_cast<int (*)(DIR*)>(dlsym(RTLD_NEXT, "closedir"));
    return real(dir);
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) {
    auto* real = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "getdents64"));
    const int saved = errno;
    Fault fault;
    if (!faultFor(fd, &fault) || spent(fault)) {
        errno = saved;
        return real(fd, buffer, length);
    }
    const long before = countRead(keyOf(fd), 0);
    if (before >= fault.entries) {
        errno = fire(fault);
        return -1;
    }
    errno = saved;
    const ssize_t bytes = real(fd, buffer, length);
    if (bytes <= 0) return bytes;
    // Keeps the entries up to the count, and sets the position back to the first one cut.
    auto* block = static_cast<char*>(buffer);
    long kept = 0;
    ssize_t used = 0;
    while (used < bytes && before + kept < fault.entries) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(block + used);
        used += entry->d_reclen;
        ++kept;
        if (used < bytes && before + kept == fault.entries) {
            lseek(fd, static_cast<off_t>(entry->d_off), SEEK_SET);
        }
    }
    countRead(keyOf(fd), kept);
    return used;
}

extern "C" int close(int fd) {
    forget(keyOf(fd));
    auto* real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    return real(fd);
}
