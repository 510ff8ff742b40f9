// The short aliases of a listing (short_aliases.h).
#include "short_aliases.h"

#include "word_runs.h"

namespace {

// An alias has at most 12 characters and at most 13 bytes in its field; a name of more bytes
// equals none.
constexpr size_t kAliasField = sizeof(WIN32_FIND_DATAA{}.cAlternateFileName);

struct AliasUse {
    WIN32_FIND_DATAA* record;
    bool shared;
};

unsigned foldAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? byte - 32u : byte;
}

// Both strings are NUL-terminated; one of them is an alias, so no more than its field is read.
int compareIgnoringAsciiCase(const char* a, const char* b) {
    for (size_t i = 0;; ++i) {
        const unsigned x = foldAscii(a[i]);
        const unsigned y = foldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int compareAliases(const AliasUse& a, const AliasUse& b) {
    return compareIgnoringAsciiCase(a.record->cAlternateFileName, b.record->cAlternateFileName);
}

void swapUses(AliasUse* a, AliasUse* b) {
    const AliasUse held = *a;
    *a = *b;
    *b = held;
}

void siftDown(AliasUse* uses, size_t root, size_t end) {
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= end) return;
        if (child + 1 < end && compareAliases(uses[child], uses[child + 1]) < 0) ++child;
        if (compareAliases(uses[root], uses[child]) >= 0) return;
        swapUses(&uses[root], &uses[child]);
        root = child;
    }
}

// A heap sort: no allocation, no recursion, n log n at worst.
void sortByAlias(AliasUse* uses, size_t count) {
    for (size_t root = count / 2; root-- > 0;) siftDown(uses, root, count);
    for (size_t end = count; end-- > 1;) {
        swapUses(&uses[0], &uses[end]);
        siftDown(uses, 0, end);
    }
}

// Marks the uses whose alias equals the string (the first of them found by halving the sorted
// range).
void markEqual(AliasUse* uses, size_t count, const char* string) {
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (compareIgnoringAsciiCase(uses[middle].record->cAlternateFileName, string) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    for (;
         low < count && compareIgnoringAsciiCase(uses[low].record->cAlternateFileName, string) == 0;
         ++low) {
        uses[low].shared = true;
    }
}

template <size_t N>
bool couldBeAnAlias(const CHAR (&field)[N]) {
    return field[0] != '\0' && boundedLength(field, kAliasField) < kAliasField;
}

}  // namespace

bool withdrawSharedAliases(FindBuffer* buffer, size_t aliasUsers, uint64_t* nameBytes) {
    if (aliasUsers == 0) return true;
    auto* uses =
        static_cast<AliasUse*>(HeapAlloc(GetProcessHeap(), 0, aliasUsers * sizeof(AliasUse)));
    if (uses == nullptr) return false;
    const size_t count = buffer->count;
    size_t held = 0;
    for (size_t j = 0; j < count && held < aliasUsers; ++j) {
        // The records are the caller's to change; the buffer reads them out only as const.
        auto& record = const_cast<WIN32_FIND_DATAA&>(findRecordAt(*buffer, j));
        if (usesShortAlias(record)) uses[held++] = AliasUse{&record, false};
    }
    sortByAlias(uses, held);
    for (size_t i = 1; i < held; ++i) {
        if (compareAliases(uses[i - 1], uses[i]) == 0) uses[i - 1].shared = uses[i].shared = true;
    }
    for (size_t j = 0; j < count; ++j) {
        const WIN32_FIND_DATAA& record = findRecordAt(*buffer, j);
        if (usesShortAlias(record)) continue;
        if (couldBeAnAlias(record.cFileName)) markEqual(uses, held, record.cFileName);
        if (couldBeAnAlias(record.cAlternateFileName)) {
            markEqual(uses, held, record.cAlternateFileName);
        }
    }
    for (size_t i = 0; i < held; ++i) {
        if (!uses[i].shared) continue;
        CHAR* alias = uses[i].record->cAlternateFileName;
        *nameBytes -= boundedLength(alias, kAliasField);
        alias[0] = '\0';
    }
    HeapFree(GetProcessHeap(), 0, uses);
    return true;
}
