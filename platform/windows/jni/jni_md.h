// The machine-dependent part of the JNI declarations for Windows, which the Linux JDK whose jni.h
// the cross build uses does not ship: the calling convention and the integer widths the JVM on
// Windows expects.
#pragma once

// Exports are named by the library's module-definition file instead: on 32-bit Windows
// __declspec(dllexport) would add a second, differently decorated name next to the one the JVM
// looks up, and the library must export exactly one.
#define JNIEXPORT
#define JNIIMPORT __declspec(dllimport)

// The callee pops its arguments (the JVM looks up "_name@bytes" on 32-bit Windows); on x86_64
// the compiler ignores it, as there is one convention there.
#define JNICALL __stdcall

// jint is 32 bits and jlong 64 bits on both Windows data models; long is 32 bits on both.
typedef long jint;
typedef long long jlong;
typedef signed char jbyte;
