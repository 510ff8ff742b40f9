// listing_driver: lists one directory through the library's export, as the JVM calls it, with the
// fake JNI environment, for a profiler or a comparison of two builds:
//   listing_driver [--lean | --one-by-one] [--times N] DIRECTORY
// It prints the elements and a digest of every element's path and facts (FNV-1a), so two builds'
// listings of one fixture can be compared; with --lean the builder only reads the char[] and
// long[] (fakejni::answerBuilderLean) and the digest is of what it read, which leaves the
// library's own work as the bulk of a profile (valgrind --tool=callgrind
// --toggle-collect=Java_Velmora_listFiles_1native); with --one-by-one the class has no builder
// and the elements are made one at a time. Not a test: it asserts nothing but that the
// call succeeds.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_jni.h"

extern "C" JNIEXPORT jobjectArray JNICALL Java_Velmora_listFiles_1native(JNIEnv* env,
                                                                         jclass entryClass,
                                                                         jstring directory);

namespace {

struct Digest {
    uint64_t value = 0xcbf29ce484222325ull;

    void add(const void* bytes, size_t count) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < count; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    template <typename T>
    void add(const T& field) {
        add(&field, sizeof field);
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool lean = false;
    fakejni::EntryClass entryClass = fakejni::EntryClass::WithBuilder;
    long times = 1;
    const char* directory = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lean") == 0) {
            lean = true;
        } else if (std::strcmp(argv[i], "--one-by-one") == 0) {
            entryClass = fakejni::EntryClass::ContractOnly;
        } else if (std::strcmp(argv[i], "--times") == 0 && i + 1 < argc) {
            times = std::atol(argv[++i]);
        } else {
            directory = argv[i];
        }
    }
    if (directory == nullptr || times < 1) {
        std::fprintf(stderr,
                     "usage: listing_driver [--lean | --one-by-one] [--times N] DIRECTORY\n");
        return 2;
    }
    // The directory's bytes as the units of a Java string: ASCII and UTF-8 alike for the
    // fixtures this is run on, decoded by the fake's own rules otherwise.
    std::u16string name;
    for (const char* p = directory; *p != '\0'; ++p) {
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    for (long round = 0; round < times; ++round) {
        const fakejni::EnvPtr env = fakejni::makeEnv(fakejni::encodeUtf8, entryClass);
        JNIEnv* e = env.get();
        if (lean) fakejni::answerBuilderLean(e);
        const jobjectArray entries = Java_Velmora_listFiles_1native(
            e, fakejni::entryClass(e), fakejni::newJavaString(e, name));
        if (entries == nullptr || !fakejni::failures(e).empty()) {
            std::fprintf(stderr, "listing failed\n%s", fakejni::failureReport(e).c_str());
            return 1;
        }
        if (round + 1 < times) continue;
        Digest digest;
        long elements = 0;
        if (lean) {
            const fakejni::LeanListing read = fakejni::leanListing(e);
            elements = read.elements;
            digest.add(read.nullElements);
            digest.add(read.pathChars);
            digest.add(read.charSum);
        } else {
            for (const fakejni::EntryObject& entry : fakejni::readEntries(e, entries)) {
                ++elements;
                digest.add(entry.present);
                if (!entry.present) continue;
                digest.add(entry.path.data(), entry.path.size() * sizeof(char16_t));
                digest.add(entry.flags);
                digest.add(entry.lastWriteMillis);
                digest.add(entry.size);
                digest.add(entry.lastWriteTime);
                digest.add(entry.lastAccessTime);
                digest.add(entry.creationTime);
            }
        }
        std::printf("%ld elements, digest %016llx\n", elements,
                    static_cast<unsigned long long>(digest.value));
    }
    return 0;
}
