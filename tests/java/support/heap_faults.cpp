// JNI side of the test class HeapFaults: lets a JVM test make the listing's heap requests fail
// and count the heap blocks left behind, through the POSIX stand-in's test controls.
#include <jni.h>

#include "win32_test_hooks.h"

extern "C" JNIEXPORT void JNICALL Java_HeapFaults_failHeapRequest(JNIEnv*, jclass, jint n) {
    win32FailHeapRequest(n);
}

extern "C" JNIEXPORT jlong JNICALL Java_HeapFaults_heapBlocksInUse(JNIEnv*, jclass) {
    return win32HeapBlocksInUse();
}

extern "C" JNIEXPORT void JNICALL Java_HeapFaults_failFindRequest(JNIEnv*, jclass, jint n,
                                                                  jint error) {
    win32FailFindRequest(n, static_cast<DWORD>(error));
}
