/*
 * Records, for each series reachable from an owning object, who the owner is and under which field
 * the series sits, and reports changes to that owner. set walks a value and enters its series in
 * one shared table, unbind takes them out, and reassign does both when a field gets a new value.
 * The series actions reach this code through hooks installed by init, and check turns a table
 * entry into a call of the owner's change handler. A flag on the buffer mirrors the table entry,
 * so both must be set and cleared together. The collector marks the table and later purges it.
 */
#include "runtime/datatypes/ownership.h"

#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/object_events.h"

namespace zef::ownership {

state own;

namespace {

bool block_like_q(uint32_t t) {
    return t == TYPE_BLOCK || t == TYPE_PAREN || (t >= TYPE_PATH && t <= TYPE_GET_PATH) || t == TYPE_HASH;
}

// An image's owned mark is on its node, as a series' is on its buffer; an
// image without pixels has no node, and nothing of it can change.
bool ownable_series_q(uint32_t t) {
    switch (t) {
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH:
        case TYPE_GET_PATH: case TYPE_HASH: case TYPE_STRING: case TYPE_FILE: case TYPE_URL:
        case TYPE_TAG: case TYPE_EMAIL: case TYPE_REF: case TYPE_BINARY: case TYPE_VECTOR:
        case TYPE_BITSET: case TYPE_IMAGE:
            return true;
        default:
            return false;
    }
}

// Entry cells after the key marker: the owned value, the owner, the field.
cell* entry_of(node series) { return own.table ? hashtable::get_node_key(own.table, series) : nullptr; }

// The value must have a node. The cells are copied before the table is touched, because
// put_node_key may grow it and a pointer into the old storage would no longer hold.
void enter(const cell* value, const cell* owner, const cell* field) {
    node n = series_node(value);
    memory::buffer(n)->flags |= memory::FLAG_OWNED;
    cell v = *value, o = *owner, f = field ? *field : NONE_CELL;
    cell* entry = hashtable::put_node_key(own.table, n);
    entry[0] = v;
    entry[1] = o;
    entry[2] = f;
}

words::word_slot word_of(series::change c) {
    using series::change;
    switch (c) {
        case change::append: return words::W_APPEND;
        case change::appended: return words::W_APPENDED;
        case change::change: return words::W_CHANGE;
        case change::changed: return words::W_CHANGED;
        case change::clear: return words::W_CLEAR;
        case change::cleared: return words::W_CLEARED;
        case change::insert: return words::W_OF_INSERT;
        case change::inserted: return words::W_INSERTED;
        case change::move: return words::W_MOVE;
        case change::moved: return words::W_MOVED;
        case change::poke: return words::W_POKE;
        case change::poked: return words::W_POKED;
        case change::put: return words::W_PUT;
        case change::put_ed: return words::W_PUT_ED;
        case change::random: return words::W_RANDOM;
        case change::randomized: return words::W_RANDOMIZED;
        case change::remove: return words::W_OF_REMOVE;
        case change::removed: return words::W_REMOVED;
        case change::reverse: return words::W_REVERSE;
        case change::reversed: return words::W_REVERSED;
        case change::sort: return words::W_SORT;
        case change::sorted: return words::W_SORTED;
        case change::swap: return words::W_SWAP;
        case change::swaped: return words::W_SWAPED;
        case change::take: return words::W_TAKE;
        case change::taken: return words::W_TAKEN;
        case change::trim: return words::W_TRIM;
        case change::trimmed: return words::W_TRIMMED;
        case change::uppercase: return words::W_UPPERCASE;
        case change::lowercase: return words::W_LOWERCASE;
        case change::set_path: return words::W_SET_PATH;
    }
    // Fallback for a value that no case covers.
    return words::W_CHANGE;
}

// The series hooks: what series! and its children call.
bool owner_check(cell* value, series::change c, const cell* new_value, int32_t index, int32_t part) {
    return check(value, c, new_value, index, part);
}
const cell* owner_of(cell* value) { return is_owned(series_node(value)); }
void owner_unbind(cell* value) { unbind(value); }
void owner_set(cell* value, cell* owner, cell* field) { set(value, owner, field); }
// The object is its own owner and has no field at the top; set_tree supplies the field words as it
// walks the object's values.
void register_object(cell* object) { set(object, object, nullptr); }

}  // namespace

void init() {
    own.table = hashtable::make_table(TABLE_REQUEST, nullptr, hashtable::KIND_OWNERSHIP, 3);
    // Series and object code call in through these hooks, so the table is created before they are
    // installed.
    series::hooks.owner_check = owner_check;
    series::hooks.owner_of = owner_of;
    series::hooks.owner_unbind = owner_unbind;
    series::hooks.owner_set = owner_set;
    series::hooks.owned_symbol = words::symbol(words::SYM_OWNED);
    object::hooks.register_owner = register_object;
    collector::set_root_group(collector::ROOT_OWNERSHIP_TABLE, mark);
    collector::gc.purge_weak = purge;
}

void set(cell* value, cell* owner, cell* field) {
    cell o = *owner;
    set_tree(value, &o, field);
    // The mark comes after the walk because set_tree stops at a marked object: with an object
    // registered as its own owner, marking first would end the walk before one field was seen. For
    // the same reason, setting a marked object again enters nothing new.
    if (type_of(&o) == TYPE_OBJECT) _context::context_cell(object_context(&o))->header |= OWNER_CONTEXT;
}

// Walks value depth first. Nested blocks keep the field they were reached by, while a nested
// object replaces it with its own word: for an owner whose field data holds [a [b]], both blocks
// are entered under data.
void set_tree(cell* value, cell* owner, cell* field) {
    uint32_t t = type_of(value);
    if (ownable_series_q(t) && series_node(value)) {
        // A series that is already owned keeps its first owner and field, but a block is still
        // walked, as it may hold series that have no owner yet.
        if (!(series_buffer_of(value)->flags & memory::FLAG_OWNED)) enter(value, owner, field);
        if (!block_like_q(t)) return;
        node n = series_node(value);
        // Ends the recursion for a block that contains itself. Each push needs its pop, so no
        // return may be placed between the two.
        if (mold::cycle_find(n)) return;
        mold::cycle_push(n);
        // By index: a nested entry may grow the table, never this block.
        for (uint32_t i = uint32_t(series_head(value) < 0 ? 0 : series_head(value)); i < memory::buffer(n)->length(); i++) {
            cell item = memory::buffer(n)->cells()[i];
            set_tree(&item, owner, field);
        }
        mold::cycle_pop();
        return;
    }
    if (t != TYPE_OBJECT) return;
    node ctx = object_context(value);
    // An object that owns its own series is left alone; what it holds reports to it and not to the
    // outer owner.
    if (_context::context_cell(ctx)->header & OWNER_CONTEXT) return;
    node values = context_values(_context::context_cell(ctx));
    if (mold::cycle_find(values)) return;
    mold::cycle_push(values);
    uint32_t n = object::word_count(value);
    for (uint32_t i = 0; i < n; i++) {
        cell item = memory::buffer(values)->cells()[i];
        // A field that refers back to the owner, such as self, leads to nothing that needs
        // entering.
        if (type_of(&item) == TYPE_OBJECT && object_context(&item) == object_context(owner)) continue;
        cell word = *object::word_at(ctx, i);
        set_tree(&item, owner, &word);
    }
    mold::cycle_pop();
}

// Undoes set_tree for value and what it holds, whoever the recorded owner is; a caller that cares
// about the owner must test it first, as reassign does.
void unbind(cell* value) {
    uint32_t t = type_of(value);
    if (ownable_series_q(t) && series_node(value)) {
        node n = series_node(value);
        memory::buffer(n)->flags &= ~memory::FLAG_OWNED;
        cell* entry = entry_of(n);
        if (!entry) return;  // not descended: this also ends cycles
        entry[0] = entry[1] = entry[2] = UNSET_CELL;
        // The entry goes before the walk below, so a block that contains itself finds no entry the
        // second time and stops.
        hashtable::remove_node_key(own.table, n);
        if (!block_like_q(t)) return;
        for (uint32_t i = uint32_t(series_head(value) < 0 ? 0 : series_head(value)); i < memory::buffer(n)->length(); i++) {
            cell item = memory::buffer(n)->cells()[i];
            unbind(&item);
        }
        return;
    }
    if (t != TYPE_OBJECT) return;
    node ctx = object_context(value);
    node values = context_values(_context::context_cell(ctx));
    // A marked owner keeps its series. Objects have no entry of their own here to end a cycle, so
    // the cycle stack does it, unlike in the series branch.
    if ((_context::context_cell(ctx)->header & OWNER_CONTEXT) || mold::cycle_find(values)) return;
    mold::cycle_push(values);
    for (uint32_t i = 0; i < object::word_count(value); i++) {
        cell item = memory::buffer(values)->cells()[i];
        unbind(&item);
    }
    mold::cycle_pop();
}

void reassign(const cell* object, const cell* field, cell* old_value, cell* new_value) {
    node ctx = object_context(object);
    // An object that was never registered as an owner has nothing to move.
    if (!(_context::context_cell(ctx)->header & OWNER_CONTEXT)) return;
    cell owner = *object;
    cell word = *field;
    // Entries carry the field as a plain word!, whatever kind of word the caller passed.
    cell_ops::set_type(&word, TYPE_WORD);
    uint32_t t = type_of(old_value);
    if (!ownable_series_q(t) || !series_node(old_value)) return;
    // The same series, even at another position, keeps its entry.
    if (t == type_of(new_value) && series_node(old_value) == series_node(new_value)) return;
    cell* entry = entry_of(series_node(old_value));
    // The second cell of the entry is the owner; a series that reports to another object is left
    // as it is.
    if (!entry || type_of(entry + 1) != TYPE_OBJECT || object_context(entry + 1) != ctx) return;
    // The old value must be released first. If the new value is a string that sat inside the old
    // block, set_tree would skip it as already owned, and a later unbind would then strip it,
    // leaving it with no owner.
    unbind(old_value);
    set_tree(new_value, &owner, &word);
}

cell* is_owned(node series) {
    cell* entry = entry_of(series);
    // The pointer leads into the table itself, so it holds only until the table next changes.
    return entry ? entry + 1 : nullptr;
}

bool check(cell* value, series::change action, const cell* new_value, int32_t index, int32_t part) {
    // An object is looked up by its context node, a series by its own node.
    node key = type_of(value) == TYPE_OBJECT ? object_context(value) : series_node(value);
    cell* entry = entry_of(key);
    if (!entry) return false;
    // The owner as it is now: its context keeps the current event record.
    cell owner = *_context::owner_cell(object_context(entry + 1));
    if (object_events(&owner) == 0) return false;
    // Everything is copied before the handler is called, since the handler may run code that
    // changes the table or the value. A missing new value is passed on as null, which keeps it
    // distinct from a given none.
    cell field = entry[2], target = *value;
    cell fresh = new_value ? *new_value : NONE_CELL;
    object::fire_on_deep_change(&owner, &field, &target, words::global(word_of(action)),
                                new_value ? &fresh : nullptr, index, part);
    return true;
}

void mark() { collector::mark_hashtable(&own.table); }

namespace {

// The table marks only its keys: when node compaction renumbered handles in
// this cycle, the owner, the field's binding and the value's other buffers
// still name the old ones, which must not be read, nor kept for the owner's
// next change report.
void forward_entry(cell* entry) {
    // The three cells are the value, the owner and the field, in the order enter writes them.
    for (int i = 0; i < 3; i++) collector::forward_cell(entry + i);
}

}  // namespace

void purge() {
    if (own.table) hashtable::gc_purge(&own.table, forward_entry);
}

}  // namespace zef::ownership
