// The short aliases a listing gives its entries by. An entry whose name has no exact form
// (narrow_find.h leaves it empty) is given by its short (8.3) alias, which names the same entry
// only while no other entry answers to it: Win32 matches a path's last component against names
// and aliases alike, ignoring case. Wine makes aliases by hashing case-blind (Ā.txt and ā.txt
// both get one alias), and a file system may hold a long name that spells another entry's alias,
// so such an alias is withdrawn and the entry listed as a null element.
#pragma once

#include <cstddef>
#include <cstdint>

#include "find_buffer.h"
#include "win32_subset.h"

// Whether the record's entry is given by its alias: its name is empty and its alias is not.
inline bool usesShortAlias(const WIN32_FIND_DATAA& record) {
    return record.cFileName[0] == '\0' && record.cAlternateFileName[0] != '\0';
}

// Empties the alias of each of the buffer's aliasUsers records that use theirs (usesShortAlias)
// when another record's alias equals it or another record's name equals it, ignoring the case of
// ASCII letters, and takes the bytes of each alias withdrawn off *nameBytes. Only those records
// are sorted (in a block from the process heap); the others are each looked up among them, and
// not at all when there are none. False, with the records as they were, when the heap refuses
// the block.
bool withdrawSharedAliases(FindBuffer* buffer, size_t aliasUsers, uint64_t* nameBytes);
