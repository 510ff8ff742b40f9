// The JNI operations the listing needs besides the enumeration: the per-call lookup, the
// directory string as bytes of the ANSI code page, byte paths back to Java strings, and the error
// it raises. Every call goes through the JNIEnv function table; the library links no Java library.
#pragma once

#include <jni.h>

#include <cstddef>

#include "ansi_code_page.h"
#include "win32_subset.h"

// How the entry objects are made: by the class's own builder in one call (entry_object.h) when
// the class has one, else one by one with the constructor (String, 5 x int, 2 x long), which a
// class built from the contract alone has. Exactly one of the two methods is set.
struct JavaBindings {
    jclass entryClass;
    jmethodID entryBuilder;
    jmethodID entryConstructor;
};

// The builder's name and descriptor: Velmora[] buildListing(char[] paths, long[] facts).
constexpr char kEntryBuilderName[] = "buildListing";
constexpr char kEntryBuilderSignature[] = "([C[J)[LVelmora;";

// Looks up the builder, else the constructor. False when neither is there; the VM's exception is
// then pending.
bool resolveJavaBindings(JNIEnv* env, jclass entryClass, JavaBindings* bindings);

// Reads the string's UTF-16 units into units (room for capacity - 1 of them; *unitCount says how
// many), its exact wide form, and encodes them in the ANSI code page with the rules of
// ansiConversion(GetACP()), the one the entry paths are decoded from, into buffer as a
// NUL-terminated byte string; the JVM's default charset plays no part. False, with no exception
// pending, when a character has no exact form in the code page (never a '?' or a best-fit
// look-alike, which would name another directory), when the bytes do not fit in capacity - 1, or
// when the string holds a NUL character, which would silently cut the path. False with the VM's
// exception pending when the string cannot be read.
bool toPlatformBytes(JNIEnv* env, const AnsiConversion& rules, jstring string, WCHAR* units,
                     size_t* unitCount, char* buffer, size_t capacity, size_t* length);

// Raises java.lang.OutOfMemoryError without a message.
void throwOutOfMemory(JNIEnv* env);
