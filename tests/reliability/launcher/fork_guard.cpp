// Preloaded into the launcher by the forked-child tests: watches what a forked child of the
// launcher calls before it execs or ends. Between fork and exec only async-signal-safe calls
// belong in a child (another thread of the parent may have held the allocator's lock at the
// fork), so any call of malloc, calloc, realloc or free there is written down. The log, named
// by LAUNCHER_FORK_LOG, gets "F" from each forked child as it starts, which shows that the
// guard was in place, and "A" for each allocator call a child makes.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

// A preloaded library has nowhere else to keep them: the log, and whether this process is a
// forked child that has not yet exec'd (exec replaces the whole image, and the mark with it).
int logFile = -1;
bool inForkedChild = false;

void note(const char* mark) {
    if (logFile >= 0) {
        ssize_t written = write(logFile, mark, 1);
        (void)written;
    }
}

void noteAllocatorCall() {
    if (inForkedChild) note("A");
}

// What the launcher starts is not watched: its own children are none of the launcher's doing.
__attribute__((constructor)) void openLog() {
    const char* path = getenv("LAUNCHER_FORK_LOG");
    if (path != nullptr) logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" {

pid_t fork() {
    using Fork = pid_t (*)();
    const auto realFork = reinterpret_cast<Fork>(dlsym(RTLD_NEXT, "fork"));
    pid_t child = realFork();
    if (child == 0) {
        inForkedChild = true;
        note("F");
    }
    return child;
}

void* malloc(size_t size) {
    noteAllocatorCall();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    noteAllocatorCall();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    noteAllocatorCall();
    return __libc_realloc(block, size);
}

void free(void* block) {
    noteAllocatorCall();
    __libc_free(block);
}

}  // extern "C"
