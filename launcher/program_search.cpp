// The search for direct mode's program on Windows: each directory in turn, each name as written
// and then completed.
#include "program_search.h"

#include <cstdlib>
#include <string>

namespace {

const char* const kCompletions[] = {".com", ".exe", ".bat", ".cmd"};
constexpr size_t kCompletionLength = 4;

template <typename Char>
bool isSeparator(Char c) {
    return c == Char('\\') || c == Char('/');
}

template <typename Char>
bool namesADirectory(const Char* name) {
    if (name[0] != Char{} && name[1] == Char(':')) return true;
    for (; *name != Char{}; ++name) {
        if (isSeparator(*name)) return true;
    }
    return false;
}

template <typename Char>
bool lastPartHasExtension(const Char* name, size_t length) {
    for (size_t i = length; i > 0; --i) {
        const Char c = name[i - 1];
        if (c == Char('.')) return true;
        if (isSeparator(c) || c == Char(':')) return false;
    }
    return false;
}

// Calls `visit(entry, length)` for each non-empty entry of `searchPath` until it returns true.
template <typename Char, typename Visit>
bool forEachEntry(const Char* searchPath, Visit visit) {
    if (searchPath == nullptr) return false;
    for (const Char* entry = searchPath; *entry != Char{};) {
        const Char* end = entry;
        while (*end != Char{} && *end != Char(';')) ++end;
        const size_t length = static_cast<size_t>(end - entry);
        if (length > 0 && visit(entry, length)) return true;
        entry = *end == Char{} ? end : end + 1;
    }
    return false;
}

// Writes `directory` (its separator added) and the name into `out`, then tries it as written
// and, without an extension, completed. True when one exists; `out` then holds it.
template <typename Char, typename Probe>
bool tryIn(const Char* directory, size_t directoryLength, const Char* name, size_t nameLength,
           bool complete, Probe exists, void* context, Char* out) {
    using Traits = std::char_traits<Char>;
    Traits::copy(out, directory, directoryLength);
    size_t at = directoryLength;
    if (directoryLength > 0 && !isSeparator(directory[directoryLength - 1])) out[at++] = Char('\\');
    Traits::copy(out + at, name, nameLength);
    at += nameLength;
    out[at] = Char{};
    if (exists(out, context)) return true;
    if (!complete) return false;
    for (const char* completion : kCompletions) {
        for (size_t i = 0; i <= kCompletionLength; ++i) out[at + i] = Char(completion[i]);
        if (exists(out, context)) return true;
    }
    out[at] = Char{};
    return false;
}

template <typename Char, typename Probe>
Char* find(const Char* name, const Char* searchPath, Probe exists, void* context) {
    const size_t nameLength = std::char_traits<Char>::length(name);
    if (nameLength == 0) return nullptr;
    const bool complete = !lastPartHasExtension(name, nameLength);
    if (namesADirectory(name)) searchPath = nullptr;
    size_t longestEntry = 0;
    forEachEntry(searchPath, [&longestEntry](const Char*, size_t length) {
        if (length > longestEntry) longestEntry = length;
        return false;
    });
    // The longest entry, a separator, the name, a completion and the NUL.
    const size_t size = longestEntry + 1 + nameLength + kCompletionLength + 1;
    Char* candidate = static_cast<Char*>(std::malloc(size * sizeof(Char)));
    if (candidate == nullptr) return nullptr;
    if (tryIn(name, 0, name, nameLength, complete, exists, context, candidate)) return candidate;
    const bool found = forEachEntry(searchPath, [&](const Char* entry, size_t length) {
        return tryIn(entry, length, name, nameLength, complete, exists, context, candidate);
    });
    if (found) return candidate;
    std::free(candidate);
    return nullptr;
}

}  // namespace

char* findProgram(const char* name, const char* searchPath, FileProbe exists, void* context) {
    return find(name, searchPath, exists, context);
}

wchar_t* findProgram(const wchar_t* name, const wchar_t* searchPath, WideFileProbe exists,
                     void* context) {
    return find(name, searchPath, exists, context);
}
