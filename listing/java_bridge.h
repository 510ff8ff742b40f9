// The JNI operations the listing needs besides the enumeration: the per-call lookups, the
// directory string as platform bytes, byte paths back to Java strings, and the error it raises.
// Every call goes through the JNIEnv function table; the library links no Java library.
#pragma once

#include <jni.h>

#include <cstddef>

#include "win32_subset.h"

struct JavaBindings {
    jclass stringClass;
    jmethodID getBytesMethod;
    jclass entryClass;
    jmethodID entryConstructor;
};

// Looks up String.getBytes() and the entry constructor (String, 5 x int, 2 x long). False when
// a lookup fails; the VM's exception is then pending.
bool resolveJavaBindings(JNIEnv* env, jclass entryClass, JavaBindings* bindings);

// Encodes the string in the platform's default charset into buffer as a NUL-terminated byte
// string. False when the encoding fails (the VM's exception is pending), when the bytes do not fit
// in capacity - 1, or when the string holds a NUL character, which would silently cut the path.
bool toPlatformBytes(JNIEnv* env, const JavaBindings& bindings, jstring string, char* buffer,
                     size_t capacity, size_t* length);

// Decodes bytes[0..length) from the ANSI code page, the one the narrow Win32 functions and the
// default charset use. Null when the decoding fails or the VM cannot create the string.
jstring ansiToJavaString(JNIEnv* env, const char* bytes, size_t length);

// Raises java.lang.OutOfMemoryError without a message.
void throwOutOfMemory(JNIEnv* env);
