// listing_bench.exe: times Velmora.dll on Windows (or Wine) against an enumerate-only floor, in
// one process, round after round:
//   listing_bench [--rounds N] [--warmup N] DIRECTORY...
// The listing is the DLL's export called as the JVM calls it, through the fake JNI environment of
// the test host (its bookkeeping is part of the time, a JVM's own work is not). The floor is
// FindFirstFileW/FindNextFileW over the same directory, counting the entries: what any listing
// must do and nothing else. Each directory gets its rounds in turn; each round runs both once, the
// floor first in even rounds and the listing first in odd ones, so that neither always meets a
// warmer cache. It prints for each directory, as soon as its rounds are done, the medians and
// extremes of both and the ratio listing / floor, of the medians and as the median of the rounds'
// own ratios (a slow phase of the machine then weighs on both sides alike). Not a test: it asserts
// no speed, it only fails when a listing does not hold every entry.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_jni.h"

namespace {

using ListFiles = jobjectArray(JNICALL*)(JNIEnv*, jclass, jstring);

double nowMillis() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool isDots(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The floor: the entries the find functions report, "." and ".." left out; -1 when the search
// fails.
long enumerate(const std::wstring& directory) {
    WIN32_FIND_DATAW record;
    const HANDLE search = FindFirstFileW((directory + L"\\*.*").c_str(), &record);
    if (search == INVALID_HANDLE_VALUE) return -1;
    long count = isDots(record.cFileName) ? 0 : 1;
    while (FindNextFileW(search, &record)) {
        if (!isDots(record.cFileName)) ++count;
    }
    const bool ended = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return ended ? count : -1;
}

// The listing: the array's length, or -1 for null or any misuse of JNI. Only the call is timed;
// making and freeing the fake environment with its objects is not.
long list(ListFiles listFiles, const std::wstring& directory, double* millis) {
    const fakejni::EnvPtr env = fakejni::makeEnv();
    JNIEnv* e = env.get();
    const jclass entryClass = fakejni::entryClass(e);
    const jstring string =
        fakejni::newJavaString(e, std::u16string(directory.begin(), directory.end()));
    const double start = nowMillis();
    const jobjectArray entries = listFiles(e, entryClass, string);
    *millis = nowMillis() - start;
    if (entries == nullptr || !fakejni::failures(e).empty()) return -1;
    return static_cast<long>(e->GetArrayLength(entries));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Times {
    std::vector<double> listing;
    std::vector<double> floor;
};

ListFiles findExport(HMODULE module) {
    const FARPROC address = GetProcAddress(module, VELMORA_EXPORT_NAME);
    ListFiles function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int warmup = 1;
    std::vector<std::wstring> directories;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--warmup") == 0 && i + 1 < argc) {
            warmup = std::atoi(argv[++i]);
        } else {
            const std::string arg = argv[i];
            directories.push_back(std::wstring(arg.begin(), arg.end()));
        }
    }
    if (directories.empty() || rounds < 1 || warmup < 0) {
        std::fprintf(stderr, "usage: listing_bench [--rounds N] [--warmup N] DIRECTORY...\n");
        return 2;
    }
    const HMODULE module = LoadLibraryA("Velmora.dll");
    const ListFiles listFiles = module == nullptr ? nullptr : findExport(module);
    if (listFiles == nullptr) {
        std::fprintf(stderr, "listing_bench: cannot load Velmora.dll or its export\n");
        return 1;
    }

    std::vector<long> counts;
    for (const std::wstring& directory : directories) {
        counts.push_back(enumerate(directory));
        if (counts.back() < 0) {
            std::fprintf(stderr, "listing_bench: cannot enumerate %ls\n", directory.c_str());
            return 1;
        }
    }
    std::printf("medians of %d rounds (min..max in brackets); ratio = listing / floor\n", rounds);
    std::printf("  entries  way         median ms  (      min..      max)   ratio  pairwise\n");
    for (size_t d = 0; d < directories.size(); ++d) {
        Times t;
        for (int round = -warmup; round < rounds; ++round) {
            double listingMillis = 0;
            double floorMillis = 0;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (round % 2 == 0)) {
                    const double start = nowMillis();
                    const long count = enumerate(directories[d]);
                    floorMillis = nowMillis() - start;
                    if (count != counts[d]) {
                        std::fprintf(stderr, "listing_bench: the directory changed\n");
                        return 1;
                    }
                } else if (list(listFiles, directories[d], &listingMillis) != counts[d]) {
                    std::fprintf(stderr, "listing_bench: a listing of %ls is not whole\n",
                                 directories[d].c_str());
                    return 1;
                }
            }
            if (round < 0) continue;
            t.listing.push_back(listingMillis);
            t.floor.push_back(floorMillis);
        }
        std::vector<double> pairwise;
        for (size_t r = 0; r < t.listing.size(); ++r) pairwise.push_back(t.listing[r] / t.floor[r]);
        const auto [listingMin, listingMax] =
            std::minmax_element(t.listing.begin(), t.listing.end());
        const auto [floorMin, floorMax] = std::minmax_element(t.floor.begin(), t.floor.end());
        std::printf("%9ld  floor    %12.1f  (%9.1f..%9.1f)\n", counts[d], median(t.floor),
                    *floorMin, *floorMax);
        std::printf("%9ld  listing  %12.1f  (%9.1f..%9.1f)  %6.2f  %8.2f\n", counts[d],
                    median(t.listing), *listingMin, *listingMax,
                    median(t.listing) / median(t.floor), median(pairwise));
        std::fflush(stdout);
    }
    FreeLibrary(module);
    return 0;
}
