// The floor of the listing benchmark: the system calls a listing of one directory cannot do
// without (open the directory, read its entries, query each one relative to the open directory,
// "." and ".." included, as the find functions report them too), with no Java object, no record
// buffer and no path building.
//
//   list_floor DIRECTORY [ROUNDS]        one directory
//   list_floor --each PARENT [ROUNDS]    every subdirectory of PARENT, one after another
//
// Runs one untimed pass, then ROUNDS timed passes (default 1), and prints for each timed pass
// its wall time in nanoseconds and the number of entries it saw ("." and ".." not counted), on
// one line. With --each the subdirectories are found once, before the untimed pass.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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
    for (const dirent* entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        struct stat info;
        if (fstatat(fd, entry->d_name, &info, 0) != 0 &&
            fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        pass->checksum += static_cast<unsigned long>(info.st_mode) +
                          static_cast<unsigned long>(info.st_size) +
                          static_cast<unsigned long>(info.st_mtim.tv_nsec);
        if (!isDots(entry->d_name)) ++pass->entries;
    }
    closedir(stream);
    return true;
}

bool listAll(const std::vector<std::string>& directories, Pass* pass) {
    pass->entries = 0;
    pass->checksum = 0;
    for (const std::string& directory : directories) {
        if (!listOnce(directory.c_str(), pass)) return false;
    }
    return true;
}

// The subdirectories of parent as paths, in the order the directory returns them.
bool findSubdirectories(const char* parent, std::vector<std::string>* directories) {
    DIR* stream = opendir(parent);
    if (stream == nullptr) return false;
    for (const dirent* entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        if (entry->d_type == DT_DIR && !isDots(entry->d_name)) {
            directories->push_back(std::string(parent) + "/" + entry->d_name);
        }
    }
    closedir(stream);
    return !directories->empty();
}

long long nowNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const bool each = argc >= 2 && std::strcmp(argv[1], "--each") == 0;
    const int first = each ? 2 : 1;
    if (argc < first + 1 || argc > first + 2) {
        std::fprintf(stderr, "usage: list_floor [--each] DIRECTORY [ROUNDS]\n");
        return 2;
    }
    const char* target = argv[first];
    const long rounds = argc == first + 2 ? std::strtol(argv[first + 1], nullptr, 10) : 1;
    std::vector<std::string> directories;
    if (!each) {
        directories.push_back(target);
    } else if (!findSubdirectories(target, &directories)) {
        std::fprintf(stderr, "list_floor: no subdirectories in %s\n", target);
        return 1;
    }
    Pass pass;
    if (rounds < 1 || !listAll(directories, &pass)) {
        std::fprintf(stderr, "list_floor: cannot list %s\n", target);
        return 1;
    }
    volatile unsigned long keep = pass.checksum;  // the results must not be optimised away
    for (long i = 0; i < rounds; ++i) {
        const long long start = nowNanos();
        if (!listAll(directories, &pass)) return 1;
        const long long elapsed = nowNanos() - start;
        keep = keep ^ pass.checksum;
        std::printf("%lld %ld\n", elapsed, pass.entries);
    }
    return 0;
}
