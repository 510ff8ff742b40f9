// The export of the listing library: reads one directory through the find functions in a single
// pass into FindBuffer (find_buffer.h), closes the search, then builds the Java array of entry
// objects from the kept entries: with the class's builder in one call where the class has one,
// else one object at a time through JNI. The search pattern is the directory string's exact wide
// form (or its bytes, where the narrow find functions are exact); the records are read narrow
// (narrow_find.h), one at a time into a record of the read's own, and each is kept packed.
#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "byte_path.h"
#include "entry_object.h"
#include "find_buffer.h"
#include "java_bridge.h"
#include "narrow_find.h"
#include "short_aliases.h"
#include "win32_subset.h"

namespace {

constexpr char kMatchEverything[] = "*.*";

// "." and "..", the directory and its parent: never entries, wherever the find functions put them
// (Wine reports ".." before "." in some folders, and no file system promises them first).
bool isDirectoryOrParent(const WIN32_FIND_DATAA& record) {
    const CHAR* name = record.cFileName;
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The search pattern in its wide form: the directory string's own units, then what the byte
// pattern adds behind the directory's bytes (the separator the path rule asks for and "*.*",
// ASCII alike in both forms). The string never has more units than bytes, so it fits in a buffer
// of as many units as the byte pattern's has bytes.
void widenPattern(const WCHAR* directoryUnits, size_t unitCount, const char* pattern,
                  size_t directoryLength, size_t patternLength, WCHAR* widePattern) {
    size_t length = 0;
    for (size_t i = 0; i < unitCount; ++i) widePattern[length++] = directoryUnits[i];
    for (size_t i = directoryLength; i < patternLength; ++i) {
        widePattern[length++] = static_cast<WCHAR>(pattern[i]);
    }
    widePattern[length] = 0;
}

enum class ReadOutcome { Entries, NothingFound, Failed, OutOfMemory };

// Reads every record the pattern matches, in the order the find functions return them, and keeps
// each but "." and ".." in the buffer, which also sums the bytes of the names the entries are
// listed by. The search is closed on every way out; then no alias that another entry answers to
// is left in use (short_aliases.h).
ReadOutcome readDirectory(LPCWSTR widePattern, LPCSTR bytePattern,
                          const AnsiConversion& conversion, FindBuffer* buffer) {
    WIN32_FIND_DATAA record;
    const HANDLE search = findFirstFileNarrow(widePattern, bytePattern, conversion, &record);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY) return ReadOutcome::OutOfMemory;
        return error == ERROR_FILE_NOT_FOUND ? ReadOutcome::NothingFound : ReadOutcome::Failed;
    }
    for (;;) {
        if (!isDirectoryOrParent(record) && keepFindRecord(buffer, record) == nullptr) {
            FindClose(search);
            return ReadOutcome::OutOfMemory;
        }
        if (!findNextFileNarrow(search, conversion, &record)) {
            // Only the end of the list ends the listing: what was read before a failure is not
            // the whole directory, and must not be taken for it.
            if (GetLastError() == ERROR_NO_MORE_FILES) break;
            FindClose(search);
            return ReadOutcome::Failed;
        }
    }
    FindClose(search);
    return withdrawSharedAliases(buffer) ? ReadOutcome::Entries : ReadOutcome::OutOfMemory;
}

// Local references are released a frame at a time rather than one by one: each entry leaves two
// (its path and its object), and a frame holds those of kEntriesPerFrame entries.
constexpr size_t kEntriesPerFrame = 256;
constexpr jint kReferencesPerFrame = 2 * static_cast<jint>(kEntriesPerFrame);

// Stores the objects of entries [first, end), read on from the cursor, in the array. False, with
// the VM's exception pending, when Java cannot make one; an entry whose path cannot be decoded
// stays null.
bool makeEntries(JNIEnv* env, const JavaBindings& bindings, EntryPath* path,
                 const FindBuffer& buffer, FindCursor* cursor, size_t first, size_t end,
                 jobjectArray entries) {
    for (size_t j = first; j < end; ++j) {
        const jobject entry = makeEntryObject(env, bindings, path, nextFindEntry(buffer, cursor));
        if (entry == nullptr) {
            if (env->ExceptionCheck()) return false;
            continue;
        }
        env->SetObjectArrayElement(entries, static_cast<jsize>(j), entry);
    }
    return true;
}

// The facts and paths handed to the class's builder are written a block at a time from these
// buffers on the stack (about 14 KiB on Linux, 13 KiB on Windows); a block of units holds any
// one path.
constexpr size_t kEntriesPerBlock = 128;
constexpr size_t kUnitsPerBlock = kEntryPathCapacity > 4096 ? kEntryPathCapacity : 4096;
// A name has at most MAX_PATH - 1 bytes, so no path is longer than the directory's units and
// this many.
constexpr size_t kNameUnitsAtMost = MAX_PATH - 1;

// The largest array JNI can make.
constexpr size_t kMaxArrayLength = 0x7FFFFFFF;

// Writes the facts and paths of every entry into the two arrays. False, with the VM's
// exception pending, when an array region cannot be written.
bool writeListingFacts(JNIEnv* env, const EntryPath* path, const FindBuffer& buffer,
                       jcharArray paths, jlongArray facts) {
    const size_t count = buffer.count;
    WCHAR units[kUnitsPerBlock];
    jlong factBlock[kEntriesPerBlock * kFactsPerEntry];
    size_t unitsWritten = 0;  // units already in the array
    size_t unitsHeld = 0;     // units in the block, after them
    FindCursor cursor = firstFindEntry(buffer);
    for (size_t first = 0; first < count; first += kEntriesPerBlock) {
        const size_t end = count - first < kEntriesPerBlock ? count : first + kEntriesPerBlock;
        for (size_t j = first; j < end; ++j) {
            jlong* entryFacts = factBlock + (j - first) * kFactsPerEntry;
            const PackedEntry& entry = nextFindEntry(buffer, &cursor);
            if (path == nullptr) {
                entryFacts[kFactHead] = kNullEntry;
                continue;
            }
            if (kUnitsPerBlock - unitsHeld < path->prefixUnits + kNameUnitsAtMost) {
                env->SetCharArrayRegion(paths, static_cast<jsize>(unitsWritten),
                                        static_cast<jsize>(unitsHeld),
                                        reinterpret_cast<const jchar*>(units));
                if (env->ExceptionCheck()) return false;
                unitsWritten += unitsHeld;
                unitsHeld = 0;
            }
            unitsHeld += writeEntryFacts(*path, entry, units + unitsHeld,
                                         kUnitsPerBlock - unitsHeld, entryFacts);
        }
        env->SetLongArrayRegion(facts, static_cast<jsize>(first * kFactsPerEntry),
                                static_cast<jsize>((end - first) * kFactsPerEntry), factBlock);
        if (env->ExceptionCheck()) return false;
    }
    if (unitsHeld > 0) {
        env->SetCharArrayRegion(paths, static_cast<jsize>(unitsWritten),
                                static_cast<jsize>(unitsHeld),
                                reinterpret_cast<const jchar*>(units));
        if (env->ExceptionCheck()) return false;
    }
    return true;
}

// Builds the result array with the class's builder: every path in one char[], every entry's
// facts in one long[], then one call. The char[] has room for the directory's units and each
// name's bytes (summed as the entries were kept). Null, with the VM's exception
// pending, when Java cannot make either array or the builder throws (an OutOfMemoryError among
// others).
jobjectArray buildEntryArray(JNIEnv* env, const JavaBindings& bindings,
                             const AnsiConversion& conversion, const char* directory,
                             size_t directoryLength, const FindBuffer& buffer) {
    const size_t count = buffer.count;
    const uint64_t nameBytes = buffer.nameBytes;
    EntryPath entryPath;
    // A directory whose paths cannot be begun gives null elements, as one by one.
    const EntryPath* path =
        beginEntryPaths(&entryPath, conversion, directory, directoryLength) ? &entryPath : nullptr;
    // At most 2^31 entries of at most kEntryPathCapacity units each: no overflow in 64 bits.
    const uint64_t units = path == nullptr ? 0 : uint64_t{path->prefixUnits} * count + nameBytes;
    // Paths too long for one char[] would not fit the Java heap as strings either.
    if (units > kMaxArrayLength || count > kMaxArrayLength / kFactsPerEntry) {
        throwOutOfMemory(env);
        return nullptr;
    }
    const jcharArray paths = env->NewCharArray(static_cast<jsize>(units));
    if (paths == nullptr) return nullptr;
    const jlongArray facts = env->NewLongArray(static_cast<jsize>(count * kFactsPerEntry));
    jobjectArray entries = nullptr;
    if (facts != nullptr && writeListingFacts(env, path, buffer, paths, facts)) {
        jvalue arguments[2];
        arguments[0].l = paths;
        arguments[1].l = facts;
        entries = static_cast<jobjectArray>(
            env->CallStaticObjectMethodA(bindings.entryClass, bindings.entryBuilder, arguments));
    }
    env->DeleteLocalRef(facts);
    env->DeleteLocalRef(paths);
    return entries;
}

// Builds the result array one object at a time. Null, with the VM's exception pending, when Java
// cannot make the array or an element; an entry whose path cannot be decoded stays null.
jobjectArray makeEntryArray(JNIEnv* env, const JavaBindings& bindings,
                            const AnsiConversion& conversion, const char* directory,
                            size_t directoryLength, const FindBuffer& buffer) {
    const size_t count = buffer.count;
    const jobjectArray entries =
        env->NewObjectArray(static_cast<jsize>(count), bindings.entryClass, nullptr);
    if (entries == nullptr) return nullptr;
    EntryPath path;
    if (!beginEntryPaths(&path, conversion, directory, directoryLength)) return entries;
    // A large directory must not need a growing local reference table.
    FindCursor cursor = firstFindEntry(buffer);
    for (size_t first = 0; first < count; first += kEntriesPerFrame) {
        const size_t end = count - first < kEntriesPerFrame ? count : first + kEntriesPerFrame;
        if (env->PushLocalFrame(kReferencesPerFrame) != 0) {
            env->DeleteLocalRef(entries);
            return nullptr;
        }
        const bool made = makeEntries(env, bindings, &path, buffer, &cursor, first, end, entries);
        env->PopLocalFrame(nullptr);
        if (!made) {
            env->DeleteLocalRef(entries);
            return nullptr;
        }
    }
    return entries;
}

}  // namespace

extern "C" JNIEXPORT jobjectArray JNICALL Java_Velmora_listFiles_1native(JNIEnv* env,
                                                                         jclass entryClass,
                                                                         jstring directory) {
    if (directory == nullptr) return nullptr;
    JavaBindings bindings;
    if (!resolveJavaBindings(env, entryClass, &bindings)) return nullptr;

    // One reading of the code page serves the directory string, the names and the paths.
    const AnsiConversion conversion = ansiConversion(GetACP());
    char directoryBytes[kPathBufferBytes];
    WCHAR directoryUnits[kPathBufferBytes];
    size_t directoryLength = 0;
    size_t unitCount = 0;
    if (!toPlatformBytes(env, conversion, directory, directoryUnits, &unitCount, directoryBytes,
                         sizeof directoryBytes, &directoryLength)) {
        return nullptr;
    }
    // A directory too long for the search pattern cannot be listed; it is not cut short.
    char pattern[kPathBufferBytes];
    size_t patternLength = 0;
    if (!beginBytePath(pattern, sizeof pattern, directoryBytes, directoryLength, &patternLength) ||
        !appendBytes(pattern, sizeof pattern, &patternLength, kMatchEverything,
                     sizeof kMatchEverything - 1)) {
        return nullptr;
    }
    // Only the wide search takes the wide form (narrow_find.h).
    WCHAR widePattern[sizeof pattern];
    widePattern[0] = 0;
    if constexpr (!kNarrowFindNamesAreExact) {
        widenPattern(directoryUnits, unitCount, pattern, directoryLength, patternLength,
                     widePattern);
    }

    FindBuffer buffer;
    if (!allocateFindBuffer(&buffer)) {
        throwOutOfMemory(env);
        return nullptr;
    }
    jobjectArray result = nullptr;
    switch (readDirectory(widePattern, pattern, conversion, &buffer)) {
    case ReadOutcome::Entries:
        result = bindings.entryBuilder != nullptr
                     ? buildEntryArray(env, bindings, conversion, directoryBytes, directoryLength,
                                       buffer)
                     : makeEntryArray(env, bindings, conversion, directoryBytes, directoryLength,
                                      buffer);
        break;
    case ReadOutcome::NothingFound:
        result = env->NewObjectArray(0, entryClass, nullptr);
        break;
    case ReadOutcome::Failed:
        break;
    case ReadOutcome::OutOfMemory:
        throwOutOfMemory(env);
        break;
    }
    freeFindBuffer(&buffer);
    return result;
}
