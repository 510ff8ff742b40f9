// A fake JNI environment for testing the listing library without a Java VM: a JNIEnv whose
// function table implements only the entries the library calls, over a small model of the Java
// objects involved (strings, byte arrays, object arrays, Velmora instances, classes).
//
// It records every misuse a real VM would punish only by crashing or by a -Xcheck:jni warning:
// any other table entry called, a reference that was never handed out or was already deleted,
// a call other than ExceptionCheck/DeleteLocalRef/PushLocalFrame/PopLocalFrame made while an
// exception is pending, a wrong class or method identifier, more local references in a frame of
// PushLocalFrame than it was pushed with room for, a PopLocalFrame with no frame. It counts live
// local references, and it can make the n-th call of an entry fail the way the VM would: null
// result and a pending exception.
//
// Each environment owns all of its state, so several threads can each use their own at once.
// Portable C++17 over the JDK's jni.h; nothing here depends on the operating system.
#pragma once

#include <jni.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fakejni {

// The table entries the fake implements; every other entry is a trap.
enum class Function {
    FindClass,
    GetMethodID,
    CallObjectMethodV,
    ExceptionCheck,
    GetArrayLength,
    GetByteArrayRegion,
    DeleteLocalRef,
    NewObjectArray,
    NewString,
    NewObjectA,
    SetObjectArrayElement,
    ThrowNew,
    GetStringLength,
    GetStringRegion,
    PushLocalFrame,
    PopLocalFrame,
    ExceptionClear,
    GetStaticMethodID,
    CallStaticObjectMethodA,
    NewCharArray,
    NewLongArray,
    SetCharArrayRegion,
    SetLongArrayRegion,
    Count
};

const char* functionName(Function function);

// String.getBytes() in the Java platform's default charset. Characters the charset cannot
// represent become '?', as Java's encoders replace them. (The listing encodes the string itself
// and must not call it; the tests use it to show that the default charset plays no part.)
using Charset = std::string (*)(const std::u16string& text);
std::string encodeUtf8(const std::u16string& text);
std::string encodeWindows1252(const std::u16string& text);

// Which class Velmora the environment models: the library's own, with its builder
// (Velmora[] buildListing(char[], long[]), made here as the Java method makes its elements), or
// one built from the contract alone, whose only way in is the constructor.
enum class EntryClass { WithBuilder, ContractOnly };

// Creates an environment whose String.getBytes() uses the given charset. The classes
// java/lang/String, java/lang/OutOfMemoryError and Velmora (constructor
// "(Ljava/lang/String;IIIIIJJ)V") can be found; any other FindClass raises NoClassDefFoundError.
JNIEnv* createEnv(Charset defaultCharset, EntryClass entryClass);
void destroyEnv(JNIEnv* env);

struct EnvDeleter {
    void operator()(JNIEnv* env) const { destroyEnv(env); }
};
using EnvPtr = std::unique_ptr<JNIEnv, EnvDeleter>;
inline EnvPtr makeEnv(Charset defaultCharset = encodeUtf8,
                      EntryClass entryClass = EntryClass::WithBuilder) {
    return EnvPtr(createEnv(defaultCharset, entryClass));
}

// The arguments of a native call, as the VM would pass them: new local references.
jclass entryClass(JNIEnv* env);
jstring newJavaString(JNIEnv* env, const std::u16string& text);

// Makes the n-th call of the function from now fail once (1 is the next call), as the VM fails
// it: FindClass raises NoClassDefFoundError, GetMethodID NoSuchMethodError, CallObjectMethodV
// (getBytes), NewObjectArray, NewString, NewCharArray and NewLongArray OutOfMemoryError,
// NewObjectA an exception thrown by the constructor (RuntimeException), GetStaticMethodID
// NoSuchMethodError, CallStaticObjectMethodA (the builder) OutOfMemoryError; each returns null.
// GetStringRegion copies nothing and raises StringIndexOutOfBoundsException, SetCharArrayRegion
// and SetLongArrayRegion copy nothing and raise ArrayIndexOutOfBoundsException (the VM's answer
// to a region that does not fit). ThrowNew returns -1 with an OutOfMemoryError pending instead of
// the requested one, PushLocalFrame JNI_ENOMEM with an OutOfMemoryError pending. The other
// functions cannot fail this way (canFail is false); asking for it is recorded as a failure.
void failCall(JNIEnv* env, Function function, int n);
bool canFail(Function function);

// Makes the builder answer lean, for a benchmark that times the library and not this fake: it
// still checks every fact's head against the chars as the Java method would and reads every char
// (summing them), but it returns an array of as many null elements as there were entries and
// makes no element object, where the JVM would make them itself. readEntries then sees only nulls;
// leanListing tells what the builder read.
void answerBuilderLean(JNIEnv* env);

// Memory for the arrays of lean listings, kept by the caller from one environment to the next:
// after answerBuilderLean(env, storage) the char[] and long[] the library asks for and the array
// the builder returns are made in it (zeroed as a JVM zeroes a new array, in memory touched by an
// earlier call), and reclaimLeanStorage(env) hands it back once the result has been read. A JVM
// makes arrays in a heap touched once (the benchmarks' -XX:+AlwaysPreTouch), where the fake's own
// arrays would otherwise take fresh pages of the C heap at every call.
struct LeanStorage {
    std::u16string chars;
    std::vector<jlong> longs;
    std::vector<size_t> elements;
};
void answerBuilderLean(JNIEnv* env, LeanStorage* storage);
void reclaimLeanStorage(JNIEnv* env);

// What the lean builder read in its last call: elements (entries), the null elements among them
// (a head of -1), the chars the paths took, and the sum of those chars' values.
struct LeanListing {
    long elements;
    long nullElements;
    unsigned long long pathChars;
    unsigned long long charSum;
};
LeanListing leanListing(JNIEnv* env);

// Calls made to the function since the environment was created.
int callCount(JNIEnv* env, Function function);

// The calls failCall asked for that have failed so far.
int injectedFaults(JNIEnv* env);

struct PendingException {
    bool pending;
    std::string className;  // e.g. "java/lang/OutOfMemoryError"
    bool hasMessage;
    std::string message;
    bool injected;  // raised by failCall, not by the library
};
PendingException pendingException(JNIEnv* env);
void clearPendingException(JNIEnv* env);

// Every misuse recorded so far, one line each; empty when the library behaved.
const std::vector<std::string>& failures(JNIEnv* env);
std::string failureReport(JNIEnv* env);

// Local references handed out and not deleted, in every frame; the most that were live at once
// in the native call's own frame, outside any frame of PushLocalFrame (those are held to the
// room they were pushed with instead); the frames pushed and not popped.
long liveLocalRefs(JNIEnv* env);
long peakLocalRefs(JNIEnv* env);
size_t openLocalFrames(JNIEnv* env);

// One element of a returned Velmora[]: the eight constructor arguments, in their order, and for
// an element the builder made, the three FILETIMEs it keeps (each 0 for one made one by one).
struct EntryObject {
    bool present;  // false for a null element
    bool pathPresent;
    std::u16string path;
    jint flags[5];
    jlong lastWriteMillis;
    jlong size;
    jlong lastWriteTime;
    jlong lastAccessTime;
    jlong creationTime;
};

// The elements of a Velmora[] returned by the library. A reference that is not a live
// reference to such an array is recorded as a failure and reads as empty.
std::vector<EntryObject> readEntries(JNIEnv* env, jobjectArray array);

}  // namespace fakejni
