#include "runtime/core/names/symbol.h"

#include <cstring>
#include <string>

#include "runtime/base/actions.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/base/series.h"
#include "runtime/core/text.h"
#include "runtime/unicode/case_map.h"
#include "runtime/core/text_codecs.h"

namespace zef::symbol {

state sym{0, 0};

namespace {

// The UTF-8 form of a text being interned; reused so that interning a
// string allocates nothing but the new symbol itself.
std::string utf8_scratch;

bool case_sensitive_op(int op) {
    return op == COMP_STRICT_EQUAL || op == COMP_CASE_SORT || op == COMP_SAME;
}

// Names compare as texts: code point by code point, folded to upper case
// unless the operation respects case, a shorter prefix first. UTF-8 keeps
// code-point order, so the names are read as they are stored.
int compare_name_cells(const cell* a, const cell* b, int op) {
    const uint8_t* p = name_bytes(a);
    const uint8_t* pe = p + name_length(a);
    const uint8_t* q = name_bytes(b);
    const uint8_t* qe = q + name_length(b);
    bool fold = !case_sensitive_op(op);
    while (p < pe && q < qe) {
        int32_t x, y;
        p = unicode::fast_decode_utf8_char(p, pe, x);
        q = unicode::fast_decode_utf8_char(q, qe, y);
        if (fold) {
            x = int32_t(case_folding::to_upper(uint32_t(x)));
            y = int32_t(case_folding::to_upper(uint32_t(y)));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (p < pe) return 1;
    if (q < qe) return -1;
    return 0;
}

int compare(cell* value1, cell* value2, int op) {
    if (type_of(value2) != TYPE_SYMBOL) return COMPARE_NOT_COMPARABLE;
    return compare_name_cells(value1, value2, op);
}

}  // namespace

void init_block() {
    cell* b = block::make_in(&root_cell, int32_t(BLOCK_CELLS));
    sym.block = series_node(b);
}

namespace {

// The symbol block hangs from the root block; its node word here is kept
// current along with the table's.
void mark_symbols() {
    collector::mark_block(&sym.block);
    collector::mark_hashtable(&sym.table);
}

}  // namespace

void init_table() {
    cell source{TYPE_BLOCK, 0, sym.block, 0};
    sym.table = hashtable::make_table(int32_t(TABLE_ENTRIES), &source, hashtable::KIND_WORDS, 0);
    collector::set_root_group(collector::ROOT_SYMBOL_TABLE, mark_symbols);
}

uint32_t make_from_utf8(const uint8_t* bytes, uint32_t length) {
    return hashtable::find_symbol(sym.table, bytes, length, 0);
}

uint32_t make(const char* text) {
    return make_from_utf8(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

uint32_t make_alt(const char* text) {
    return hashtable::find_symbol(sym.table, reinterpret_cast<const uint8_t*>(text),
                                  uint32_t(std::strlen(text)), 1);
}

uint32_t make_from_string(const cell* s) {
    cell text = *s;
    memory::series_buffer* b = series_buffer_of(&text);
    uint32_t unit = b->unit();
    const uint8_t* head = string::zs_head(&text);
    utf8_scratch.resize(size_t(unicode::utf8_size(head, b->tail_ptr(), unit)));
    uint32_t n = unicode::to_utf8_into(&text, reinterpret_cast<uint8_t*>(utf8_scratch.data()), -1, false);
    return make_from_utf8(reinterpret_cast<const uint8_t*>(utf8_scratch.data()), n);
}

node string_cache(cell* symbol_cell) {
    if (symbol_string(symbol_cell)) return symbol_string(symbol_cell);
    // Decoding allocates a new buffer, which never moves the symbol block:
    // the cell's address holds.
    node n = unicode::utf8_to_new_string(name_bytes(symbol_cell), name_length(symbol_cell));
    set_symbol_string(symbol_cell, n);
    return n;
}

cell* get_cell(uint32_t id) {
    cell* c = at(id);
    string_cache(c);
    return at(id);
}

const char* c_text(uint32_t id) {
    memory::series_buffer* b = memory::buffer(symbol_name(at(id)));
    if (b->tail >= b->size) {
        uint32_t tail = b->tail;
        b = memory::expand_copy(b, int64_t(b->size) + 16);
        b->tail = tail;
    }
    *b->tail_ptr() = 0;
    return reinterpret_cast<const char*>(b->head_ptr());
}

int compare_names(uint32_t id1, uint32_t id2, int op) { return compare_name_cells(at(id1), at(id2), op); }

void register_type() {
    datatype::register_type(TYPE_SYMBOL, 0, "symbol!", {
        .compare = compare,
    });
}

}  // namespace zef::symbol
