// The command line of shell mode: the words joined with one space after each, a word that holds
// a space wrapped in double quotes. Nothing else is quoted or escaped, so the interpreter sees
// any quotes inside a word as the caller wrote them.
#pragma once

#include <cstddef>

// Bytes the joined line of `words` takes, its terminating NUL included.
size_t shellLineSize(const char* const* words, int count);

// Writes the joined line of `words` into `line`, which holds shellLineSize(words, count) bytes.
void joinShellWords(const char* const* words, int count, char* line);
