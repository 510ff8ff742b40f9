// The Java bridge of the listing library.
#include "java_bridge.h"

#include "entry_object.h"

namespace {

bool containsNul(const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\0') return true;
    }
    return false;
}

}  // namespace

bool resolveJavaBindings(JNIEnv* env, jclass entryClass, JavaBindings* bindings) {
    bindings->entryClass = entryClass;
    bindings->stringClass = env->FindClass("java/lang/String");
    if (bindings->stringClass == nullptr) return false;
    bindings->getBytesMethod = env->GetMethodID(bindings->stringClass, "getBytes", "()[B");
    if (bindings->getBytesMethod == nullptr) return false;
    bindings->entryConstructor =
        env->GetMethodID(entryClass, "<init>", "(Ljava/lang/String;IIIIIJJ)V");
    return bindings->entryConstructor != nullptr;
}

bool toPlatformBytes(JNIEnv* env, const JavaBindings& bindings, jstring string, char* buffer,
                     size_t capacity, size_t* length) {
    auto encoded = static_cast<jbyteArray>(env->CallObjectMethod(string, bindings.getBytesMethod));
    if (env->ExceptionCheck() || encoded == nullptr) return false;
    const jsize count = env->GetArrayLength(encoded);
    const auto size = static_cast<size_t>(count);
    bool usable = count >= 0 && size < capacity;
    if (usable) {
        env->GetByteArrayRegion(encoded, 0, count, reinterpret_cast<jbyte*>(buffer));
        buffer[size] = '\0';
        usable = !containsNul(buffer, size);
        *length = size;
    }
    env->DeleteLocalRef(encoded);
    return usable;
}

jstring ansiToJavaString(JNIEnv* env, const char* bytes, size_t length) {
    // A byte path never holds more UTF-16 units than bytes, so one pass into a buffer of the
    // path's own bound suffices, and it stays on the stack.
    WCHAR wide[kEntryPathCapacity];
    if (length > kEntryPathCapacity) return nullptr;
    int units = 0;
    if (length > 0) {
        units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes, static_cast<int>(length), wide,
                                    static_cast<int>(kEntryPathCapacity));
        if (units <= 0) return nullptr;
    }
    return env->NewString(reinterpret_cast<const jchar*>(wide), units);
}

void throwOutOfMemory(JNIEnv* env) {
    const jclass error = env->FindClass("java/lang/OutOfMemoryError");
    if (error != nullptr) env->ThrowNew(error, nullptr);
}
