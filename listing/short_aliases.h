// The short aliases a listing gives its entries by. An entry whose name has no exact form
// (narrow_find.h leaves it empty) is given by its short (8.3) alias, which names the same entry
// only while no other entry answers to it: Win32 matches a path's last component against names
// and aliases alike, ignoring case. Wine makes aliases by hashing case-blind (Ā.txt and ā.txt
// both get one alias), and a file system may hold a long name that spells another entry's alias,
// so such an alias is withdrawn and the entry listed as a null element.
#pragma once

#include "find_buffer.h"

// Withdraws the alias of each of the buffer's entries listed by theirs (kListedByAlias) when
// another entry's alias equals it or another entry's name equals it, ignoring the case of ASCII
// letters (kAliasWithdrawn), and takes the bytes of each alias withdrawn off buffer->nameBytes.
// Only those entries are sorted (in a block from the process heap); the others are each looked
// up among them, and not at all when there are none. False, with the entries as they were, when
// the heap refuses the block.
bool withdrawSharedAliases(FindBuffer* buffer);
