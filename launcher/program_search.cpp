// The search for direct mode's program on Windows: each place in turn, each name completed and
// then as written.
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

// Calls `visit(entry, length)` for each entry of `searchPath` as written, quotes included, until
// it returns true. A `;` between double quotes belongs to the entry.
template <typename Char, typename Visit>
bool forEachEntry(const Char* searchPath, Visit visit) {
    if (searchPath == nullptr) return false;
    for (const Char* entry = searchPath; *entry != Char{};) {
        const Char* end = entry;
        for (bool quoted = false; *end != Char{} && (quoted || *end != Char(';')); ++end) {
            if (*end == Char('"')) quoted = !quoted;
        }
        if (visit(entry, static_cast<size_t>(end - entry))) return true;
        entry = *end == Char{} ? end : end + 1;
    }
    return false;
}

// Writes the `length` characters of `entry` without their double quotes into `out`, and returns
// how many were written.
template <typename Char>
size_t copyUnquoted(const Char* entry, size_t length, Char* out) {
    size_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        if (entry[i] != Char('"')) out[written++] = entry[i];
    }
    return written;
}

// Writes the name after the directory already in `out` (`at` characters, its separator added)
// and tries it completed, then as written. True when one is a file; `out` then holds it.
template <typename Char, typename Probe>
bool tryIn(size_t at, const Char* name, size_t nameLength, bool complete, Probe isFile,
           void* context, Char* out) {
    if (at > 0 && !isSeparator(out[at - 1])) out[at++] = Char('\\');
    std::char_traits<Char>::copy(out + at, name, nameLength);
    at += nameLength;
    if (complete) {
        for (const char* completion : kCompletions) {
            for (size_t i = 0; i <= kCompletionLength; ++i) out[at + i] = Char(completion[i]);
            if (isFile(out, context)) return true;
        }
    }
    out[at] = Char{};
    return isFile(out, context);
}

template <typename Char, typename Probe>
Char* find(const Char* name, const Char* searchPath, CurrentDirectory here, Probe isFile,
           void* context) {
    const size_t nameLength = std::char_traits<Char>::length(name);
    if (nameLength == 0) return nullptr;
    const bool complete = !lastPartHasExtension(name, nameLength);
    const bool searched = !namesADirectory(name);
    if (!searched) searchPath = nullptr;
    size_t longestEntry = 0;
    forEachEntry(searchPath, [&longestEntry](const Char*, size_t length) {
        if (length > longestEntry) longestEntry = length;
        return false;
    });
    // The longest entry, a separator, the name, a completion and the NUL.
    const size_t size = longestEntry + 1 + nameLength + kCompletionLength + 1;
    Char* candidate = static_cast<Char*>(std::malloc(size * sizeof(Char)));
    if (candidate == nullptr) return nullptr;
    if ((!searched || here == CurrentDirectory::kSearched) &&
        tryIn(0, name, nameLength, complete, isFile, context, candidate)) {
        return candidate;
    }
    const bool found = forEachEntry(searchPath, [&](const Char* entry, size_t length) {
        const size_t directoryLength = copyUnquoted(entry, length, candidate);
        return directoryLength > 0 &&
               tryIn(directoryLength, name, nameLength, complete, isFile, context, candidate);
    });
    if (found) return candidate;
    std::free(candidate);
    return nullptr;
}

}  // namespace

char* findProgram(const char* name, const char* searchPath, CurrentDirectory here, FileProbe isFile,
                  void* context) {
    return find(name, searchPath, here, isFile, context);
}

wchar_t* findProgram(const wchar_t* name, const wchar_t* searchPath, CurrentDirectory here,
                     WideFileProbe isFile, void* context) {
    return find(name, searchPath, here, isFile, context);
}
