// Entry objects of the listing library.
#include "entry_object.h"

#include <cstdint>

#include "byte_path.h"
#include "word_runs.h"

namespace {

constexpr uint64_t kIntervalsPerMillisecond = 10'000;
constexpr int64_t kMillisFrom1601To1970 = 11'644'473'600'000;

jint flag(bool value) { return value ? 1 : 0; }

template <size_t N>
size_t fieldLength(const CHAR (&field)[N]) {
    return boundedLength(field, N);
}

// The name the entry's path is built from, or null when there is none. The records come from
// narrow_find.h, which leaves a name with no exact form in the ANSI code page empty: the entry's
// short alias, where the file system keeps one that has an exact form, names the same entry and
// is used instead. A path from anything else (a '?', a look-alike) could name another entry.
const CHAR* usableName(const WIN32_FIND_DATAA& record, size_t* length) {
    *length = fieldLength(record.cFileName);
    if (*length > 0) return record.cFileName;
    *length = fieldLength(record.cAlternateFileName);
    return *length > 0 ? record.cAlternateFileName : nullptr;
}

// The record's name decoded to units[0..capacity), which follow the directory's units of the
// path; false when it cannot be, or when there is no name.
bool decodeName(const EntryPath& path, const WIN32_FIND_DATAA& record, WCHAR* units,
                size_t capacity, size_t* nameUnits) {
    size_t nameLength = 0;
    const CHAR* name = usableName(record, &nameLength);
    // The byte path, directory and name, must leave room for its terminator, as when it was
    // built whole.
    return name != nullptr && nameLength < kEntryPathCapacity - path.prefixLength &&
           ansiToUnits(path.decodeFlags, name, nameLength, units, capacity, nameUnits);
}

bool isDirectory(const WIN32_FIND_DATAA& record) {
    return (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// dwReserved0 holds the reparse tag only when the record is a reparse point; a junction or any
// other tag is not a symbolic link, as NIO tells them apart.
bool isSymbolicLink(const WIN32_FIND_DATAA& record) {
    return (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           record.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

jlong sizeOf(const WIN32_FIND_DATAA& record) {
    return static_cast<jlong>((static_cast<uint64_t>(record.nFileSizeHigh) << 32) |
                              record.nFileSizeLow);
}

// The constructor's five flags: exists, writable, directory, file, hidden.
void entryFlags(const WIN32_FIND_DATAA& record, jint flags[5]) {
    const DWORD attributes = record.dwFileAttributes;
    flags[0] = flag(true);
    flags[1] = flag((attributes & FILE_ATTRIBUTE_READONLY) == 0);
    flags[2] = flag(isDirectory(record));
    flags[3] = flag(!isDirectory(record));
    flags[4] = flag((attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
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

size_t entryNameBytes(const WIN32_FIND_DATAA& record) {
    size_t length = 0;
    usableName(record, &length);
    return length;
}

size_t writeEntryFacts(const EntryPath& path, const WIN32_FIND_DATAA& record, WCHAR* units,
                       size_t capacity, jlong* facts) {
    facts[kFactHead] = kNullEntry;
    // No path has more units than kEntryPathCapacity, the most the decoding takes room for.
    const size_t room = capacity < kEntryPathCapacity ? capacity : kEntryPathCapacity;
    if (room < path.prefixUnits) return 0;
    size_t nameUnits = 0;
    if (!decodeName(path, record, units + path.prefixUnits, room - path.prefixUnits, &nameUnits)) {
        return 0;
    }
    copyUnits(path.units, path.prefixUnits, units);
    const size_t pathUnits = path.prefixUnits + nameUnits;
    jint flags[5];
    entryFlags(record, flags);
    // The flags' bits follow the constructor's order: kEntryExists is bit 0.
    jlong head = static_cast<jlong>(pathUnits) << kPathUnitsShift;
    for (size_t i = 0; i < 5; ++i) head |= static_cast<jlong>(flags[i]) << i;
    if ((record.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0) {
        head |= kEntryPlain;
    } else if (isSymbolicLink(record)) {
        head |= kEntryLink;
    }
    facts[kFactHead] = head;
    facts[kFactLastWrite] = fileTimeBits(record.ftLastWriteTime);
    facts[kFactSize] = sizeOf(record);
    facts[kFactLastAccess] = fileTimeBits(record.ftLastAccessTime);
    facts[kFactCreation] = fileTimeBits(record.ftCreationTime);
    return pathUnits;
}

jobject makeEntryObject(JNIEnv* env, const JavaBindings& bindings, EntryPath* path,
                        const WIN32_FIND_DATAA& record) {
    size_t nameUnits = 0;
    if (!decodeName(*path, record, path->units + path->prefixUnits,
                    kEntryPathCapacity - path->prefixUnits, &nameUnits)) {
        return nullptr;
    }
    const jstring fullPath = env->NewString(reinterpret_cast<const jchar*>(path->units),
                                            static_cast<jsize>(path->prefixUnits + nameUnits));
    if (fullPath == nullptr) return nullptr;

    jint flags[5];
    entryFlags(record, flags);
    // An array of arguments spares the VM the walk of a variable argument list.
    jvalue arguments[8];
    arguments[0].l = fullPath;
    for (size_t i = 0; i < 5; ++i) arguments[1 + i].i = flags[i];
    arguments[6].j = fileTimeToJavaMillis(record.ftLastWriteTime);
    arguments[7].j = sizeOf(record);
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
