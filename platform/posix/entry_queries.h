// The per-entry query of the POSIX stand-in's find functions: the attributes of names relative
// to an open directory, one at a time, or a batch at once through io_uring, whose kernel
// workers run the queries side by side. The ring belongs to one search and ends with it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// What a find record needs of an entry.
struct EntryInfo {
    mode_t mode;
    uint64_t size;
    struct timespec accessTime;
    struct timespec writeTime;
    struct timespec changeTime;
};

// The entry's target when it is a symbolic link, the link itself when the target is missing.
// False when the entry has gone.
bool queryEntry(int directory, const char* name, EntryInfo* info);

struct QueryRing;

// A ring for batches of up to `entries` names, or null where the system offers none (a kernel
// without io_uring, or one that refuses it); the caller then queries one name at a time.
QueryRing* openQueryRing(unsigned entries);
void closeQueryRing(QueryRing* ring);

// queryEntry for names[0..count), count at most the ring's size: found[i] tells whether
// infos[i] holds names[i]'s attributes. Every result equals what queryEntry gives.
void queryEntries(QueryRing* ring, int directory, const char* const* names, size_t count,
                  EntryInfo* infos, bool* found);
