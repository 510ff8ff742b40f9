// The floor of the listing benchmark as a program of its own (floor_walk.h says what it does).
//
//   list_floor [--cpu] DIRECTORY [ROUNDS]        one directory
//   list_floor [--cpu] --each PARENT [ROUNDS]    every subdirectory of PARENT, one after another
//
// Runs one untimed pass, then ROUNDS timed passes (default 1), and prints for each timed pass
// its time in nanoseconds (wall time, or with --cpu the process's CPU time, user and system) and
// the number of entries it saw ("." and ".." not counted), on one line. With --each the
// subdirectories are found once, before the untimed pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "floor_walk.h"

namespace {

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

long long nowNanos(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    const bool cpu = argc >= 2 && std::strcmp(argv[1], "--cpu") == 0;
    const clockid_t clock = cpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
    const int option = cpu ? 2 : 1;
    const bool each = argc >= option + 1 && std::strcmp(argv[option], "--each") == 0;
    const int first = each ? option + 1 : option;
    if (argc < first + 1 || argc > first + 2) {
        std::fprintf(stderr, "usage: list_floor [--cpu] [--each] DIRECTORY [ROUNDS]\n");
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
        const long long start = nowNanos(clock);
        if (!listAll(directories, &pass)) return 1;
        const long long elapsed = nowNanos(clock) - start;
        keep = keep ^ pass.checksum;
        std::printf("%lld %ld\n", elapsed, pass.entries);
    }
    return 0;
}
