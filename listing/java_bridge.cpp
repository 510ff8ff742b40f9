// The Java bridge of the listing library.
#include "java_bridge.h"

namespace {

bool containsNul(const WCHAR* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (units[i] == 0) return true;
    }
    return false;
}

}  // namespace

bool resolveJavaBindings(JNIEnv* env, jclass entryClass, JavaBindings* bindings) {
    bindings->entryClass = entryClass;
    bindings->entryConstructor = nullptr;
    bindings->entryBuilder =
        env->GetStaticMethodID(entryClass, kEntryBuilderName, kEntryBuilderSignature);
    if (bindings->entryBuilder != nullptr) return true;
    // A class without the builder raises NoSuchMethodError, which only says to take the
    // contract's way; whatever else the lookup raised, the constructor's lookup meets again.
    env->ExceptionClear();
    bindings->entryConstructor =
        env->GetMethodID(entryClass, "<init>", "(Ljava/lang/String;IIIIIJJ)V");
    return bindings->entryConstructor != nullptr;
}

bool toPlatformBytes(JNIEnv* env, const AnsiConversion& rules, jstring string, WCHAR* wide,
                     size_t* unitCount, char* buffer, size_t capacity, size_t* length) {
    // Every unit takes at least one byte in any code page, so a string with more units than the
    // buffer has bytes is refused before it is read.
    const jsize count = env->GetStringLength(string);
    const auto units = static_cast<size_t>(count);
    if (count < 0 || capacity == 0 || units >= capacity) return false;
    env->GetStringRegion(string, 0, count, reinterpret_cast<jchar*>(wide));
    if (env->ExceptionCheck() || containsNul(wide, units)) return false;
    *unitCount = units;
    *length = 0;
    buffer[0] = '\0';
    // Win32 refuses to convert nothing; the empty string is the empty byte string.
    if (units == 0) return true;

    BOOL usedDefaultChar = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, rules.encodeFlags, wide, count, buffer,
                                          static_cast<int>(capacity - 1), nullptr,
                                          rules.reportsDefaultChar ? &usedDefaultChar : nullptr);
    // A string that needs the default character '?' has no byte form for the entry paths to
    // begin with: they would name nothing, or another directory.
    if (bytes <= 0 || usedDefaultChar) return false;
    buffer[bytes] = '\0';
    *length = static_cast<size_t>(bytes);
    return true;
}

void throwOutOfMemory(JNIEnv* env) {
    const jclass error = env->FindClass("java/lang/OutOfMemoryError");
    if (error != nullptr) env->ThrowNew(error, nullptr);
}
