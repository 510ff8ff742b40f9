// JNI side of the test class NativeProbe: what a JVM test cannot see or do by itself, namely the
// C allocator's in-use bytes, file names that are not valid in the JVM's charset, and a file
// system's free inodes.
#include <fcntl.h>
#include <jni.h>
#include <malloc.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

// Bytes handed out by malloc and not yet freed, over every arena and mmapped block of the process.
extern "C" JNIEXPORT jlong JNICALL Java_NativeProbe_mallocInUseBytes(JNIEnv*, jclass) {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<jlong>(info.uordblks + info.hblkhd);
}

// Creates an empty file whose path is exactly the given bytes.
extern "C" JNIEXPORT jboolean JNICALL Java_NativeProbe_createFile(JNIEnv* env, jclass,
                                                                  jbyteArray path) {
    const jsize length = env->GetArrayLength(path);
    std::vector<char> bytes(static_cast<size_t>(length) + 1, '\0');
    env->GetByteArrayRegion(path, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    const int fd = open(bytes.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return JNI_FALSE;
    close(fd);
    return JNI_TRUE;
}

// Inodes an unprivileged user may still take on the file system that holds the path; -1 when it
// cannot be told.
extern "C" JNIEXPORT jlong JNICALL Java_NativeProbe_freeInodes(JNIEnv* env, jclass,
                                                               jbyteArray path) {
    const jsize length = env->GetArrayLength(path);
    std::vector<char> bytes(static_cast<size_t>(length) + 1, '\0');
    env->GetByteArrayRegion(path, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
    struct statvfs info;
    if (statvfs(bytes.data(), &info) != 0) return -1;
    return static_cast<jlong>(info.f_favail);
}
