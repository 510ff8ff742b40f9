// JNI side of the test class HeapFaults: lets a JVM test make the listing's heap and find requests
// fail, count the heap blocks left behind and move the searches' "." and "..", through the POSIX
// stand-in's test controls.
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

extern "C" JNIEXPORT void JNICALL Java_HeapFaults_moveDots(JNIEnv*, jclass, jint dotAfter,
                                                           jint dotDotAfter) {
    win32MoveDots(dotAfter, dotDotAfter);
}

extern "C" JNIEXPORT jlong JNICALL Java_HeapFaults_movedDotsReported(JNIEnv*, jclass) {
    return win32MovedDotsReported();
}
