// Entry objects of the listing library.
#include "entry_object.h"

#include <cstdint>

#include "byte_path.h"

namespace {

constexpr uint64_t kIntervalsPerMillisecond = 10'000;
constexpr int64_t kMillisFrom1601To1970 = 11'644'473'600'000;

jint flag(bool value) { return value ? 1 : 0; }

template <size_t N>
size_t fieldLength(const CHAR (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return length;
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

}  // namespace

bool beginEntryPaths(EntryPath* path, const AnsiConversion& rules, const char* directory,
                     size_t length) {
    path->decodeFlags = rules.decodeFlags;
    path->prefixUnits = 0;
    return beginBytePath(path->bytes, kPathBufferBytes, directory, length, &path->prefixLength) &&
           ansiToUnits(path->decodeFlags, path->bytes, path->prefixLength, path->units,
                       kEntryPathCapacity, &path->prefixUnits);
}

jobject makeEntryObject(JNIEnv* env, const JavaBindings& bindings, EntryPath* path,
                        const WIN32_FIND_DATAA& record) {
    size_t nameLength = 0;
    const CHAR* name = usableName(record, &nameLength);
    if (name == nullptr) return nullptr;
    // The byte path, directory and name, must leave room for its terminator, as when it was
    // built whole.
    if (nameLength >= kEntryPathCapacity - path->prefixLength) return nullptr;
    size_t nameUnits = 0;
    if (!ansiToUnits(path->decodeFlags, name, nameLength, path->units + path->prefixUnits,
                     kEntryPathCapacity - path->prefixUnits, &nameUnits)) {
        return nullptr;
    }
    const jstring fullPath = env->NewString(reinterpret_cast<const jchar*>(path->units),
                                            static_cast<jsize>(path->prefixUnits + nameUnits));
    if (fullPath == nullptr) return nullptr;

    const DWORD attributes = record.dwFileAttributes;
    const bool isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const jlong size = static_cast<jlong>((static_cast<uint64_t>(record.nFileSizeHigh) << 32) |
                                          record.nFileSizeLow);
    // An array of arguments spares the VM the walk of a variable argument list.
    jvalue arguments[8];
    arguments[0].l = fullPath;
    arguments[1].i = flag(true);
    arguments[2].i = flag((attributes & FILE_ATTRIBUTE_READONLY) == 0);
    arguments[3].i = flag(isDirectory);
    arguments[4].i = flag(!isDirectory);
    arguments[5].i = flag((attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
    arguments[6].j = fileTimeToJavaMillis(record.ftLastWriteTime);
    arguments[7].j = size;
    return env->NewObjectA(bindings.entryClass, bindings.entryConstructor, arguments);
}

jlong fileTimeToJavaMillis(FILETIME time) {
    // Unsigned: every FILETIME, even one past 0x7FFFFFFFFFFFFFFF, has its true value, and the
    // milliseconds since 1601 always fit a jlong.
    const uint64_t intervals =
        (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<jlong>(intervals / kIntervalsPerMillisecond) - kMillisFrom1601To1970;
}
