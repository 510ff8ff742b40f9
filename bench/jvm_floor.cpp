// The benchmarks' own JNI functions, in their own library, VelmoraFloor, never in the shipped
// one: the in-JVM floor of the listing benchmark, the floor's walk (floor_walk.h) of one
// directory timed in the JVM as the listing is, with the same cost of a native call and no Java
// object; and the memory benchmark's release of the C allocator's free memory.
#include <jni.h>
#include <malloc.h>

#include "floor_walk.h"

// The entries the walk saw ("." and ".." not counted), or -1 when the directory cannot be read.
extern "C" JNIEXPORT jlong JNICALL Java_ListingBench_floorNative(JNIEnv* env, jclass,
                                                                 jstring directory) {
    const char* path = env->GetStringUTFChars(directory, nullptr);
    if (path == nullptr) return -1;
    Pass pass{0, 0};
    const bool listed = listOnce(path, &pass);
    env->ReleaseStringUTFChars(directory, path);
    return listed ? pass.entries : -1;
}

// For ListingMemory: gives the C allocator's free memory back to the kernel (malloc_trim), so
// that the resident size before a measured listing holds no free pages the listing would reuse
// unseen, and its growth during the call is what the call's native memory touched.
extern "C" JNIEXPORT void JNICALL Java_ListingMemory_releaseFreeNative(JNIEnv*, jclass) {
    malloc_trim(0);
}
