// The constants the library shares with its Java classes, declared once in Java and read here
// from the headers javac -h writes from those classes in the build (cmake/java-contract.cmake):
// Velmora.h, the layout of the builder's facts and their flags (used by entry_object.h), and
// io_velmora_Listing.h, the path buffer the Java listing takes the longest directory from.
#pragma once

#include <Velmora.h>
#include <io_velmora_Listing.h>

#include "win32_subset.h"

// The Java listing refuses a directory longer than the path buffer leaves room for before it is
// passed in: the buffer must be the one it reckons with.
#ifdef _WIN32
static_assert(kPathBufferBytes == io_velmora_Listing_WINDOWS_PATH_BUFFER_BYTES,
              "Listing.WINDOWS_PATH_BUFFER_BYTES is not this library's path buffer");
#else
static_assert(kPathBufferBytes == io_velmora_Listing_POSIX_PATH_BUFFER_BYTES,
              "Listing.POSIX_PATH_BUFFER_BYTES is not this library's path buffer");
#endif
