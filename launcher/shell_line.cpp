// Joins the words of shell mode into the one line handed to the command interpreter.
#include "shell_line.h"

#include <cstring>

namespace {

constexpr char kQuote = '"';
constexpr char kSeparator = ' ';

bool needsQuotes(const char* word) { return std::strchr(word, ' ') != nullptr; }

}  // namespace

size_t shellLineSize(const char* const* words, int count) {
    size_t size = 1;
    for (int i = 0; i < count; ++i) {
        size += std::strlen(words[i]) + 1 + (needsQuotes(words[i]) ? 2 : 0);
    }
    return size;
}

void joinShellWords(const char* const* words, int count, char* line) {
    char* end = line;
    for (int i = 0; i < count; ++i) {
        bool quoted = needsQuotes(words[i]);
        size_t length = std::strlen(words[i]);
        if (quoted) *end++ = kQuote;
        std::memcpy(end, words[i], length);
        end += length;
        if (quoted) *end++ = kQuote;
        *end++ = kSeparator;
    }
    *end = '\0';
}
