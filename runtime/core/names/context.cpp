#include "runtime/core/names/context.h"

#include <algorithm>
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/base/init.h"
#include "runtime/base/series.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"

namespace zef::_context {

state ctx{0, nullptr};

namespace {

bool any_block_q(uint32_t t) {
    return t == TYPE_BLOCK || t == TYPE_PAREN || (t >= TYPE_PATH && t <= TYPE_GET_PATH) ||
           t == TYPE_HASH;
}

// The value slot of word i: its index word, which for the global context
// may name the slot of another case variant of the same word.
inline int32_t slot_of(node c, int32_t i) { return word_index(word_at(c, i)); }

void append_value(node c, const cell* value) {
    cell v = *value;
    *cell_ops::alloc_tail(memory::buffer(context_values(context_cell(c)))) = v;
}

void add_value_slot(node c) {
    if (!stack_q(c)) append_value(c, &UNSET_CELL);
}

cell* value_slot(node c, int32_t i, const cell* word_for_error) {
    cell* v = values(c);
    if (!v) fire(err::script_not_defined, word_for_error);
    return v + i;
}

cell* keep_in_root(const cell* word) {
    cell copy = *word;
    cell* kept = cell_ops::append_slot(&root_cell);
    *kept = copy;
    return kept;
}

void mark_global() { collector::mark_context(&ctx.global); }

}  // namespace

cell* values(node c) {
    if (c == 0) return nullptr;
    cell* cc = context_cell(c);
    uint32_t v = context_values(cc);
    if (cc->header & FLAG_STACK) return v ? stack::values_at(v) : nullptr;
    return v ? memory::buffer(v)->cells() : nullptr;
}

void set_frame(node c, cell* first_argument) {
    set_context_values(context_cell(c), first_argument ? stack::values_ref(first_argument) : 0);
}

void init_global() {
    ctx.global = make(int32_t(GLOBAL_WORDS), false, false, 0, KIND_GLOBAL);
    collector::set_root_group(collector::ROOT_GLOBAL_CONTEXT, mark_global);
}

node make(int32_t capacity, bool stack, bool object, node source, uint32_t kind) {
    if (capacity <= 0) capacity = 1;
    node n = memory::alloc_cells(2);
    memory::series_buffer* b = memory::buffer(n);
    b->tail = 2 * sizeof(cell);
    b->cells()[0] = cell{TYPE_CONTEXT, 0, 0, 0};
    b->cells()[1] = UNSET_CELL;
    node table = hashtable::make_table(capacity, source ? context_cell(source) : nullptr,
                                       hashtable::KIND_WORDS, source ? 2 : 0);
    node vals = stack ? 0 : memory::alloc_unset_cells(capacity);
    uint32_t header = TYPE_CONTEXT | (kind << KIND_SHIFT) | (stack ? FLAG_STACK : 0) |
                      (object ? FLAG_OBJECT : 0);
    *context_cell(n) = cell{header, table, vals, 0};
    return n;
}

node make_from_spec(cell* spec, bool stack, bool object, uint32_t kind) {
    int32_t length = block::zs_length(spec);
    node n = make(length, stack, object, 0, kind);
    int32_t head = series_head(spec);
    for (int32_t i = 0; i < length; i++) {
        const cell* item = block::zs_abs_at(spec, uint32_t(head + i));
        uint32_t t = type_of(item);
        if (t != TYPE_WORD && t != TYPE_GET_WORD && t != TYPE_LIT_WORD && t != TYPE_REFINEMENT) continue;
        int32_t position;
        add_symbol(n, word_symbol(item), true, &position);
    }
    if (!stack) {
        // The values block was made with room for every spec cell, unset.
        memory::series_buffer* vb = memory::buffer(context_values(context_cell(n)));
        vb->tail = vb->offset + uint32_t(word_count(n)) * sizeof(cell);
    }
    return n;
}

node clone(cell* value, uint32_t kind) {
    node old = object_context(value);
    cell* oc = context_cell(old);
    node n = make(word_count(old), (oc->header & FLAG_STACK) != 0, (oc->header & FLAG_OBJECT) != 0,
                  old, kind);
    memory::series_buffer* wb = words_buffer(n);
    for (cell* w = wb->cells(); w < wb->cells_tail(); w++) set_word_context(w, n);
    set_object_context(value, n);
    return n;
}

int32_t find_symbol(node c, uint32_t symbol, bool alias) {
    return hashtable::put_symbol(word_table(c), symbol, alias, 0, nullptr);
}

int32_t add_symbol(node c, uint32_t symbol, bool alias, int32_t* out) {
    return hashtable::put_symbol(word_table(c), symbol, alias, c, out);
}

int32_t find_or_add(node c, const cell* word) {
    int32_t position;
    if (add_symbol(c, word_symbol(word), true, &position) >= 0) return slot_of(c, position);
    add_value_slot(c);
    return position;
}

void put_word(node c, const cell* word, const cell* value) {
    cell v = *value;
    int32_t i = find_or_add(c, word);
    *value_slot(c, i, word) = v;
}

cell* add_word_if_missing(node c, const cell* word, const cell* value) {
    int32_t position;
    if (add_symbol(c, word_symbol(word), true, &position) >= 0) return nullptr;
    if (stack_q(c)) return nullptr;
    append_value(c, value);
    return values(c) + position;
}

cell* word_value_cell(node c, uint32_t symbol) {
    if (stack_q(c)) c = ctx.global;
    int32_t i = find_symbol(c, symbol, true);
    if (i < 0) return nullptr;
    cell* v = values(c);
    return v ? v + slot_of(c, i) : nullptr;
}

cell* word_of_symbol(node c, uint32_t symbol) {
    int32_t i = find_symbol(c, symbol, false);
    return i >= 0 ? word_at(c, i) : add_global(symbol);
}

cell* global_word(uint32_t symbol, bool alias, bool copy) {
    node g = ctx.global;
    // The slot a case variant will share is looked up before the new word
    // joins the probe chain, so that the lookup cannot find the word itself.
    int32_t shared = -1;
    if (!alias && symbol::alias(symbol) > 0) {
        int32_t i = find_symbol(g, symbol, true);
        if (i >= 0) shared = slot_of(g, i);
    }
    int32_t position;
    if (add_symbol(g, symbol, alias, &position) < 0) {
        append_value(g, &UNSET_CELL);
        cell* w = word_at(g, position);
        if (shared >= 0) set_word_index(w, shared);
        return w;
    }
    cell* w = word_at(g, position);
    if (alias && copy && word_symbol(w) != symbol) {
        cell variant = *w;
        set_word_symbol(&variant, symbol);
        return keep_in_root(&variant);
    }
    return w;
}

cell* add_global(uint32_t symbol) {
    cell* w = global_word(symbol, false, true);
    return runtime::rt.start_up ? keep_in_root(w) : w;
}

cell* global_value_cell(uint32_t symbol) {
    int32_t i = find_symbol(ctx.global, symbol, true);
    int32_t slot = i >= 0 ? slot_of(ctx.global, i) : word_index(global_word(symbol, true, false));
    return values(ctx.global) + slot;
}

cell* get_value(const cell* word, node c) {
    int32_t i = word_index(word);
    if (i != -1) {
        cell* v = values(c);
        if (!v) fire(err::script_not_in_context, word);
        return v + i;
    }
    if (c != 0 && word_symbol(word) == words::symbols[words::SYM_SELF]) return owner_cell(c);
    fire(err::script_no_value, word);
}

void set_in(cell* word, const cell* value, node c, bool notify) {
    if (c == 0) fire(err::script_not_defined, word);
    cell v = *value;
    int32_t i = word_index(word);
    if (i == -1) {
        int32_t p = find_symbol(c, word_symbol(word), false);
        i = p >= 0 ? slot_of(c, p) : find_or_add(c, word);
        set_word_index(word, i);
    }
    cell* slot = value_slot(c, i, word);
    if (stack_q(c)) {
        *slot = v;
        return;
    }
    if (kind_of(c) == KIND_OBJECT) {
        word_at(c, i)->header |= FLAG_FIELD_CHANGED;
        cell* owner = owner_cell(c);
        if (notify && type_of(owner) != TYPE_UNSET && object_events(owner) != 0 && ctx.on_change) {
            cell* old = stack::push(slot);
            *slot = v;
            cell w = *word;
            cell fresh = v;
            ctx.on_change(owner_cell(c), &w, old, &fresh);
            stack::pop(1);
            return;
        }
    }
    *slot = v;
}

int32_t bind_word(node c, cell* word) {
    int32_t i = find_symbol(c, word_symbol(word), true);
    if (i < 0) return -1;
    int32_t slot = slot_of(c, i);
    set_word_binding(word, c, slot);
    return slot;
}

namespace {

// The slots of a small context by canonical symbol, for one bind: a
// stamped array over the symbol ids, so that each word of the block costs
// an index instead of a probe of the word table. The stamp moves at every
// bind, which empties the array without writing it.
struct bind_table {
    std::vector<uint32_t> stamps;
    std::vector<int32_t> slots;
    uint32_t stamp = 0;
};
bind_table bt;

// Larger contexts (the global one) bind through their word table: filling
// the array would cost more than the probes it saves.
constexpr int32_t TABLE_BIND_WORDS = 512;

inline const cell* symbol_cells() { return memory::buffer(symbol::sym.block)->cells(); }

inline uint32_t canonical_of(const cell* symbols, uint32_t id) {
    int32_t a = symbol_alias(symbols + (id - 1));
    return a > 0 ? uint32_t(a) : id;
}

// Fills the array with the context's words; false when two words share a
// canonical symbol, whose probe order only the word table knows.
bool fill_bind_table(node c) {
    const cell* symbols = symbol_cells();
    uint32_t n = symbol::count() + 1;
    if (bt.stamps.size() < n) {
        bt.stamps.resize(n + n / 2, 0);
        bt.slots.resize(bt.stamps.size(), 0);
    }
    if (++bt.stamp == 0) {
        std::fill(bt.stamps.begin(), bt.stamps.end(), 0);
        bt.stamp = 1;
    }
    memory::series_buffer* wb = words_buffer(c);
    const cell* words = wb->cells();
    int32_t count = int32_t(wb->length());
    for (int32_t i = 0; i < count; i++) {
        uint32_t canonical = canonical_of(symbols, word_symbol(words + i));
        if (bt.stamps[canonical] == bt.stamp) return false;
        bt.stamps[canonical] = bt.stamp;
        bt.slots[canonical] = word_index(words + i);
    }
    return true;
}

// One block of a bind, nested blocks included. Binding only looks words
// up and writes them in place, so nothing allocates or moves: the block's
// cells are read through one address. The cycle stack stops a block that
// contains itself, and bounds the nesting depth.
template <typename lookup>
void bind_cells(cell* block, node c, bool self, uint32_t self_symbol, const lookup& slot) {
    node bn = series_node(block);
    if (mold::cycle_find(bn)) return;
    mold::cycle_push(bn);
    int32_t head = series_head(block) < 0 ? 0 : series_head(block);
    memory::series_buffer* b = memory::buffer(bn);
    cell* cells = b->cells();
    int32_t length = int32_t(b->used() / sizeof(cell));
    for (int32_t i = head; i < length; i++) {
        cell* item = cells + i;
        uint32_t t = type_of(item);
        if (any_block_q(t)) {
            cell nested = *item;
            bind_cells(&nested, c, self, self_symbol, slot);
        } else if (t >= TYPE_WORD && t <= TYPE_REFINEMENT) {
            if (self && t == TYPE_WORD && word_symbol(item) == self_symbol) {
                set_word_binding(item, c, -1);
            } else {
                int32_t s = slot(item);
                if (s >= 0) set_word_binding(item, c, s);
            }
        }
    }
    mold::cycle_pop();
}

}  // namespace

// Words the context lacks keep their binding. A word binds to the slot of
// the context's word with the same canonical symbol, as bind_word finds it.
void bind_block(cell* block, node c, bool self) {
    uint32_t self_symbol = words::symbols[words::SYM_SELF];
    if (word_count(c) <= TABLE_BIND_WORDS && fill_bind_table(c)) {
        const cell* symbols = symbol_cells();
        const uint32_t stamp = bt.stamp;
        const uint32_t* stamps = bt.stamps.data();
        const int32_t* slots = bt.slots.data();
        bind_cells(block, c, self, self_symbol, [=](const cell* word) {
            uint32_t canonical = canonical_of(symbols, word_symbol(word));
            return stamps[canonical] == stamp ? slots[canonical] : -1;
        });
        return;
    }
    bind_cells(block, c, self, self_symbol, [c](const cell* word) {
        int32_t i = find_symbol(c, word_symbol(word), true);
        return i < 0 ? -1 : slot_of(c, i);
    });
}

bool collect_set_words(node c, cell* block) {
    int32_t length = int32_t(series_buffer_of(block)->length());
    if (series_head(block) > length) set_series_head(block, uint32_t(length));
    int32_t before = word_count(c);
    for (int32_t i = series_head(block); i < int32_t(series_buffer_of(block)->length()); i++) {
        cell item = *block::zs_abs_at(block, uint32_t(i));
        if (type_of(&item) == TYPE_SET_WORD) find_or_add(c, &item);
    }
    return word_count(c) > before;
}

cell* push_value(node c, int32_t i) {
    cell* v = values(c);
    if (!v) fire(err::script_not_defined, word_at(c, i));
    return stack::push(v + i);
}

void register_type() {
    datatype::register_type(TYPE_CONTEXT, 0, "context!", {});
}

}  // namespace zef::_context
