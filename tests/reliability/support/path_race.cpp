// Makes a path change under a listing, for the race tests of the API: exchanges two paths
// (renameat2 RENAME_EXCHANGE) or re-creates a symbolic link to the same target, in a loop for a
// bounded time, and leaves them as they were. Also the writer that waits on a FIFO.
//   path_race exchange A B SECONDS    swaps A and B until SECONDS have passed
//   path_race relink LINK TARGET SECONDS   removes LINK and makes it again, pointing at TARGET
//   path_race write FIFO TEXT         opens FIFO for writing (waiting for a reader) and writes
// Prints the rounds made on standard output. Exit status 0, or 1 with the error on stderr.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

double now() {
    struct timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

int failed(const char* what, const char* path) {
    fprintf(stderr, "path_race: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

int exchange(const char* a, const char* b, double seconds) {
    const double end = now() + seconds;
    long rounds = 0;
    while (now() < end) {
        // Two exchanges a round: each path is back as it was at the end of every round.
        for (int i = 0; i < 2; ++i) {
            if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0) {
                return failed("renameat2", a);
            }
        }
        ++rounds;
    }
    printf("%ld\n", rounds);
    return 0;
}

int relink(const char* link, const char* target, double seconds) {
    const double end = now() + seconds;
    long rounds = 0;
    while (now() < end) {
        if (unlink(link) != 0) return failed("unlink", link);
        if (symlink(target, link) != 0) return failed("symlink", link);
        ++rounds;
    }
    printf("%ld\n", rounds);
    return 0;
}

int write(const char* fifo, const char* text) {
    const int fd = open(fifo, O_WRONLY);
    if (fd < 0) return failed("open", fifo);
    const size_t length = strlen(text);
    const ssize_t written = ::write(fd, text, length);
    close(fd);
    if (written != static_cast<ssize_t>(length)) return failed("write", fifo);
    printf("1\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "exchange") == 0) {
        return exchange(argv[2], argv[3], atof(argv[4]));
    }
    if (argc == 5 && strcmp(argv[1], "relink") == 0) {
        return relink(argv[2], argv[3], atof(argv[4]));
    }
    if (argc == 4 && strcmp(argv[1], "write") == 0) return write(argv[2], argv[3]);
    fprintf(stderr,
            "usage: path_race exchange A B SECONDS | relink LINK TARGET SECONDS | "
            "write FIFO TEXT\n");
    return 2;
}
