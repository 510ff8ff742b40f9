// The export of the listing library: reads one directory through the find functions in a single
// pass into FindBuffer (find_buffer.h), closes the search, then builds the Java array of entry
// objects. The search pattern is the directory string's exact wide form; the records are kept
// narrow (narrow_find.h).
#include <jni.h>

#include <cstddef>

#include "byte_path.h"
#include "entry_object.h"
#include "find_buffer.h"
#include "java_bridge.h"
#include "narrow_find.h"
#include "win32_subset.h"

namespace {

constexpr char kMatchEverything[] = "*.*";

bool hasName(const WIN32_FIND_DATAA& record, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (record.cFileName[i] != name[i]) return false;
    }
    return record.cFileName[i] == '\0';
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

// Reads every record the pattern matches into the buffer, in the order the find functions
// return them. The directory's own "." and the ".." behind it are dropped while nothing has been
// kept yet: the next record is read to the same place. The search is closed on every way out.
ReadOutcome readDirectory(LPCWSTR pattern, const AnsiConversion& conversion, FindBuffer* buffer) {
    WIN32_FIND_DATAA* record = nextFindRecord(buffer);
    const HANDLE search = findFirstFileNarrow(pattern, conversion, record);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY) return ReadOutcome::OutOfMemory;
        return error == ERROR_FILE_NOT_FOUND ? ReadOutcome::NothingFound : ReadOutcome::Failed;
    }
    if (!hasName(*record, ".")) keepFindRecord(buffer);
    for (;;) {
        record = nextFindRecord(buffer);
        if (record == nullptr) {
            FindClose(search);
            return ReadOutcome::OutOfMemory;
        }
        if (!findNextFileNarrow(search, conversion, record)) {
            // Only the end of the list ends the listing: what was read before a failure is not
            // the whole directory, and must not be taken for it.
            if (GetLastError() == ERROR_NO_MORE_FILES) break;
            FindClose(search);
            return ReadOutcome::Failed;
        }
        if (buffer->count == 0 && hasName(*record, "..")) continue;
        keepFindRecord(buffer);
    }
    FindClose(search);
    return ReadOutcome::Entries;
}

// Local references are released a frame at a time rather than one by one: each entry leaves two
// (its path and its object), and a frame holds those of kEntriesPerFrame entries.
constexpr size_t kEntriesPerFrame = 256;
constexpr jint kReferencesPerFrame = 2 * static_cast<jint>(kEntriesPerFrame);

// Stores the objects of records [first, end) in the array. False, with the VM's exception
// pending, when Java cannot make one; an entry whose path cannot be decoded stays null.
bool makeEntries(JNIEnv* env, const JavaBindings& bindings, EntryPath* path,
                 const FindBuffer& buffer, size_t first, size_t end, jobjectArray entries) {
    for (size_t j = first; j < end; ++j) {
        const jobject entry = makeEntryObject(env, bindings, path, findRecordAt(buffer, j));
        if (entry == nullptr) {
            if (env->ExceptionCheck()) return false;
            continue;
        }
        env->SetObjectArrayElement(entries, static_cast<jsize>(j), entry);
    }
    return true;
}

// Builds the result array. Null, with the VM's exception pending, when Java cannot make the array
// or an element; an entry whose path cannot be decoded stays null.
jobjectArray makeEntryArray(JNIEnv* env, const JavaBindings& bindings,
                            const AnsiConversion& conversion, const char* directory,
                            size_t directoryLength, const FindBuffer& buffer, size_t count) {
    const jobjectArray entries =
        env->NewObjectArray(static_cast<jsize>(count), bindings.entryClass, nullptr);
    if (entries == nullptr) return nullptr;
    EntryPath path;
    if (!beginEntryPaths(&path, conversion, directory, directoryLength)) return entries;
    // A large directory must not need a growing local reference table.
    for (size_t first = 0; first < count; first += kEntriesPerFrame) {
        const size_t end = count - first < kEntriesPerFrame ? count : first + kEntriesPerFrame;
        if (env->PushLocalFrame(kReferencesPerFrame) != 0) {
            env->DeleteLocalRef(entries);
            return nullptr;
        }
        const bool made = makeEntries(env, bindings, &path, buffer, first, end, entries);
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
    WCHAR widePattern[sizeof pattern];
    widenPattern(directoryUnits, unitCount, pattern, directoryLength, patternLength, widePattern);

    FindBuffer buffer;
    if (!allocateFindBuffer(&buffer)) {
        throwOutOfMemory(env);
        return nullptr;
    }
    jobjectArray result = nullptr;
    switch (readDirectory(widePattern, conversion, &buffer)) {
    case ReadOutcome::Entries:
        result = makeEntryArray(env, bindings, conversion, directoryBytes, directoryLength, buffer,
                                buffer.count);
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
