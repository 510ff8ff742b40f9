// What the stand-in's find functions share with its code-page conversions.
#pragma once

#include <cstddef>

#include "win32_subset.h"

// Decodes the UTF-8 name bytes[0..count) into wide[0..capacity), each byte that is not part of a
// valid sequence as the unpaired surrogate U+DC00 + byte. Returns the units written, or -1 when
// they do not fit; a name never takes more units than bytes.
int decodeNameUnits(const char* bytes, size_t count, WCHAR* wide, size_t capacity);
