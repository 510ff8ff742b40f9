// listing_bench.exe: times Velmora.dll on Windows (or Wine) against an enumerate-only floor, in
// one process, round after round:
//   listing_bench [--rounds N] [--warmup N] [--min-ms MS] [--seed N] [--copy-block BYTES]
//                 [--copy-keep] DIRECTORY...
// The listing is the DLL's export called as the JVM calls it, through the fake JNI environment of
// the test host, two ways: "listing", whose builder makes an element object per entry in the
// fake's object table (the fake's bookkeeping counts, a JVM's own work does not), and "lean",
// whose builder reads and checks the char[] and long[] the DLL hands it but makes no element (the
// DLL's work all there, the fake's per-entry objects left out; the JVM makes those itself), and
// whose arrays are made in memory kept from one listing to the next (fakejni::LeanStorage), as a
// JVM makes them in a heap touched up front, not in fresh pages of the C heap at every call. The
// floor is FindFirstFileW/FindNextFileW over the same directory, counting the entries: what any
// listing must do and nothing else. The copy floor is the floor that also copies each entry's
// facts (a 40-byte header, as the DLL keeps them) and its name into blocks asked of the process
// heap as the DLL asks for its own (--copy-block, default 64 KiB), all freed at the end: what any listing that keeps the
// whole directory before it returns must do besides, and what the rules of the DLL (every entry
// kept before the search is closed, no memory kept between calls) force on it.
//
// The clock is the CPU time of this thread (GetThreadTimes, user and kernel), which the other
// work of a shared machine disturbs far less than the wall time. Wine reads it from the kernel in
// clock ticks (10 ms) and does not implement QueryThreadCycleTime, so one listing is too short to
// time alone: in each round every way lists the directory again and again until --min-ms of CPU
// time (default 1000) has gone into its calls, and its figure is the CPU time per listing. Only
// the calls are timed, each on its own, and their times summed: a tick falls inside or outside a
// call by chance, so the sum is unbiased and its error stays near a tick in --min-ms. Each
// directory gets its rounds in turn; each round runs the four ways in an order drawn at random
// (--seed repeats one), so that none always meets a warmer cache. It prints for each directory,
// as soon as its rounds are done, the medians and extremes of each way and the ratio to the
// floor, of the medians and as the median of the rounds' own ratios (a slow phase of the machine
// then weighs on both sides alike), and of the listing to the copy floor, pairwise. Not a test: it
// asserts no speed, it only fails when a listing does not hold every entry, or the lean builder
// did not read every path's chars.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fake_jni.h"

namespace {

using ListFiles = jobjectArray(JNICALL*)(JNIEnv*, jclass, jstring);

// This thread's CPU time, user and kernel, in units of 100 ns.
unsigned long long threadCpu() {
    FILETIME creation;
    FILETIME exit;
    FILETIME kernel;
    FILETIME user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return 0;
    const auto units = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return units(kernel) + units(user);
}

// The smallest step of the clock, in units of 100 ns (0 when it did not move): the thread spins
// until the clock has moved a few times, for two seconds at most.
unsigned long long clockTick() {
    unsigned long long tick = ~0ULL;
    unsigned long long last = threadCpu();
    const ULONGLONG end = GetTickCount64() + 2000;
    for (int steps = 0; steps < 5 && GetTickCount64() < end;) {
        const unsigned long long now = threadCpu();
        if (now != last) {
            tick = std::min(tick, now - last);
            last = now;
            ++steps;
        }
    }
    return tick == ~0ULL ? 0 : tick;
}

bool isDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The floor: the entries the find functions report, "." and ".." left out; -1 when the search
// fails. With nameChars, also the chars of their names, summed (not when timed).
long enumerate(const std::wstring& directory, unsigned long long* nameChars = nullptr) {
    WIN32_FIND_DATAW record;
    const HANDLE search = FindFirstFileW((directory + L"\\*.*").c_str(), &record);
    if (search == INVALID_HANDLE_VALUE) return -1;
    long count = 0;
    do {
        if (isDots(record.cFileName)) continue;
        ++count;
        if (nameChars != nullptr) *nameChars += std::wcslen(record.cFileName);
    } while (FindNextFileW(search, &record));
    const bool ended = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return ended ? count : -1;
}

// The copy floor's record of one entry: what the DLL keeps of its facts, then its name's units.
struct CopiedFacts {
    DWORD attributes;
    DWORD nameBytes;
    FILETIME lastWriteTime;
    FILETIME lastAccessTime;
    FILETIME creationTime;
    unsigned long long size;
};
static_assert(sizeof(CopiedFacts) == 40, "the header the DLL keeps per entry");
constexpr size_t kMostCopyBlocks = 4096;

// The copy floor's blocks: of blockBytes each; with keep (--copy-keep, to show what the heap's
// fresh blocks cost) the blocks of one call are kept for the next, which asks for more only when
// it needs more, as no listing may do.
struct CopyBlocks {
    size_t blockBytes;
    bool keep;
    size_t held;
    void* blocks[kMostCopyBlocks];
};

// The copy floor: the entries, as enumerate counts them, each copied (facts and the name's
// UTF-16 units, 8-byte aligned) into blocks of the process heap, which are freed when the search
// is closed (unless kept); -1 when the search fails or the heap refuses a block (or more than
// kMostCopyBlocks would be needed).
long enumerateAndCopy(const std::wstring& directory, CopyBlocks* copy) {
    void** blocks = copy->blocks;
    const size_t blockBytes = copy->blockBytes;
    size_t blockCount = 0;
    size_t used = blockBytes;
    long count = -1;
    WIN32_FIND_DATAW record;
    const HANDLE heap = GetProcessHeap();
    const HANDLE search = FindFirstFileW((directory + L"\\*.*").c_str(), &record);
    if (search != INVALID_HANDLE_VALUE) {
        count = 0;
        do {
            if (isDots(record.cFileName)) continue;
            const size_t nameBytes = std::wcslen(record.cFileName) * sizeof(wchar_t);
            const size_t bytes = (sizeof(CopiedFacts) + nameBytes + 7) & ~size_t{7};
            if (blockBytes - used < bytes) {
                void* block = blockCount < copy->held       ? blocks[blockCount]
                              : blockCount < kMostCopyBlocks ? HeapAlloc(heap, 0, blockBytes)
                                                             : nullptr;
                if (block == nullptr) {
                    count = -1;
                    break;
                }
                blocks[blockCount++] = block;
                if (blockCount > copy->held) copy->held = blockCount;
                used = 0;
            }
            auto* at = static_cast<unsigned char*>(blocks[blockCount - 1]) + used;
            const CopiedFacts facts{record.dwFileAttributes,
                                    static_cast<DWORD>(nameBytes),
                                    record.ftLastWriteTime,
                                    record.ftLastAccessTime,
                                    record.ftCreationTime,
                                    (static_cast<unsigned long long>(record.nFileSizeHigh) << 32) |
                                        record.nFileSizeLow};
            std::memcpy(at, &facts, sizeof facts);
            std::memcpy(at + sizeof facts, record.cFileName, nameBytes);
            used += bytes;
            ++count;
        } while (FindNextFileW(search, &record));
        if (count >= 0 && GetLastError() != ERROR_NO_MORE_FILES) count = -1;
        FindClose(search);
    }
    if (!copy->keep) {
        for (size_t b = 0; b < copy->held; ++b) HeapFree(heap, 0, blocks[b]);
        copy->held = 0;
    }
    return count;
}

// The listing: the array's length, or -1 for null or any misuse of JNI. Only the call is timed
// (its CPU time added to *cpu); making and freeing the fake environment with its objects is not.
// A lean listing also gives the chars of the paths its builder read; its arrays are made in the
// storage, touched by the listings before it as a JVM's heap is touched up front.
long list(ListFiles listFiles, const std::wstring& directory, fakejni::LeanStorage* lean,
          unsigned long long* cpu, unsigned long long* pathChars) {
    const fakejni::EnvPtr env = fakejni::makeEnv();
    JNIEnv* e = env.get();
    if (lean != nullptr) fakejni::answerBuilderLean(e, lean);
    const jclass entryClass = fakejni::entryClass(e);
    const jstring string =
        fakejni::newJavaString(e, std::u16string(directory.begin(), directory.end()));
    const unsigned long long start = threadCpu();
    const jobjectArray entries = listFiles(e, entryClass, string);
    *cpu += threadCpu() - start;
    if (entries == nullptr || !fakejni::failures(e).empty()) return -1;
    const auto length = static_cast<long>(e->GetArrayLength(entries));
    if (lean != nullptr) {
        *pathChars = fakejni::leanListing(e).pathChars;
        fakejni::reclaimLeanStorage(e);
    }
    return length;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum Way { kFloor, kCopyFloor, kListing, kLean, kWays };
constexpr const char* kWayNames[kWays] = {"floor", "copy", "listing", "lean"};

ListFiles findExport(HMODULE module) {
    const FARPROC address = GetProcAddress(module, VELMORA_EXPORT_NAME);
    ListFiles function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

struct Target {
    std::wstring directory;
    long entries;
    unsigned long long pathChars;  // what a lean listing's builder must read
};

// One way's turn in a round: listings of the directory until at least minCpu (100 ns units) of
// CPU time has gone into them; the CPU milliseconds per listing, or a negative value when a
// listing was not whole.
double turn(ListFiles listFiles, const Target& target, Way way, unsigned long long minCpu,
            CopyBlocks* copy, fakejni::LeanStorage* storage) {
    unsigned long long cpu = 0;
    long listings = 0;
    while (cpu < minCpu) {
        if (way == kFloor || way == kCopyFloor) {
            const unsigned long long start = threadCpu();
            const long count = way == kFloor ? enumerate(target.directory)
                                             : enumerateAndCopy(target.directory, copy);
            cpu += threadCpu() - start;
            if (count != target.entries) return -1;
        } else {
            unsigned long long read = target.pathChars;
            if (list(listFiles, target.directory, way == kLean ? storage : nullptr, &cpu, &read) !=
                    target.entries ||
                read != target.pathChars) {
                return -1;
            }
        }
        ++listings;
    }
    return static_cast<double>(cpu) / 1e4 / static_cast<double>(listings);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int warmup = 1;
    long minMillis = 1000;
    unsigned long long seed = GetTickCount64();
    size_t copyBlockBytes = 64 * 1024;  // as the DLL's blocks
    bool keepCopyBlocks = false;
    std::vector<std::wstring> directories;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--warmup") == 0 && i + 1 < argc) {
            warmup = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--min-ms") == 0 && i + 1 < argc) {
            minMillis = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--copy-block") == 0 && i + 1 < argc) {
            // At most 1 GiB, so that the size fits the 32-bit build's size_t too.
            const unsigned long long bytes = std::strtoull(argv[++i], nullptr, 10);
            copyBlockBytes = bytes <= (1ull << 30) ? static_cast<size_t>(bytes) : 0;
        } else if (std::strcmp(argv[i], "--copy-keep") == 0) {
            keepCopyBlocks = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            const std::string arg = argv[i];
            directories.push_back(std::wstring(arg.begin(), arg.end()));
        }
    }
    if (directories.empty() || rounds < 1 || warmup < 0 || minMillis < 1 ||
        copyBlockBytes < 4096) {
        std::fprintf(stderr,
                     "usage: listing_bench [--rounds N] [--warmup N] [--min-ms MS] [--seed N] "
                     "[--copy-block BYTES] [--copy-keep] DIRECTORY...\n");
        return 2;
    }
    const HMODULE module = LoadLibraryA("Velmora.dll");
    const ListFiles listFiles = module == nullptr ? nullptr : findExport(module);
    if (listFiles == nullptr) {
        std::fprintf(stderr, "listing_bench: cannot load Velmora.dll or its export\n");
        return 1;
    }

    std::vector<Target> targets;
    for (const std::wstring& directory : directories) {
        unsigned long long nameChars = 0;
        const long entries = enumerate(directory, &nameChars);
        if (entries < 0) {
            std::fprintf(stderr, "listing_bench: cannot enumerate %ls\n", directory.c_str());
            return 1;
        }
        // Each path is the directory, a backslash and the name: the directories this is run on
        // hold names of ASCII alone, none of which Windows reads as another.
        targets.push_back(
            {directory, entries,
             nameChars + static_cast<unsigned long long>(entries) * (directory.size() + 1)});
    }
    const unsigned long long minCpu = static_cast<unsigned long long>(minMillis) * 10'000;
    std::printf(
        "clock: CPU time of the listing thread (GetThreadTimes, steps of %.1f ms), at "
        "least %ld ms of it per way and round; order drawn each round, seed %llu\n",
        static_cast<double>(clockTick()) / 1e4, minMillis, seed);
    std::printf("copy floor: blocks of %zu bytes%s\n", copyBlockBytes,
                keepCopyBlocks ? ", kept from one call to the next" : "");
    std::printf(
        "medians of %d rounds, CPU ms per listing (min..max in brackets); ratio = way / "
        "floor, of the medians and pairwise (median of the rounds' ratios); / copy = way / "
        "copy floor, pairwise\n",
        rounds);
    std::printf(
        "  entries  way         median ms  (      min..      max)   ratio  pairwise    / copy\n");
    std::fflush(stdout);
    std::mt19937_64 order(seed);
    fakejni::LeanStorage storage;
    // Large: not on the stack.
    const std::unique_ptr<CopyBlocks> copy(new CopyBlocks{copyBlockBytes, keepCopyBlocks, 0, {}});
    for (const Target& target : targets) {
        std::vector<double> times[kWays];
        for (int round = -warmup; round < rounds; ++round) {
            Way ways[kWays] = {kFloor, kCopyFloor, kListing, kLean};
            std::shuffle(ways, ways + kWays, order);
            double millis[kWays] = {};
            for (const Way way : ways) {
                millis[way] = turn(listFiles, target, way, minCpu, copy.get(), &storage);
                if (millis[way] < 0) {
                    std::fprintf(stderr, "listing_bench: a %s listing of %ls is not whole\n",
                                 kWayNames[way], target.directory.c_str());
                    return 1;
                }
            }
            if (round < 0) continue;
            for (int way = 0; way < kWays; ++way) times[way].push_back(millis[way]);
        }
        const std::vector<double>& floor = times[kFloor];
        const auto pairwiseRatio = [](const std::vector<double>& t, const std::vector<double>& b) {
            std::vector<double> ratios;
            for (size_t r = 0; r < t.size(); ++r) ratios.push_back(t[r] / b[r]);
            return median(ratios);
        };
        for (int way = 0; way < kWays; ++way) {
            const std::vector<double>& t = times[way];
            const auto [least, most] = std::minmax_element(t.begin(), t.end());
            std::printf("%9ld  %-8s %12.2f  (%9.2f..%9.2f)", target.entries, kWayNames[way],
                        median(t), *least, *most);
            if (way != kFloor) {
                std::printf("  %6.3f  %8.3f", median(t) / median(floor), pairwiseRatio(t, floor));
            }
            if (way == kListing || way == kLean) {
                std::printf("  %8.3f", pairwiseRatio(t, times[kCopyFloor]));
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    for (size_t b = 0; b < copy->held; ++b) HeapFree(GetProcessHeap(), 0, copy->blocks[b]);
    FreeLibrary(module);
    return 0;
}
