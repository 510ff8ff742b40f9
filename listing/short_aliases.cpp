// The short aliases of a listing (short_aliases.h).
#include "short_aliases.h"

namespace {

// An alias has at most 12 characters and at most 13 bytes in its field; a name of more bytes
// equals none.
constexpr size_t kLongestAlias = kAliasFieldBytes - 1;

struct AliasUse {
    PackedEntry* entry;
    bool shared;
};

unsigned foldAscii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? byte - 32u : byte;
}

// Orders as the NUL-terminated strings would: a string before every longer one it begins.
int compareIgnoringAsciiCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    const size_t common = aLength < bLength ? aLength : bLength;
    for (size_t i = 0; i < common; ++i) {
        const unsigned x = foldAscii(a[i]);
        const unsigned y = foldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (aLength == bLength) return 0;
    return aLength < bLength ? -1 : 1;
}

int compareWithAlias(const AliasUse& use, const char* string, size_t length) {
    return compareIgnoringAsciiCase(entryName(*use.entry), use.entry->nameLength, string, length);
}

int compareAliases(const AliasUse& a, const AliasUse& b) {
    return compareWithAlias(a, entryName(*b.entry), b.entry->nameLength);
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
// range). A string longer than any alias equals none.
void markEqual(AliasUse* uses, size_t count, const char* string, size_t length) {
    if (length == 0 || length > kLongestAlias) return;
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (compareWithAlias(uses[middle], string, length) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    for (; low < count && compareWithAlias(uses[low], string, length) == 0; ++low) {
        uses[low].shared = true;
    }
}

}  // namespace

bool withdrawSharedAliases(FindBuffer* buffer) {
    const size_t aliasUsers = buffer->aliasUsers;
    if (aliasUsers == 0) return true;
    auto* uses =
        static_cast<AliasUse*>(HeapAlloc(GetProcessHeap(), 0, aliasUsers * sizeof(AliasUse)));
    if (uses == nullptr) return false;
    const size_t count = buffer->count;
    size_t held = 0;
    FindCursor cursor = firstFindEntry(*buffer);
    for (size_t j = 0; j < count && held < aliasUsers; ++j) {
        // The entries are the caller's to change; the buffer reads them out only as const.
        auto& entry = const_cast<PackedEntry&>(nextFindEntry(*buffer, &cursor));
        if ((entry.flags & kListedByAlias) != 0) uses[held++] = AliasUse{&entry, false};
    }
    sortByAlias(uses, held);
    for (size_t i = 1; i < held; ++i) {
        if (compareAliases(uses[i - 1], uses[i]) == 0) uses[i - 1].shared = uses[i].shared = true;
    }
    cursor = firstFindEntry(*buffer);
    for (size_t j = 0; j < count; ++j) {
        const PackedEntry& entry = nextFindEntry(*buffer, &cursor);
        if ((entry.flags & kListedByAlias) != 0) continue;
        markEqual(uses, held, entryName(entry), entry.nameLength);
        markEqual(uses, held, entryAlias(entry), entry.aliasLength);
    }
    for (size_t i = 0; i < held; ++i) {
        if (!uses[i].shared) continue;
        buffer->nameBytes -= uses[i].entry->nameLength;
        uses[i].entry->flags |= kAliasWithdrawn;
    }
    HeapFree(GetProcessHeap(), 0, uses);
    return true;
}
