// The command line of shell mode: the words joined with one space after each, a word that holds
// a space wrapped in double quotes. Nothing else is quoted or escaped, so the interpreter sees
// any quotes inside a word as the caller wrote them. Written for both character types: the
// Windows launcher reads its words wide, the POSIX one as bytes.
#pragma once

#include <cstddef>

// Whether the joined line is wrapped in one more pair of double quotes. `cmd /c` drops the first
// and the last quote of a line that starts with one (unless the line holds exactly two, around
// the name of a program), so a line such as `"C:\my tools\x.exe" "a b" ` would lose the quote
// before `C:` and the one after `b`; wrapped, it loses only the added pair.
enum class LineWrap { kNone, kOuterQuotes };

// Characters the joined line of `words` takes, its terminating NUL included.
size_t shellLineSize(const char* const* words, int count, LineWrap wrap = LineWrap::kNone);
size_t shellLineSize(const wchar_t* const* words, int count, LineWrap wrap = LineWrap::kNone);

// Writes the joined line of `words` into `line`, which holds shellLineSize(words, count, wrap)
// characters.
void joinShellWords(const char* const* words, int count, char* line,
                    LineWrap wrap = LineWrap::kNone);
void joinShellWords(const wchar_t* const* words, int count, wchar_t* line,
                    LineWrap wrap = LineWrap::kNone);
