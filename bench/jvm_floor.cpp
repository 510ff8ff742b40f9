// The in-JVM floor of the listing benchmark: the floor's walk (floor_walk.h) of one directory
// as a JNI function, so that it is timed in the JVM as the listing is, with the same cost of a
// native call and no Java object. Built into the benchmark's own library, VelmoraFloor, never
// into the shipped one.
#include <jni.h>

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
