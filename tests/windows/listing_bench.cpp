// listing_bench.exe: times Velmora.dll on Windows (or Wine) against an enumerate-only floor, in
// one process, round after round:
//   listing_bench [--rounds N] [--warmup N] DIRECTORY...
// The listing is the DLL's export called as the JVM calls it, through the fake JNI environment of
// the test host, two ways: "listing", whose builder makes an element object per entry in the
// fake's object table (the fake's bookkeeping counts, a JVM's own work does not), and "lean",
// whose builder reads and checks the char[] and long[] the DLL hands it but makes no element (the
// DLL's work all there, the fake's per-entry objects left out; the JVM makes those itself). The
// floor is FindFirstFileW/FindNextFileW over the same directory, counting the entries: what any
// listing must do and nothing else. Each directory gets its rounds in turn; each round runs the
// three once each, in an order that turns by one every round, so that none always meets a warmer
// cache. It prints for each directory, as soon as its rounds are done, the medians and extremes
// of each and the ratio to the floor, of the medians and as the median of the rounds' own ratios
// (a slow phase of the machine then weighs on both sides alike). Not a test: it asserts no speed,
// it only fails when a listing does not hold every entry, or the lean builder did not read every
// path's chars.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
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

// The listing: the array's length, or -1 for null or any misuse of JNI. Only the call is timed;
// making and freeing the fake environment with its objects is not. A lean listing also gives the
// chars of the paths its builder read.
long list(ListFiles listFiles, const std::wstring& directory, bool lean, double* millis,
          unsigned long long* pathChars) {
    const fakejni::EnvPtr env = fakejni::makeEnv();
    JNIEnv* e = env.get();
    if (lean) fakejni::answerBuilderLean(e);
    const jclass entryClass = fakejni::entryClass(e);
    const jstring string =
        fakejni::newJavaString(e, std::u16string(directory.begin(), directory.end()));
    const double start = nowMillis();
    const jobjectArray entries = listFiles(e, entryClass, string);
    *millis = nowMillis() - start;
    if (entries == nullptr || !fakejni::failures(e).empty()) return -1;
    if (lean) *pathChars = fakejni::leanListing(e).pathChars;
    return static_cast<long>(e->GetArrayLength(entries));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The three ways, in the order a round's first turn runs them.
enum Way { kFloor, kListing, kLean, kWays };
constexpr const char* kWayNames[kWays] = {"floor", "listing", "lean"};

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
    std::vector<unsigned long long> nameChars;
    for (const std::wstring& directory : directories) {
        nameChars.push_back(0);
        counts.push_back(enumerate(directory, &nameChars.back()));
        if (counts.back() < 0) {
            std::fprintf(stderr, "listing_bench: cannot enumerate %ls\n", directory.c_str());
            return 1;
        }
    }
    std::printf("medians of %d rounds (min..max in brackets); ratio = way / floor\n", rounds);
    std::printf("  entries  way         median ms  (      min..      max)   ratio  pairwise\n");
    for (size_t d = 0; d < directories.size(); ++d) {
        // Each path is the directory, a backslash and the name: the directories this is run on
        // hold names of ASCII alone, none of which Windows reads as another.
        const unsigned long long pathChars =
            nameChars[d] + static_cast<unsigned long long>(counts[d]) * (directories[d].size() + 1);
        std::vector<double> times[kWays];
        for (int round = -warmup; round < rounds; ++round) {
            double millis[kWays] = {};
            for (int turn = 0; turn < kWays; ++turn) {
                const int way = (turn + round + warmup) % kWays;
                if (way == kFloor) {
                    const double start = nowMillis();
                    const long count = enumerate(directories[d]);
                    millis[way] = nowMillis() - start;
                    if (count != counts[d]) {
                        std::fprintf(stderr, "listing_bench: the directory changed\n");
                        return 1;
                    }
                    continue;
                }
                unsigned long long read = pathChars;
                if (list(listFiles, directories[d], way == kLean, &millis[way], &read) !=
                        counts[d] ||
                    read != pathChars) {
                    std::fprintf(stderr, "listing_bench: a %s listing of %ls is not whole\n",
                                 kWayNames[way], directories[d].c_str());
                    return 1;
                }
            }
            if (round < 0) continue;
            for (int way = 0; way < kWays; ++way) times[way].push_back(millis[way]);
        }
        const std::vector<double>& floor = times[kFloor];
        for (int way = 0; way < kWays; ++way) {
            const std::vector<double>& t = times[way];
            const auto [least, most] = std::minmax_element(t.begin(), t.end());
            std::printf("%9ld  %-8s %12.1f  (%9.1f..%9.1f)", counts[d], kWayNames[way], median(t),
                        *least, *most);
            if (way != kFloor) {
                std::vector<double> pairwise;
                for (size_t r = 0; r < t.size(); ++r) pairwise.push_back(t[r] / floor[r]);
                std::printf("  %6.2f  %8.2f", median(t) / median(floor), median(pairwise));
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    FreeLibrary(module);
    return 0;
}
