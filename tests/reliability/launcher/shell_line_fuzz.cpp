// libFuzzer target for the joining of shell-mode words. The input is split at NUL bytes into the
// words. Whatever the words, the line fills exactly the size reported for it (the sanitizers
// catch any byte past it) and ends with one space after the last word, and the line wrapped for
// cmd /c is that line in one more pair of quotes. Where no word holds a double quote, a tab or a
// trailing backslash, splitting the line by the Windows argument rules gives back the words that
// are not empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell_line.h"
#include "windows_arguments.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "shell line fuzz: %s\n", what);
        std::abort();
    }
}

bool splitsBack(const std::string& word) {
    return word.find('"') == std::string::npos && word.find('\t') == std::string::npos &&
           (word.empty() || word.back() != '\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<const char*> pointers;
    for (const std::string& word : words) pointers.push_back(word.c_str());
    const int count = static_cast<int>(pointers.size());

    const size_t lineSize = shellLineSize(pointers.data(), count);
    // Exactly the reported size on the heap, so a write or read past it is caught.
    char* line = static_cast<char*>(std::malloc(lineSize));
    require(line != nullptr, "no memory");
    joinShellWords(pointers.data(), count, line);
    const std::string joined(line, lineSize - 1);
    std::free(line);

    require(std::strlen(joined.c_str()) == lineSize - 1, "line shorter than its reported size");

    // The form for cmd /c is the same line in one more pair of quotes, in exactly its own size.
    const size_t wrappedSize = shellLineSize(pointers.data(), count, LineWrap::kOuterQuotes);
    char* wrapped = static_cast<char*>(std::malloc(wrappedSize));
    require(wrapped != nullptr, "no memory");
    joinShellWords(pointers.data(), count, wrapped, LineWrap::kOuterQuotes);
    require(
        wrappedSize == lineSize + 2 && std::string(wrapped, wrappedSize - 1) == '"' + joined + '"',
        "the wrapped line is not the line in one more pair of quotes");
    std::free(wrapped);
    // One space after the last word, which is wrapped in quotes when it holds a space.
    const std::string& last = words.back();
    const std::string lastRendered = last.find(' ') == std::string::npos ? last : '"' + last + '"';
    require(joined.size() > lastRendered.size() && joined.back() == ' ' &&
                joined.compare(joined.size() - 1 - lastRendered.size(), lastRendered.size(),
                               lastRendered) == 0,
            "the line does not end with the last word and one space");

    bool plain = true;
    std::vector<std::string> expected;
    for (const std::string& word : words) {
        plain = plain && splitsBack(word);
        if (!word.empty()) expected.push_back(word);
    }
    if (plain) {
        require(splitWindowsArguments(joined) == expected, "the line does not split back");
    }
    return 0;
}
