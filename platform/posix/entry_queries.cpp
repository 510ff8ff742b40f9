// The per-entry queries of the POSIX stand-in's find functions: fstatat one name at a time, or
// statx for a batch of names through io_uring where the build has liburing.
#include "entry_queries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#if VELMORA_HAVE_URING
#include <liburing.h>
#endif

namespace {

void fromStat(const struct stat& status, EntryInfo* info) {
    info->mode = status.st_mode;
    info->size = static_cast<uint64_t>(status.st_size);
    info->accessTime = status.st_atim;
    info->writeTime = status.st_mtim;
    info->changeTime = status.st_ctim;
}

}  // namespace

// The first fstatat follows a symbolic link. If it fails for any reason, the second describes the
// entry itself without following it, so a link whose target is missing still gets an answer. False
// only when both calls fail.
bool queryEntry(int directory, const char* name, EntryInfo* info) {
    struct stat status;
    if (fstatat(directory, name, &status, 0) != 0 &&
        fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    fromStat(status, info);
    return true;
}

#if VELMORA_HAVE_URING

// results holds one statx slot per ring entry. Slot i receives the answer for the name queued at
// position i, and that index travels through the ring as the request's user data.
struct QueryRing {
    io_uring ring;
    unsigned entries;
    struct statx* results;
};

namespace {

struct timespec fromStatxTime(const struct statx_timestamp& time) {
    struct timespec converted;
    converted.tv_sec = static_cast<time_t>(time.tv_sec);
    converted.tv_nsec = static_cast<long>(time.tv_nsec);
    return converted;
}

void fromStatx(const struct statx& status, EntryInfo* info) {
    info->mode = status.stx_mode;
    info->size = status.stx_size;
    info->accessTime = fromStatxTime(status.stx_atime);
    info->writeTime = fromStatxTime(status.stx_mtime);
    info->changeTime = fromStatxTime(status.stx_ctime);
}

// Reaps `count` completions; false when the ring fails, which leaves the rest unanswered.
bool reap(QueryRing* ring, size_t count, const char* const* names, int directory,
          EntryInfo* infos, bool* found) {
    for (size_t reaped = 0; reaped < count; ++reaped) {
        io_uring_cqe* completion = nullptr;
        int waited;
        do {
            waited = io_uring_wait_cqe(&ring->ring, &completion);
        } while (waited == -EINTR);
        if (waited < 0) return false;
        // Completions can arrive in any order, so the index stored with each request picks the
        // matching name and results slot.
        const auto i = static_cast<size_t>(completion->user_data);
        const int result = completion->res;
        // The index and result are read before the completion is marked seen, because marking it
        // seen hands the slot back to the ring.
        io_uring_cqe_seen(&ring->ring, completion);
        // A dangling link fails the query of its target: ask again the one-at-a-time way,
        // which falls back to the link itself.
        found[i] = result == 0 ? (fromStatx(ring->results[i], &infos[i]), true)
                               : queryEntry(directory, names[i], &infos[i]);
    }
    return true;
}

}  // namespace

// On any failure, whatever was already allocated is freed and null is returned, which sends the
// caller to one-at-a-time queries.
QueryRing* openQueryRing(unsigned entries) {
    auto* ring = static_cast<QueryRing*>(std::malloc(sizeof(QueryRing)));
    if (ring == nullptr) return nullptr;
    ring->entries = entries;
    ring->results = static_cast<struct statx*>(std::calloc(entries, sizeof(struct statx)));
    if (ring->results == nullptr) {
        std::free(ring);
        return nullptr;
    }
    if (io_uring_queue_init(entries, &ring->ring, 0) != 0) {
        std::free(ring->results);
        std::free(ring);
        return nullptr;
    }
    return ring;
}

void closeQueryRing(QueryRing* ring) {
    if (ring == nullptr) return;
    io_uring_queue_exit(&ring->ring);
    std::free(ring->results);
    std::free(ring);
}

void queryEntries(QueryRing* ring, int directory, const char* const* names, size_t count,
                  EntryInfo* infos, bool* found) {
    size_t queued = 0;
    // Queuing stops at the ring's size or when no submission slot is free. For example, with count
    // 10 and 8 entries, names 0 to 7 are queued and names 8 and 9 fall to the loop below.
    for (; queued < count && queued < ring->entries; ++queued) {
        io_uring_sqe* query = io_uring_get_sqe(&ring->ring);
        if (query == nullptr) break;
        // Flags 0 make statx follow symbolic links, as the first fstatat in queryEntry does, so
        // both paths describe the same file.
        io_uring_prep_statx(query, directory, names[queued], 0, STATX_BASIC_STATS,
                            &ring->results[queued]);
        io_uring_sqe_set_data64(query, queued);
    }
    // Only as many completions as the kernel accepted are awaited. If submission fails, or reap
    // fails partway, answered stays 0 and every name is asked again one at a time, overwriting any
    // answers already stored.
    int submitted = io_uring_submit(&ring->ring);
    size_t answered = 0;
    if (submitted > 0) {
        const auto accepted = static_cast<size_t>(submitted);
        if (reap(ring, accepted, names, directory, infos, found)) answered = accepted;
    }
    // Whatever the ring did not answer is asked the one-at-a-time way.
    for (size_t i = answered; i < count; ++i) found[i] = queryEntry(directory, names[i], &infos[i]);
}

#else

// Without liburing there is never a ring, so queryEntries ignores its ring argument and asks each
// name in turn.
QueryRing* openQueryRing(unsigned) { return nullptr; }

void closeQueryRing(QueryRing*) {}

void queryEntries(QueryRing*, int directory, const char* const* names, size_t count,
                  EntryInfo* infos, bool* found) {
    for (size_t i = 0; i < count; ++i) found[i] = queryEntry(directory, names[i], &infos[i]);
}

#endif
