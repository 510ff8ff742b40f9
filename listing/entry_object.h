// Entry objects: one kept entry (find_buffer.h) turned into one Velmora object, whose constructor
// takes the full path, five 0/1 flags, the last-write time in Java milliseconds and the size in
// bytes.
#pragma once

#include <jni.h>

#include <cstddef>

#include "ansi_code_page.h"
#include "byte_path.h"
#include "find_buffer.h"
#include "java_bridge.h"
#include "java_contract.h"
#include "win32_subset.h"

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
// kNullEntry for a null element, which has no units), the last-write time, the size in bytes, the
// last-access time and the creation time. The times are the find record's FILETIMEs as they are
// (100 ns intervals since 1601, unsigned): the builder derives the constructor's milliseconds, and
// keeps the full times for the walk, which hands NIO's precision on. The paths of the elements lie
// back to back in one char[], in the elements' order. The builder's class declares the numbers
// (java_contract.h).
constexpr size_t kFactsPerEntry = Velmora_FACTS_PER_ENTRY;
enum EntryFact : size_t {
    kFactHead = Velmora_FACT_HEAD,
    kFactLastWrite = Velmora_FACT_LAST_WRITE,
    kFactSize = Velmora_FACT_SIZE,
    kFactLastAccess = Velmora_FACT_LAST_ACCESS,
    kFactCreation = Velmora_FACT_CREATION,
};
constexpr int kPathUnitsShift = Velmora_PATH_UNITS_SHIFT;
constexpr jlong kNullEntry = Velmora_NULL_ENTRY;
enum EntryFlag : jlong {
    kEntryExists = Velmora_FLAG_EXISTS,
    kEntryWritable = Velmora_FLAG_WRITABLE,
    kEntryDirectory = Velmora_FLAG_DIRECTORY,
    kEntryFile = Velmora_FLAG_FILE,
    kEntryHidden = Velmora_FLAG_HIDDEN,
    // No flag of the constructor: the entry itself is a regular file or a directory, neither a
    // reparse point (a symbolic link among them) nor a device, so the facts are its own and
    // isFile() means a regular file.
    kEntryPlain = Velmora_FLAG_PLAIN,
    // No flag of the constructor: the entry itself is a symbolic link (a reparse point tagged
    // IO_REPARSE_TAG_SYMLINK), whose facts are its own on Windows, where the find functions never
    // follow it, and its target's from the Linux stand-in unless that target is missing. The API
    // reads the link's own attributes for these entries alone.
    kEntryLink = Velmora_FLAG_LINK,
};
// What the writing of the facts takes for granted of those numbers: every fact lies among the
// entry's longs, the constructor's i-th flag is bit i, the plain entry's flag is a bit above them
// and below the path's units, and no head of an entry (its units are never negative) is the null
// element's.
static_assert(kFactHead < kFactsPerEntry && kFactLastWrite < kFactsPerEntry &&
                  kFactSize < kFactsPerEntry && kFactLastAccess < kFactsPerEntry &&
                  kFactCreation < kFactsPerEntry,
              "a fact outside the entry's longs");
static_assert(kEntryExists == 1 << 0 && kEntryWritable == 1 << 1 && kEntryDirectory == 1 << 2 &&
                  kEntryFile == 1 << 3 && kEntryHidden == 1 << 4,
              "the constructor's flags are not bits 0 to 4 in its order");
static_assert(kEntryPlain > kEntryHidden && (kEntryPlain & (kEntryPlain - 1)) == 0 &&
                  kEntryPlain < (jlong{1} << kPathUnitsShift),
              "the plain entry's flag is not one bit between the flags and the path's units");
static_assert(kEntryLink > kEntryPlain && (kEntryLink & (kEntryLink - 1)) == 0 &&
                  kEntryLink < (jlong{1} << kPathUnitsShift),
              "the link's flag is not one bit between the plain flag and the path's units");
static_assert(kNullEntry < 0, "a null element's head could be an entry's");

// Writes the entry's full path to units[0..capacity) and its facts to facts[0..kFactsPerEntry).
// Returns the units written; 0 with facts[0] == kNullEntry when the path cannot be decoded or the
// entry has no name to be listed by (a null element, as makeEntryObject gives null).
size_t writeEntryFacts(const EntryPath& path, const PackedEntry& entry, WCHAR* units,
                       size_t capacity, jlong* facts);

// The entry object, or null: with no exception pending when the path cannot be decoded or the
// entry has no name to be listed by (its record had neither a name nor an alias, narrow_find.h
// leaving a name with no exact form in the ANSI code page empty, or its alias was withdrawn),
// with the VM's exception pending when Java could not make the string or the object. The path
// ends with the name the entry is listed by: its record's name or, when that was empty, its
// short alias (find_buffer.h). The path string and the object stay local references, for the
// caller's frame to release.
jobject makeEntryObject(JNIEnv* env, const JavaBindings& bindings, EntryPath* path,
                        const PackedEntry& entry);

// A FILETIME as one long, its bits as they are: values past 0x7FFFFFFFFFFFFFFF read negative.
jlong fileTimeBits(FILETIME time);

// 100 ns intervals since 1601-01-01 UTC to milliseconds since 1970-01-01 UTC, rounding down
// before the epoch is shifted. The FILETIME is unsigned: any value converts without overflow.
jlong fileTimeToJavaMillis(FILETIME time);
