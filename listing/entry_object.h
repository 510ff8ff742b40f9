// Entry objects: one find record turned into one Velmora object, whose constructor takes the
// full path, five 0/1 flags, the last-write time in Java milliseconds and the size in bytes.
#pragma once

#include <jni.h>

#include <cstddef>

#include "java_bridge.h"
#include "win32_subset.h"

// A directory (with its separator) of up to kPathBufferBytes bytes and a name of a find record
// (up to MAX_PATH - 1 bytes) plus its terminator always fit.
constexpr size_t kEntryPathCapacity = kPathBufferBytes + MAX_PATH;

// The full paths of one listing: the directory and separator are written and decoded to UTF-16
// once, and each entry's decoded name replaces the previous one behind them. The flags that
// decode them are chosen once too. The directory's bytes end with a whole character (they were
// encoded from a Java string), so decoding the name on its own gives what decoding the whole
// path would.
struct EntryPath {
    char bytes[kEntryPathCapacity];
    size_t prefixLength;
    DWORD decodeFlags;
    WCHAR units[kEntryPathCapacity];
    size_t prefixUnits;
};

// Starts the paths of a listing whose names are decoded with the rules of ansiConversion(GetACP()).
// False when the directory does not fit, which cannot happen for a directory the search accepted,
// or cannot be decoded.
bool beginEntryPaths(EntryPath* path, const AnsiConversion& rules, const char* directory,
                     size_t length);

// The facts of one entry as the class's builder takes them, kFactsPerEntry longs each: the
// head (the path's UTF-16 units shifted by kPathUnitsShift, or'd with the constructor's five 0/1
// flags as the bits of EntryFlag, in the constructor's order, kEntryPlain and kEntryLink;
// kNullEntry for a null element, which has no units), the last-write time, the size in bytes, the last-access time
// and the creation time. The times are the record's FILETIMEs as they are (100 ns intervals since
// 1601, unsigned): the builder derives the constructor's milliseconds, and keeps the full times
// for the walk, which hands NIO's precision on. The paths of the elements lie back to back in one
// char[], in the elements' order.
constexpr size_t kFactsPerEntry = 5;
enum EntryFact : size_t {
    kFactHead = 0,
    kFactLastWrite = 1,
    kFactSize = 2,
    kFactLastAccess = 3,
    kFactCreation = 4,
};
constexpr int kPathUnitsShift = 8;
constexpr jlong kNullEntry = -1;
enum EntryFlag : jlong {
    kEntryExists = 1,
    kEntryWritable = 2,
    kEntryDirectory = 4,
    kEntryFile = 8,
    kEntryHidden = 16,
    // No flag of the constructor: the entry itself is a regular file or a directory, neither a
    // reparse point (a symbolic link among them) nor a device, so the facts are its own and
    // isFile() means a regular file.
    kEntryPlain = 32,
    // No flag of the constructor: the entry itself is a symbolic link (a reparse point tagged
    // IO_REPARSE_TAG_SYMLINK), whose facts are its own on Windows, where the find functions never
    // follow it, and its target's from the POSIX stand-in unless that target is missing. The API
    // reads the link's own attributes for these entries alone.
    kEntryLink = 64,
};

// The number of bytes of the name the record's path ends with (see makeEntryObject); 0 when it
// has none. No byte sequence of an ANSI code page decodes to more UTF-16 units than it has
// bytes, so this bounds the units the name adds to its path.
size_t entryNameBytes(const WIN32_FIND_DATAA& record);

// Writes the record's full path to units[0..capacity) and its facts to facts[0..kFactsPerEntry).
// Returns the units written; 0 with facts[0] == kNullEntry when the path cannot be decoded or the
// record has no name (a null element, as makeEntryObject gives null).
size_t writeEntryFacts(const EntryPath& path, const WIN32_FIND_DATAA& record, WCHAR* units,
                       size_t capacity, jlong* facts);

// The entry object, or null: with no exception pending when the path cannot be decoded or the
// record has neither a name nor an alias (narrow_find.h leaves a name with no exact form in the
// ANSI code page empty), with the VM's exception pending when Java could not make the string or
// the object. The path ends with the record's name or, when that is empty, with its short alias.
// The path string and the object stay local references, for the caller's frame to release.
jobject makeEntryObject(JNIEnv* env, const JavaBindings& bindings, EntryPath* path,
                        const WIN32_FIND_DATAA& record);

// A FILETIME as one long, its bits as they are: values past 0x7FFFFFFFFFFFFFFF read negative.
jlong fileTimeBits(FILETIME time);

// 100 ns intervals since 1601-01-01 UTC to milliseconds since 1970-01-01 UTC, rounding down
// before the epoch is shifted. The FILETIME is unsigned: any value converts without overflow.
jlong fileTimeToJavaMillis(FILETIME time);
