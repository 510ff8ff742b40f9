// Joins the words of shell mode into the one line handed to the command interpreter.
#include "shell_line.h"

#include <string>

namespace {

template <typename Char>
bool needsQuotes(const Char* word) {
    for (; *word != Char{}; ++word) {
        if (*word == Char(' ')) return true;
    }
    return false;
}

// Counts the NUL, two outer quotes when wrapped, and per word its length, one space and two quotes
// if needed. For "a b" and "c" unwrapped: 1 + (3+1+2) + (1+1) = 9.
template <typename Char>
size_t lineSize(const Char* const* words, int count, LineWrap wrap) {
    size_t size = 1 + (wrap == LineWrap::kOuterQuotes ? 2 : 0);
    for (int i = 0; i < count; ++i) {
        size += std::char_traits<Char>::length(words[i]) + 1 + (needsQuotes(words[i]) ? 2 : 0);
    }
    return size;
}

// Writes exactly as many characters as lineSize counts for the same arguments, so `line` must hold
// that many.
template <typename Char>
void joinWords(const Char* const* words, int count, Char* line, LineWrap wrap) {
    const Char quote = Char('"');
    Char* end = line;
    if (wrap == LineWrap::kOuterQuotes) *end++ = quote;
    for (int i = 0; i < count; ++i) {
        bool quoted = needsQuotes(words[i]);
        size_t length = std::char_traits<Char>::length(words[i]);
        if (quoted) *end++ = quote;
        std::char_traits<Char>::copy(end, words[i], length);
        end += length;
        if (quoted) *end++ = quote;
        *end++ = Char(' ');
    }
    // The closing outer quote goes after that trailing space.
    if (wrap == LineWrap::kOuterQuotes) *end++ = quote;
    *end = Char{};
}

}  // namespace

// These overloads give both character types one shared template.
size_t shellLineSize(const char* const* words, int count, LineWrap wrap) {
    return lineSize(words, count, wrap);
}

size_t shellLineSize(const wchar_t* const* words, int count, LineWrap wrap) {
    return lineSize(words, count, wrap);
}

void joinShellWords(const char* const* words, int count, char* line, LineWrap wrap) {
    joinWords(words, count, line, wrap);
}

void joinShellWords(const wchar_t* const* words, int count, wchar_t* line, LineWrap wrap) {
    joinWords(words, count, line, wrap);
}
