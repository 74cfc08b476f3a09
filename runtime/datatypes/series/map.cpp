/*
 * Implements map!. The pairs lie flat in a block (key, value, key, value) and a hash table finds a
 * key's cell there, with its value in the next cell. Reads go through lookup; writes go through
 * entry_for, which reuses an entry or appends a normalised key with enter_new. A removed pair
 * keeps its cells, so walks over the block skip dead entries and the number of entries comes from
 * the table's count, not the block's length.
 */
#include "runtime/datatypes/series/map.h"

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/text/string.h"

namespace zef::map {

namespace {

// Relies on the type codes of the word kinds lying side by side between these two.
bool any_word_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_GET_WORD; }
bool series_key_q(uint32_t t) {
    return t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL || t == TYPE_TAG || t == TYPE_EMAIL ||
           t == TYPE_REF || t == TYPE_BINARY;
}

node table_of(const cell* m) { return hash_table(m); }
memory::series_buffer* pairs(const cell* m) { return series_buffer_of(m); }
// The key cell the table finds, or null.
cell* lookup(const cell* m, cell* key, int op) {
    // Integer keys bypass the hash probe, so op plays no part for them. entry_for splits them off
    // in the same way; the two must agree or a stored integer would not be found again.
    if (type_of(key) == TYPE_INTEGER) return integer_entry(m, integer_value(key));
    return hashtable::probe_map(table_of(m), key, op).found;
}

// The value cell of the entry for the key, made when absent (normalised
// through a scratch copy) or revived when removed. The probe that misses
// also tells where the new key goes, so a new entry costs one probe.
cell* entry_for(cell* m, const cell* key, const cell* path, bool case_) {
    cell k = *key;
    if (type_of(&k) == TYPE_INTEGER) return integer_slot(m, &k);
    node table = table_of(m);
    hashtable::map_probe hit =
        hashtable::probe_map(table, &k, case_ ? COMP_STRICT_EQUAL : COMP_EQUAL);
    if (cell* found = hit.found) {
        // A removed entry still has its key in the table. A non-zero value header makes it live
        // again, and the count must rise with it, because length and the walks that stop after
        // count entries rely on it.
        if (!live_q(found)) {
            found[1].header = TYPE_UNSET;
            hashtable::rec(table)->count++;
        }
        return found + 1;
    }
    // Normalising works on a copy, so the caller's key keeps its type and series. The probe result
    // stays good because nothing enters the table in between.
    cell* scratch = stack::push(&k);
    normalize_key(scratch, path);
    cell normal = *scratch;
    stack::pop(1);
    return enter_new(m, &normal, hit);
}

// size counts cells, two per entry, so a spec of 3 asks for 6. A block spec is cloned and the
// clone's own stack slot becomes the map. A type of -1 marks a call from `to`, which refuses
// numbers.
cell* make(cell*, cell* spec, int type) {
    bool to = type == -1;
    int32_t size = 0;
    cell* source = nullptr;
    switch (type_of(spec)) {
        case TYPE_INTEGER: case TYPE_FLOAT: {
            cell self = datatype::value(TYPE_MAP);
            if (to) fire(err::script_bad_to_arg, &self, spec);
            size = number::to_integer_checked(spec);
            if (size < 0) fire(err::script_out_of_range, spec);
            size *= 2;
            break;
        }
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: {
            int32_t n = block::zs_length(spec);
            if (n % 2 != 0) fire(err::script_invalid_arg, spec);
            size = n;
            source = block::clone(spec, false, false);
            // The pairs must be a plain block, also when the spec was a paren or a hash.
            cell_ops::set_type(source, TYPE_BLOCK);
            memory::series_buffer* b = series_buffer_of(source);
            // Line-break marks belong to the spec's layout; reflect sets its own on the keys of a
            // body.
            for (cell* c = b->cells(); c < b->cells_tail(); c++) cell_ops::clear_new_line(c);
            break;
        }
        case TYPE_MAP: {
            // A shallow copy: the new map has its own pairs and table but shares any series held
            // as values.
            auto copy = datatype::implementation<action_sig::copy>(TYPE_MAP, ACT_COPY);
            return copy(spec, stack::push_star(), nullptr, false, nullptr);
        }
        default: {
            cell self = datatype::value(TYPE_MAP);
            fire(err::script_bad_to_arg, &self, spec);
        }
    }
    // An empty block or a size of 0 still gets room for one pair.
    if (size == 0) size = 2;
    cell* result = source ? source : stack::push_star();
    return make_at(result, source, size);
}

cell* to(cell* proto, cell* spec, int) { return make(proto, spec, -1); }

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool case_, bool,
                bool, bool) {
    if (value) {
        // Copied first, because entry_for may append to the block and move the cells the value
        // lies in.
        cell v = *value;
        cell* slot = entry_for(parent, element, path, case_);
        *slot = v;
        return slot;
    }
    cell k = *element;
    cell* found = lookup(parent, &k, case_ ? COMP_STRICT_EQUAL : COMP_EQUAL);
    if (!found || !live_q(found)) return stack::push(none_value);
    // This is the cell inside the map, not a copy, so the address is good only until the block
    // grows.
    return found + 1;
}

cell* put(cell* series, cell* key, cell* value, bool case_) {
    cell v = *value;
    // No path led here, so the error for an invalid key names none.
    cell path = NONE_CELL;
    *entry_for(series, key, &path, case_) = v;
    return stack::push(&v);
}

// When both are asked for, same outranks case.
int find_op(const search_options& how) {
    return how.same ? COMP_SAME : how.case_sensitive ? COMP_STRICT_EQUAL : COMP_EQUAL;
}

cell* find(cell* series, cell* value, const search_options& how) {
    cell k = *value;
    cell* found = lookup(series, &k, find_op(how));
    if (!found || !live_q(found)) return stack::push(none_value);
    cell key = *found;
    if (type_of(&key) == TYPE_SET_WORD) cell_ops::set_type(&key, TYPE_WORD);
    return stack::push(&key);
}

cell* select(cell* series, cell* value, const search_options& how) {
    cell k = *value;
    cell* found = lookup(series, &k, find_op(how));
    if (!found || !live_q(found)) return stack::push(none_value);
    return stack::push(found + 1);
}

// Matches strictly, so "a" does not remove an entry stored as "A". An absent key is no error; the
// map is returned either way.
cell* remove(cell* series, cell*, cell* key) {
    if (!stack::given(key)) fire(err::script_missing_arg);
    cell k = *key;
    cell* found = lookup(series, &k, COMP_STRICT_EQUAL);
    if (found && live_q(found)) hashtable::remove_key(table_of(series), found);
    return series;
}

cell* clear(cell* value) {
    hashtable::reset_series_table(table_of(value));
    return value;
}

int32_t length(cell* series) { return count(series); }

cell* reflect(cell* value, int field) {
    uint32_t s = symbol::resolve(uint32_t(field));
    auto is = [s](words::symbol_slot slot) { return words::names(s, slot); };
    bool body = is(words::SYM_BODY);
    if (!body && !is(words::SYM_WORDS) && !is(words::SYM_VALUES)) fire(err::internal_not_done);
    cell m = *value;
    int32_t n = count(&m);
    cell* result = block::push_only_star(body ? 2 * n : (n > 0 ? n : 1));
    int32_t taken = 0;
    // Ends once count live entries are taken. The pairs are fetched again on each turn because
    // appending to the result allocates.
    for (uint32_t i = 0; i + 1 < pairs(&m)->length() && taken < n; i += 2) {
        cell* key = pairs(&m)->cells() + i;
        if (!live_q(key)) continue;
        taken++;
        cell k = key[0], v = key[1];
        if (is(words::SYM_VALUES)) {
            block::append_copy(result, &v);
        } else if (body) {
            // Makes each pair of the body start a new line when it is molded.
            k.header |= FLAG_NEW_LINE;
            block::append_copy(result, &k);
            block::append_copy(result, &v);
        } else {
            if (type_of(&k) == TYPE_SET_WORD) cell_ops::set_type(&k, TYPE_WORD);
            block::append_copy(result, &k);
        }
    }
    return result;
}

// Clones the pairs through a temporary block cell, then copies the table against the new block so
// that lookups land in the copy's cells. With types given the clone stays shallow and the chosen
// values are copied afterwards.
cell* copy(cell* value, cell* result, cell*, bool deep, cell* types) {
    cell m = *value;
    bool typed = stack::given(types);
    if (deep && typed) {
        if (mold::cycle_find(series_node(&m))) {
            // fire does not come back here, so the cycle stack is emptied first; leftover nodes
            // would later be taken for cycles.
            mold::cycle_reset();
            fire(err::internal_no_cycle);
        }
        mold::cycle_push(series_node(&m));
    }
    cell b{TYPE_BLOCK, 0, series_node(&m), 0};
    cell* copied = block::clone(&b, deep && !typed, false);
    node table = hashtable::copy_table(hash_table(&m), series_node(copied));
    *result = cell{TYPE_MAP, 0, series_node(copied), table};
    stack::pop(1);
    if (typed) {
        memory::series_buffer* pb = pairs(result);
        cell t = *types;
        // Starts at the first value and steps by 2, so the keys are left as they are.
        block::copy_typed(pb->cells() + 1, pb->cells_tail(), 2, deep, &t);
    }
    if (deep && typed) mold::cycle_pop();
    return result;
}

// 0 means equal and anything else different; the sign tells no order. Entries are matched by key,
// so two maps filled in a different order can be equal.
int compare_entries(cell* a, cell* b, int op) {
    if (series_node(a) == series_node(b) && series_head(a) == series_head(b)) return 0;
    if (op == COMP_SAME) return -1;
    // This map is already being compared further up, so it contains itself. If the other one is
    // too, they count as equal here, which ends the recursion.
    if (mold::cycle_find(series_node(a))) return mold::cycle_find(series_node(b)) ? 0 : -1;
    int32_t n = count(a);
    if (n != count(b)) return 1;
    if (n == 0) return 0;
    mold::cycle_push(series_node(a));
    mold::cycle_push(series_node(b));
    int answer = 0;
    int32_t seen = 0;
    for (uint32_t i = 0; i + 1 < pairs(a)->length() && seen < n && answer == 0; i += 2) {
        cell* key = pairs(a)->cells() + i;
        if (!live_q(key)) continue;
        seen++;
        cell k = key[0], v = key[1];
        if (op == COMP_STRICT_EQUAL) {
            cell* other = lookup(b, &k, COMP_STRICT_EQUAL);
            answer = !other || !live_q(other) ? 1 : actions::compare_order(&v, other + 1, COMP_STRICT_EQUAL);
            continue;
        }
        int32_t bucket = -1, stop = 0, step = 0;
        // Several keys of the other map may match loosely, so they are tried until one has an
        // equal value: for "a" 1, a match "A" 2 is passed over and "a" 1 settles it. The 1 stands
        // when none fits.
        answer = 1;
        while (cell* other = hashtable::find_next(table_of(b), &k, &bucket, &stop, &step)) {
            if (!live_q(other)) continue;
            cell ov = other[1];
            if (actions::compare_order(&v, &ov, COMP_EQUAL) == 0) {
                answer = 0;
                break;
            }
        }
    }
    mold::cycle_drop(2);
    return answer;
}

int compare(cell* a, cell* b, int op) {
    if (type_of(b) != TYPE_MAP) return COMPARE_NOT_COMPARABLE;
    switch (op) {
        case COMP_SORT: case COMP_CASE_SORT:
            // Sorting goes by node, so maps with equal entries can still sort apart.
            return series_node(a) < series_node(b) ? -1 : series_node(a) > series_node(b) ? 1 : 0;
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME: case COMP_FIND_KEY:
            return compare_entries(a, b, op);
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

// Removed entries stay in the block but are not written, so no separator
// stands before them.
bool live_after(cell* m, uint32_t from) {
    uint32_t length = pairs(m)->length();
    for (uint32_t i = from; i + 1 < length; i += 2)
        if (live_q(pairs(m)->cells() + i)) return true;
    return false;
}

// Three layouts. Flat puts the pairs on one line, "a: 1 b: 2". A full mold indents one pair per
// line and ends each with a newline. Form and a mold with only set write one pair per line without
// this indent and with no newline after the last.
int32_t mold_body(cell* m, cell* out, bool only, bool all, bool flat, cell* arg, int32_t part, bool indent,
                  int32_t level, bool molding) {
    if (count(m) == 0) return part;
    const char* separator = "\n";
    if (flat) {
        indent = false;
        separator = " ";
    } else if (molding && !only) {
        string::append_char(out, '\n');
        part -= 1;
    } else if (only) {
        indent = false;
    }
    mold::cycle_push(series_node(m));
    uint32_t length = pairs(m)->length();
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        cell* key = pairs(m)->cells() + i;
        if (!live_q(key)) continue;
        if (indent) part = mold::indent(out, level, part);
        cell k = pairs(m)->cells()[i], v = pairs(m)->cells()[i + 1];
        part = actions::dispatch_mold(&k, out, false, all, flat, arg, part, level);
        string::append_char(out, ' ');
        part -= 1;
        part = actions::dispatch_mold(&v, out, false, all, flat, arg, part, level);
        // When indenting, the newline is needed even after the last pair, so that the closing
        // bracket starts its own line.
        if (indent || live_after(m, i + 2)) {
            string::append_text(out, separator);
            part -= 1;
        }
        // Tested after a whole pair, so the text can run past the limit.
        if (stack::given(arg) && part <= 0) break;
    }
    mold::cycle_pop();
    return part;
}

int32_t mold(cell* value, cell* out, bool only, bool all, bool flat, cell* arg, int32_t part, int32_t indent) {
    if (mold::cycle_mark(value, out, part, true)) return part;
    if (!only) {
        string::append_text(out, "#[");
        part -= 2;
    }
    memory::series_buffer* before = series_buffer_of(out);
    uint32_t written = before->used();
    part = mold_body(value, out, only, all, flat, arg, part, true, indent + 1, true);
    if (!only) {
        // An empty map wrote nothing and stays "#[]", with no indent before the bracket. The
        // buffer is fetched again since writing may have replaced it.
        bool wrote = series_buffer_of(out)->used() != written;
        if (wrote && indent > 0 && !flat) part = mold::indent(out, indent, part);
        string::append_char(out, ']');
        part -= 1;
    }
    return part;
}

int32_t form(cell* value, cell* out, cell* arg, int32_t part) {
    if (mold::cycle_mark(value, out, part, false)) return part;
    return mold_body(value, out, false, false, false, arg, part, false, 0, false);
}

// Fits normalize_key to the one-argument hook that register_type installs for the hash table code.
void normalize(cell* key) {
    cell path = NONE_CELL;
    normalize_key(key, &path);
}

}  // namespace

int32_t count(const cell* m) { return hashtable::rec(table_of(m))->count; }

// normalize_key raises an error for types refused here. A series type added to this list also
// needs a place in series_key_q, or its keys would share the caller's data.
bool key_type_q(uint32_t t) {
    switch (t) {
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_CHAR: case TYPE_INTEGER: case TYPE_FLOAT:
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD: case TYPE_REFINEMENT:
        case TYPE_ISSUE: case TYPE_PAIR: case TYPE_PERCENT: case TYPE_TUPLE: case TYPE_BINARY: case TYPE_TIME:
        case TYPE_TAG: case TYPE_EMAIL: case TYPE_DATE: case TYPE_MONEY: case TYPE_REF: case TYPE_POINT2D:
        case TYPE_POINT3D:
            return true;
        default:
            return false;
    }
}

void normalize_key(cell* key, const cell* path) {
    uint32_t t = type_of(key);
    if (any_word_q(t)) {
        // Replaces the whole header, flags included, so the word kinds of one spelling are stored
        // alike. find, reflect and foreach_step turn such keys back into plain words.
        key->header = TYPE_SET_WORD;
    } else if (series_key_q(t)) {
        // The key gets a series of its own; a later change to a shared one would leave the key
        // filed under an outdated hash.
        auto copy = datatype::implementation<action_sig::copy>(TYPE_SERIES, ACT_COPY);
        cell source = *key;
        cell* copied = copy(&source, stack::push_star(), nullptr, false, nullptr);
        *key = *copied;
        stack::pop(1);
    } else if (!key_type_q(t)) {
        cell p = path ? *path : NONE_CELL;
        cell kind = datatype::value(t);
        fire(err::script_invalid_path, &p, &kind);
    }
}

// The key must be normalised already, and `miss` must come from a failed probe of this same table
// with nothing entered since. The value cell returned stays unset until the caller writes it.
cell* enter_new(cell* m, const cell* key, const hashtable::map_probe& miss) {
    cell k = *key;
    cell holder = *m;
    block::append_copy(&holder, &k);  // the key/value block through the map's node
    cell* value_slot = block::append_copy(&holder, &UNSET_CELL);
    // The key's address is worked out from the value's, because the second append may have moved
    // the first cell.
    hashtable::enter_map_key(table_of(m), value_slot - 1, miss);
    return pairs(m)->cells_tail() - 1;
}

// With a block given, c must already hold its pairs, as in make. The table is made while c is
// still a block cell; only then does c become a map.
cell* make_at(cell* c, const cell* block, int32_t size) {
    if (!block) block::make_at(c, size);
    node table = hashtable::make_table(size, c, hashtable::KIND_MAP, 0);
    c->header = TYPE_MAP;
    set_series_head(c, 0);
    set_hash_table(c, table);
    return c;
}

// A later pair overwrites an earlier one with the same key. An odd length is refused before
// anything changes, but an invalid key halfway leaves the pairs before it entered.
cell* extend(cell* m, cell* block, bool case_) {
    int32_t n = block::zs_length(block);
    if (n % 2 != 0) fire(err::script_invalid_arg, block);
    cell src = *block;
    for (int32_t i = 0; i < n; i += 2) {
        cell key = *(block::zs_head(&src) + i);
        cell value = *(block::zs_head(&src) + i + 1);
        *entry_for(m, &key, nullptr, case_) = value;
    }
    return m;
}

// The map cell's head is the place to read from. It is moved here only over removed pairs, not
// over the cells handed out. The pairs are fetched afresh each turn, as setting a word may run
// other code.
bool foreach_step(cell* words_block, cell* m, int32_t n) {
    int32_t assigned = 0;
    uint32_t at = uint32_t(series_head(m));
    bool any = false;
    while (assigned < n && at < pairs(m)->length()) {
        cell* w = block::zs_head(words_block) + assigned;
        if (!any_word_q(type_of(w))) {
            cell bad = *w;
            fire(err::script_invalid_arg, &bad);
        }
        // A value header of 0 marks a removed pair. With head 0, two words and a first pair
        // removed, at and the head go to 2, the second pair is assigned, and the head stays at 2.
        if (assigned % 2 == 0 && at + 1 < pairs(m)->length() && pairs(m)->cells()[at + 1].header == 0) {
            at += 2;
            move_series_head(m, 2);
            continue;
        }
        cell v = pairs(m)->cells()[at];
        if (type_of(&v) == TYPE_SET_WORD) cell_ops::set_type(&v, TYPE_WORD);
        cell word = *w;
        word::set(&word, &v);
        any = true;
        assigned++;
        at++;
    }
    // Words beyond the last cell get none; the answer is false when no cell was handed out at all.
    for (; assigned < n; assigned++) {
        cell word = *(block::zs_head(words_block) + assigned);
        word::set(&word, none_value);
    }
    return any;
}

void register_type() {
    hashtable::ht.map_key_normaliser = normalize;
    datatype::register_type(TYPE_MAP, 0, "map!", {
        .make = make,
        .reflect = reflect,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .clear = clear,
        .copy = copy,
        .find = find,
        .length_q = length,
        .put = put,
        .remove = remove,
        .select = select,
    });
}

}  // namespace zef::map
