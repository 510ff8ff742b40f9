// The floor of the listing benchmark: the system calls a listing of one directory cannot do
// without (open the directory, read its entries, query each one relative to the open directory),
// with no Java object, no record buffer and no path building.
//
//   list_floor DIRECTORY [ROUNDS]
//
// Runs one untimed pass, then ROUNDS timed passes (default 1), and prints for each timed pass
// its wall time in nanoseconds and the number of entries it saw, on one line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Pass {
    long entries;
    unsigned long checksum;  // keeps the queries' results alive
};

bool isDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Follows symbolic links, falling back to the link itself, as the listing does.
bool listOnce(const char* directory, Pass* pass) {
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        close(fd);
        return false;
    }
    pass->entries = 0;
    pass->checksum = 0;
    for (const dirent* entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        if (isDots(entry->d_name)) continue;
        struct stat info;
        if (fstatat(fd, entry->d_name, &info, 0) != 0 &&
            fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        pass->checksum += static_cast<unsigned long>(info.st_mode) +
                          static_cast<unsigned long>(info.st_size) +
                          static_cast<unsigned long>(info.st_mtim.tv_nsec);
        ++pass->entries;
    }
    closedir(stream);
    return true;
}

long long nowNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: list_floor DIRECTORY [ROUNDS]\n");
        return 2;
    }
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
    Pass pass;
    if (rounds < 1 || !listOnce(argv[1], &pass)) {
        std::fprintf(stderr, "list_floor: cannot list %s\n", argv[1]);
        return 1;
    }
    volatile unsigned long keep = pass.checksum;  // the results must not be optimised away
    for (long i = 0; i < rounds; ++i) {
        const long long start = nowNanos();
        if (!listOnce(argv[1], &pass)) return 1;
        const long long elapsed = nowNanos() - start;
        keep = keep ^ pass.checksum;
        std::printf("%lld %ld\n", elapsed, pass.entries);
    }
    return 0;
}
