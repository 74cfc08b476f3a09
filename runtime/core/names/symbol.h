// The symbol table: every name interned once for the run and referred to
// by its id, its 1-based position in the symbol block. Names that differ
// only in ASCII letter case are linked: a later case variant is an alias
// whose `alias` word holds the id of the first-made (canonical) one, so
// words compare case-insensitively by canonical id while each keeps its
// own spelling.
//
// symbol! cell: header type 13; word 1 alias (-1 canonical, else the
// canonical id); word 2 the string cache node (0 until needed); word 3 the
// node of the UTF-8 name, a byte series followed by a NUL.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"

namespace zef::symbol {

constexpr uint32_t BLOCK_CELLS = 4000;
constexpr uint32_t TABLE_ENTRIES = 4000;

struct state {
    node block;  // the symbol block, appended to the root block
    node table;  // the kind-2 hash table over it
};

extern state sym;

// The symbol block, appended to the root block (start-up, before the
// global context).
void init_block();
// The hash table over the symbol block (start-up, after the global context).
void init_table();

uint32_t make(const char* text);
uint32_t make_alt(const char* text);
uint32_t make_from_utf8(const uint8_t* bytes, uint32_t length);
// The text from the value's index, as UTF-8.
uint32_t make_from_string(const cell* s);

// Good until the next symbol is made.
inline cell* at(uint32_t id) { return memory::buffer(sym.block)->cells() + (id - 1); }
inline int32_t alias(uint32_t id) { return symbol_alias(at(id)); }
inline uint32_t resolve(uint32_t id) {
    int32_t a = alias(id);
    return a > 0 ? uint32_t(a) : id;
}
inline uint32_t count() { return memory::buffer(sym.block)->length(); }

// The symbol's cell with its string cache made.
cell* get_cell(uint32_t id);
// Makes the string cache of a symbol cell when it has none; returns its node.
node string_cache(cell* symbol_cell);
// The NUL-terminated UTF-8 name.
const char* c_text(uint32_t id);
inline const uint8_t* name_bytes(const cell* symbol_cell) {
    return memory::buffer(symbol_name(symbol_cell))->head_ptr();
}
inline uint32_t name_length(const cell* symbol_cell) {
    return memory::buffer(symbol_name(symbol_cell))->used();
}

// The names' texts compared as string! compares them: -1, 0 or 1.
int compare_names(uint32_t id1, uint32_t id2, int op);

void register_type();

}  // namespace zef::symbol
