// The constants the library shares with its Java classes, declared once in Java and read here
// from the headers javac -h writes from those classes in the build (cmake/java-contract.cmake):
// Velmora.h, the layout of the builder's facts and their flags (used by entry_object.h), and
// io_velmora_VelmoraFiles.h, the path buffer VelmoraFiles takes the longest directory from.
#pragma once

#include <Velmora.h>
#include <io_velmora_VelmoraFiles.h>

#include "win32_subset.h"

// VelmoraFiles refuses a directory longer than the path buffer leaves room for before it is
// passed in: the buffer must be the one it reckons with.
#ifdef _WIN32
static_assert(kPathBufferBytes == io_velmora_VelmoraFiles_WINDOWS_PATH_BUFFER_BYTES,
              "VelmoraFiles.WINDOWS_PATH_BUFFER_BYTES is not this library's path buffer");
#else
static_assert(kPathBufferBytes == io_velmora_VelmoraFiles_POSIX_PATH_BUFFER_BYTES,
              "VelmoraFiles.POSIX_PATH_BUFFER_BYTES is not this library's path buffer");
#endif
