// Entry objects of the listing library.
#include "entry_object.h"

#include <cstdint>

#include "word_runs.h"

namespace {

constexpr uint64_t kIntervalsPerMillisecond = 10'000;
constexpr int64_t kMillisFrom1601To1970 = 11'644'473'600'000;

jint flag(bool value) { return value ? 1 : 0; }

// The entry's name decoded to units[0..capacity), which follow the directory's units of the
// path; false when it cannot be, or when there is no name.
bool decodeName(const EntryPath& path, const PackedEntry& entry, WCHAR* units, size_t capacity,
                size_t* nameUnits) {
    size_t nameLength = 0;
    const char* name = listedName(entry, &nameLength);
    // The byte path, directory and name, must leave room for its terminator, as when it was
    // built whole.
    return name != nullptr && nameLength < kEntryPathCapacity - path.prefixLength &&
           ansiToUnits(path.decodeFlags, name, nameLength, units, capacity, nameUnits);
}

bool isDirectory(const PackedEntry& entry) {
    return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The constructor's five flags: exists, writable, directory, file, hidden.
void entryFlags(const PackedEntry& entry, jint flags[5]) {
    const DWORD attributes = entry.attributes;
    flags[0] = flag(true);
    flags[1] = flag((attributes & FILE_ATTRIBUTE_READONLY) == 0);
    flags[2] = flag(isDirectory(entry));
    flags[3] = flag(!isDirectory(entry));
    flags[4] = flag((attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
}

// The same flags as the bits of a fact's head (EntryFlag), and kEntryPlain.
jlong headFlags(const PackedEntry& entry) {
    const DWORD attributes = entry.attributes;
    jlong flags = kEntryExists;
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) flags |= kEntryWritable;
    flags |= isDirectory(entry) ? kEntryDirectory : kEntryFile;
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) flags |= kEntryHidden;
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0) {
        flags |= kEntryPlain;
    } else if ((entry.flags & kSymbolicLink) != 0) {
        flags |= kEntryLink;
    }
    return flags;
}

}  // namespace

bool beginEntryPaths(EntryPath* path, const AnsiConversion& rules, const char* directory,
                     size_t length) {
    path->decodeFlags = rules.decodeFlags;
    path->prefixUnits = 0;
    return beginBytePath(path->bytes, kPathBufferBytes, directory, length, &path->prefixLength) &&
           ansiToUnits(path->decodeFlags, path->bytes, path->prefixLength, path->units,
                       kEntryPathCapacity, &path->prefixUnits);
}

size_t writeEntryFacts(const EntryPath& path, const PackedEntry& entry, WCHAR* units,
                       size_t capacity, jlong* facts) {
    facts[kFactHead] = kNullEntry;
    // No path has more units than kEntryPathCapacity, the most the decoding takes room for.
    const size_t room = capacity < kEntryPathCapacity ? capacity : kEntryPathCapacity;
    if (room < path.prefixUnits) return 0;
    size_t nameUnits = 0;
    if (!decodeName(path, entry, units + path.prefixUnits, room - path.prefixUnits, &nameUnits)) {
        return 0;
    }
    copyUnits(path.units, path.prefixUnits, units);
    const size_t pathUnits = path.prefixUnits + nameUnits;
    facts[kFactHead] = (static_cast<jlong>(pathUnits) << kPathUnitsShift) | headFlags(entry);
    facts[kFactLastWrite] = fileTimeBits(entry.lastWriteTime);
    facts[kFactSize] = static_cast<jlong>(entry.size);
    facts[kFactLastAccess] = fileTimeBits(entry.lastAccessTime);
    facts[kFactCreation] = fileTimeBits(entry.creationTime);
    return pathUnits;
}

jobject makeEntryObject(JNIEnv* env, const JavaBindings& bindings, EntryPath* path,
                        const PackedEntry& entry) {
    size_t nameUnits = 0;
    if (!decodeName(*path, entry, path->units + path->prefixUnits,
                    kEntryPathCapacity - path->prefixUnits, &nameUnits)) {
        return nullptr;
    }
    const jstring fullPath = env->NewString(reinterpret_cast<const jchar*>(path->units),
                                            static_cast<jsize>(path->prefixUnits + nameUnits));
    if (fullPath == nullptr) return nullptr;

    jint flags[5];
    entryFlags(entry, flags);
    // An array of arguments spares the VM the walk of a variable argument list.
    jvalue arguments[8];
    arguments[0].l = fullPath;
    for (size_t i = 0; i < 5; ++i) arguments[1 + i].i = flags[i];
    arguments[6].j = fileTimeToJavaMillis(entry.lastWriteTime);
    arguments[7].j = static_cast<jlong>(entry.size);
    return env->NewObjectA(bindings.entryClass, bindings.entryConstructor, arguments);
}

jlong fileTimeBits(FILETIME time) {
    return static_cast<jlong>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

jlong fileTimeToJavaMillis(FILETIME time) {
    // Unsigned: every FILETIME, even one past 0x7FFFFFFFFFFFFFFF, has its true value, and the
    // milliseconds since 1601 always fit a jlong.
    const uint64_t intervals =
        (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<jlong>(intervals / kIntervalsPerMillisecond) - kMillisFrom1601To1970;
}
