// The fault points of the Linux stand-in as the shipped library has them: nothing is ever made to
// fail or moved, and nothing is counted. Test builds link test_hooks.cpp instead.
#include "win32_test_hooks.h"

bool injectedHeapFailure() { return false; }

bool injectedFindFailure(DWORD*) { return false; }

void countHeapBlocks(long) {}

bool movedDots(long*, long*) { return false; }

void countMovedDot() {}
