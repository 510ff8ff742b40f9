// The floor of the listing benchmark: the system calls a listing of one directory cannot do
// without (open the directory, read its entries, query each one relative to the open directory),
// with no Java object, no record buffer and no path building.
//
//   list_floor [--batched] DIRECTORY [ROUNDS]
//
// Runs one untimed pass, then ROUNDS timed passes (default 1), and prints for each timed pass
// its wall time in nanoseconds and the number of entries it saw, on one line. With --batched
// the queries go through the same batches as the listing's (io_uring statx, 128 names at a
// time, where the build has liburing): the floor of the batched listing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "entry_queries.h"

namespace {

struct Pass {
    long entries;
    unsigned long checksum;  // keeps the queries' results alive
};

constexpr size_t kBatchSize = 128;

struct Batch {
    char names[kBatchSize][NAME_MAX + 1];
    const char* namePointers[kBatchSize];
    EntryInfo infos[kBatchSize];
    bool found[kBatchSize];
};

void addEntry(const EntryInfo& info, Pass* pass) {
    pass->checksum += static_cast<unsigned long>(info.mode) + info.size +
                      static_cast<unsigned long>(info.writeTime.tv_nsec);
    ++pass->entries;
}

bool isDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads names in batches and queries each batch at once, as the listing's find functions do.
bool listBatchedOnce(const char* directory, Batch* batch, Pass* pass) {
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        close(fd);
        return false;
    }
    QueryRing* ring = openQueryRing(kBatchSize);
    pass->entries = 0;
    pass->checksum = 0;
    for (bool more = true; more;) {
        size_t count = 0;
        while (count < kBatchSize) {
            const dirent* entry = readdir(stream);
            if (entry == nullptr) {
                more = false;
                break;
            }
            if (isDots(entry->d_name)) continue;
            std::memcpy(batch->names[count], entry->d_name, std::strlen(entry->d_name) + 1);
            batch->namePointers[count] = batch->names[count];
            ++count;
        }
        if (ring != nullptr) {
            queryEntries(ring, fd, batch->namePointers, count, batch->infos, batch->found);
        } else {
            for (size_t i = 0; i < count; ++i) {
                batch->found[i] = queryEntry(fd, batch->names[i], &batch->infos[i]);
            }
        }
        for (size_t i = 0; i < count; ++i) {
            if (batch->found[i]) addEntry(batch->infos[i], pass);
        }
    }
    closeQueryRing(ring);
    closedir(stream);
    return true;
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
    const bool batched = argc > 1 && std::strcmp(argv[1], "--batched") == 0;
    if (batched) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: list_floor [--batched] DIRECTORY [ROUNDS]\n");
        return 2;
    }
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
    auto* batch = static_cast<Batch*>(std::malloc(sizeof(Batch)));
    auto listPass = [&](Pass* pass) {
        return batched ? listBatchedOnce(argv[1], batch, pass) : listOnce(argv[1], pass);
    };
    Pass pass;
    if (batch == nullptr || rounds < 1 || !listPass(&pass)) {
        std::fprintf(stderr, "list_floor: cannot list %s\n", argv[1]);
        return 1;
    }
    volatile unsigned long keep = pass.checksum;  // the results must not be optimised away
    for (long i = 0; i < rounds; ++i) {
        const long long start = nowNanos();
        if (!listPass(&pass)) return 1;
        const long long elapsed = nowNanos() - start;
        keep = keep ^ pass.checksum;
        std::printf("%lld %ld\n", elapsed, pass.entries);
    }
    std::free(batch);
    return 0;
}
