// The stack entry and the typed entry of every action. A stack entry reads
// its arguments from the current frame, turns each refinement integer into
// a flag or the address of its argument cell, and calls the typed entry (or,
// for the direct actions, the implementation itself, which reads the frame).
#include "runtime/core/block.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/call_internal.h"
#include "runtime/eval/support.h"
#include "runtime/base/fire.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/context.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"

namespace zef::actions {

namespace {

inline bool flag(const int32_t* refs, int i) { return refs[i] >= 0; }
inline cell* ref_arg(const int32_t* refs, int i) {
    return refs[i] >= 0 ? stack::arg(refs[i]) : nullptr;
}
inline void set_result(const cell* r) {
    if (r && r != stack::arguments()) stack::set_last(r);
}
inline void direct(uint32_t action) {
    lookup_on_value<action_sig::direct>(stack::arg(0), action)();
}

// Series whose index append moves to the head, so that its result is the
// series at its head.
bool head_reset_series(uint32_t t) {
    switch (t) {
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: case TYPE_PATH: case TYPE_LIT_PATH:
        case TYPE_SET_PATH: case TYPE_GET_PATH: case TYPE_STRING: case TYPE_FILE: case TYPE_URL:
        case TYPE_TAG: case TYPE_EMAIL: case TYPE_REF: case TYPE_BINARY: case TYPE_VECTOR:
        case TYPE_IMAGE:
            return true;
        default:
            return false;
    }
}

// Values whose cell holds an index into a buffer of units; any other value
// keeps something else in those words.
bool indexed(uint32_t t) { return head_reset_series(t) || t == TYPE_MAP; }

// An image's index counts pixels, not units of its buffer: it is left to
// the image's own actions.
void clamp_index(cell* series) {
    uint32_t t = type_of(series);
    if (!indexed(t) || t == TYPE_IMAGE || !series_node(series)) return;
    int32_t len = int32_t(series_buffer_of(series)->length());
    if (series_head(series) > len) set_series_head(series, uint32_t(len));
}

// Whether none of the call's first n refinements is given: the common call,
// whose options are all off, told by one test instead of one a refinement;
// a call made by a word passes the shared all-off list, told by its address.
template <int n>
inline bool none_given(const int32_t* refs) {
    if (refs == interpreter::no_refinements) return true;
    int32_t all = -1;
    for (int i = 0; i < n; i++) all &= refs[i];
    return all < 0;
}

// The integer lookups of the common calls, answered here as the
// datatypes' own find and select answer them, without the dispatch, the
// search options or a pushed copy: in a map! no refinement changes what
// an integer key finds (map.h), and a hash! looked up without refinements
// takes its table's integer path, as block!'s find and select take it.

// The position of the cell that find or select of an integer meets first
// in a hash! (one with a table) from its index, or -1.
int32_t hash_integer_position(const cell* series, const cell* value) {
    memory::series_buffer* b = series_buffer_of(series);
    int32_t length = int32_t(b->length());
    int32_t head = series_head(series);
    if (length == 0 || head >= length) return -1;
    cell* hit = hashtable::find_integer_inline(hash_table(series), integer_value(value), head < 0 ? 0 : head);
    return hit ? int32_t(hit - b->cells()) : -1;
}

// The refinements find and select share, from /part to /reverse; find's
// /tail and /match follow them.
constexpr int SELECT_REFINEMENTS = 9;
constexpr int FIND_REFINEMENTS = 11;
search_options search_refinements(const int32_t* refs) {
    if (none_given<SELECT_REFINEMENTS>(refs)) [[likely]] return {};
    return {.part = ref_arg(refs, 0), .only = flag(refs, 1), .case_sensitive = flag(refs, 2),
            .same = flag(refs, 3), .any = flag(refs, 4), .with = ref_arg(refs, 5),
            .skip = ref_arg(refs, 6), .last = flag(refs, 7), .reverse = flag(refs, 8)};
}

[[noreturn]] void bad_part(const cell* arg) {
    fire(err::script_invalid_refine_arg, words::refinements[words::R_PART], arg);
}

// The /part argument of append, insert and change as a count of the
// value's units: an integer, or a position in the value's own series.
void part_count(cell* value, const cell* part, uint32_t same_type, int32_t& count) {
    if (type_of(part) == TYPE_INTEGER) {
        count = cell_ops::get_int(part);
    } else {
        if (type_of(part) != same_type || !indexed(same_type) ||
            series_node(part) != series_node(value))
            bad_part(part);
        cell p = *part;
        clamp_index(&p);
        count = series_head(&p) - series_head(value);
    }
}

void move_back(cell* value, int32_t& count) {
    int32_t back = -count;
    if (back > series_head(value)) back = series_head(value);
    set_series_head(value, uint32_t(series_head(value) - back));
    count = back;
}

// The /dup count; anything but an integer! would be read as a count from
// whatever its cell holds. The refinement value is made only for the error,
// in a cell of its own: the root block must not grow on error paths.
int32_t dup_count(const cell* d) {
    if (type_of(d) == TYPE_INTEGER) return cell_ops::get_int(d);
    cell word{TYPE_REFINEMENT, 0, symbol::make("dup"), uint32_t(-1)};
    fire(err::script_invalid_refine_arg, &word, d);
}

// append and insert: the value's /part and the /dup count, then the call.
void append_or_insert(const int32_t* refs, bool append) {
    cell* series = stack::arg(0);
    cell* value = stack::arg(1);
    if (append) {
        if (head_reset_series(type_of(series))) set_series_head(series, 0);
    } else if (head_reset_series(type_of(series))) {
        clamp_index(series);  // other types have no index (an integer's words are its value)
    }
    int32_t count = -1;
    if (const cell* part = ref_arg(refs, 0)) {
        if (!indexed(type_of(value)) || !series_node(value))
            fire(err::script_invalid_part, part);
        clamp_index(value);
        part_count(value, part, type_of(value), count);
        if (count < 1) {
            if (count == 0 || series_head(value) == 0) return;
            move_back(value, count);
        }
    }
    int32_t dup = 1;
    if (const cell* d = ref_arg(refs, 2)) {
        dup = dup_count(d);
        if (dup < 1) return;
    }
    if (!append) {
        dispatch_insert(series, value, count, flag(refs, 1), dup, false);
        return;
    }
    cell at_head = *series;
    dispatch_append(series, value, count, flag(refs, 1), dup);
    if (type_of(&at_head) != TYPE_PORT) stack::set_last(&at_head);  // a port answers its actor's
}

// The text of form and mold is cut to the /part limit.
void cut_text(cell* s, int32_t limit) {
    memory::series_buffer* b = series_buffer_of(s);
    if (int32_t(b->length()) > limit) b->tail = b->offset + uint32_t(limit) * b->unit();
}

int32_t part_limit(const cell* part) {
    if (!part) return NO_PART_LIMIT;
    if (type_of(part) != TYPE_INTEGER) bad_part(part);
    return cell_ops::get_int(part);
}

}  // namespace

// --- Stack entries ------------------------------------------------------------

void make(const int32_t*) { set_result(dispatch_make(stack::arg(0), stack::arg(1))); }
void to(const int32_t*) { set_result(dispatch_to(stack::arg(0), stack::arg(1))); }
void random(const int32_t* refs) {
    dispatch_random(stack::arg(0), flag(refs, 0), flag(refs, 1), flag(refs, 2));
}
// The implementations answer the reflected value as a cell they pushed.
// They read the field as a symbol: an action made with a spec of its own
// may let any value through.
void reflect(const int32_t*) {
    cell* field = stack::arg(1);
    if (type_of(field) != TYPE_WORD) {
        cell word = error::argument_word(1);
        expect_arg(type_of(field), &word);
    }
    set_result(dispatch_reflect(stack::arg(0), field));
}

void form(const int32_t* refs) {
    cell* part = ref_arg(refs, 0);
    int32_t limit = part_limit(part);
    cell* text = string::push_new(16);
    if (limit >= 1) {
        dispatch_form(stack::arg(0), text, part, limit);
        if (part) cut_text(text, limit);
    }
    stack::set_last(text);
}

void mold(const int32_t* refs) {
    cell* part = ref_arg(refs, 3);
    int32_t limit = part_limit(part);
    cell* text = string::push_new(16);
    if (limit >= 1) {
        dispatch_mold(stack::arg(0), text, flag(refs, 0), flag(refs, 1), flag(refs, 2), part, limit,
                      0);
        if (part) cut_text(text, limit);
    }
    stack::set_last(text);
}

void eval_path(const int32_t* refs) {
    cell* value = flag(refs, 0) ? stack::arg(2) : nullptr;
    set_result(dispatch_eval_path(stack::arg(0), stack::arg(1), value, nullptr, nullptr, nullptr,
                                  -1, false, false, true, false));
}

void absolute(const int32_t*) { direct(ACT_ABSOLUTE); }
void add(const int32_t*) { direct(ACT_ADD); }
void divide(const int32_t*) { direct(ACT_DIVIDE); }
void multiply(const int32_t*) { direct(ACT_MULTIPLY); }
void negate(const int32_t*) { dispatch_negate(stack::arg(0)); }
void power(const int32_t*) { direct(ACT_POWER); }
void remainder(const int32_t*) { direct(ACT_REMAINDER); }
void round(const int32_t* refs) {
    dispatch_round(stack::arg(0), ref_arg(refs, 0), flag(refs, 1), flag(refs, 2), flag(refs, 3),
                   flag(refs, 4), flag(refs, 5), flag(refs, 6));
}
void subtract(const int32_t*) { direct(ACT_SUBTRACT); }
void even_q(const int32_t*) { logic::box(dispatch_even_q(stack::arg(0))); }
void odd_q(const int32_t*) { logic::box(dispatch_odd_q(stack::arg(0))); }
void and_t(const int32_t*) { direct(ACT_AND_T); }
void complement(const int32_t*) { set_result(dispatch_complement(stack::arg(0))); }
void or_t(const int32_t*) { direct(ACT_OR_T); }
void xor_t(const int32_t*) { direct(ACT_XOR_T); }

void append(const int32_t* refs) { append_or_insert(refs, true); }
void insert(const int32_t* refs) { append_or_insert(refs, false); }

void change(const int32_t* refs) {
    cell* series = stack::arg(0);
    cell* value = stack::arg(1);
    uint32_t t = type_of(series);
    // A port, an image or a value that is no series has no index to move.
    bool fixed = !indexed(t) || t == TYPE_IMAGE;
    int32_t count = -1;
    if (const cell* part = ref_arg(refs, 0)) {
        if (!fixed) clamp_index(series);
        if (type_of(part) != TYPE_INTEGER && fixed) bad_part(part);
        part_count(series, part, t, count);
        if (count < 0) {
            if (fixed) count = 0;
            else move_back(series, count);
        }
    }
    int32_t dup = 1;
    if (const cell* d = ref_arg(refs, 2)) {
        dup = dup_count(d);
        if (dup < 1) return;
    }
    dispatch_change(series, value, count, flag(refs, 1), dup);
}

void at(const int32_t*) { direct(ACT_AT); }
void back(const int32_t*) { direct(ACT_BACK); }
void clear(const int32_t*) { dispatch_clear(stack::arg(0)); }

void copy(const int32_t* refs) {
    cell* types = ref_arg(refs, 2);
    if (types && type_of(types) != TYPE_DATATYPE && type_of(types) != TYPE_TYPESET)
        expect_arg(type_of(types), _context::add_global(symbol::make("kind")));
    cell* result = stack::push(&UNSET_CELL);
    set_result(dispatch_copy(stack::arg(0), result, ref_arg(refs, 0), flag(refs, 1), types));
}

void find(const int32_t* refs) {
    cell* series = stack::arg(0);
    cell* value = stack::arg(1);
    if (type_of(value) == TYPE_INTEGER) {
        if (type_of(series) == TYPE_MAP) {
            const cell* entry = map::integer_entry(series, integer_value(value));
            stack::set_last(entry && map::live_q(entry) ? entry : none_value);
            return;
        }
        if (type_of(series) == TYPE_HASH && hash_table(series) && none_given<FIND_REFINEMENTS>(refs)) {
            int32_t at = hash_integer_position(series, value);
            if (at < 0) {
                stack::set_last(none_value);
                return;
            }
            set_series_head(stack::set_last(series), uint32_t(at));
            return;
        }
    }
    if (none_given<FIND_REFINEMENTS>(refs)) [[likely]] {
        set_result(dispatch_find(stack::arg(0), stack::arg(1), search_options{}));
        return;
    }
    search_options how = search_refinements(refs);
    how.tail = flag(refs, 9);
    how.match = flag(refs, 10);
    set_result(dispatch_find(stack::arg(0), stack::arg(1), how));
}

void head(const int32_t*) { direct(ACT_HEAD); }
void head_q(const int32_t*) { direct(ACT_HEAD_Q); }
void index_q(const int32_t*) { direct(ACT_INDEX_Q); }

void length_q(const int32_t*) {
    int32_t n = dispatch_length_q(stack::arg(0));
    if (n < 0) *stack::arg(0) = NONE_CELL;
    else *stack::arg(0) = cell{TYPE_INTEGER, 0, uint32_t(n), 0};
}

void move(const int32_t* refs) {
    set_result(dispatch_move(stack::arg(0), stack::arg(1), ref_arg(refs, 0)));
}
void next(const int32_t*) { direct(ACT_NEXT); }
void pick(const int32_t*) { set_result(dispatch_pick(stack::arg(0), pick_index(), stack::arg(1))); }

void poke(const int32_t*) {
    cell value = *stack::arg(2);
    bool port = type_of(stack::arg(0)) == TYPE_PORT;  // a port answers what its actor answered
    dispatch_poke(stack::arg(0), pick_index(), stack::arg(2), stack::arg(1));
    if (!port) stack::set_last(&value);
}

void put(const int32_t* refs) {
    cell* series = stack::arg(0);
    if (type_of(series) == TYPE_MAP && type_of(stack::arg(1)) == TYPE_INTEGER) {
        cell v = *stack::arg(2);
        *map::integer_slot(series, stack::arg(1)) = v;
        stack::set_last(&v);
        return;
    }
    set_result(dispatch_put(stack::arg(0), stack::arg(1), stack::arg(2), flag(refs, 0)));
}
void remove(const int32_t* refs) { dispatch_remove(stack::arg(0), ref_arg(refs, 0), ref_arg(refs, 1)); }
void reverse(const int32_t* refs) {
    dispatch_reverse(stack::arg(0), ref_arg(refs, 0), ref_arg(refs, 1));
}

void select(const int32_t* refs) {
    cell* series = stack::arg(0);
    cell* value = stack::arg(1);
    if (type_of(value) == TYPE_INTEGER) {
        if (type_of(series) == TYPE_MAP) {
            const cell* entry = map::integer_entry(series, integer_value(value));
            stack::set_last(entry && map::live_q(entry) ? entry + 1 : none_value);
            return;
        }
        if (type_of(series) == TYPE_HASH && hash_table(series) &&
            none_given<SELECT_REFINEMENTS>(refs)) {
            int32_t at = hash_integer_position(series, value);
            memory::series_buffer* b = series_buffer_of(series);
            stack::set_last(at < 0 || uint32_t(at) + 1 >= b->length() ? none_value : b->cells() + at + 1);
            return;
        }
    }
    set_result(dispatch_select(stack::arg(0), stack::arg(1), search_refinements(refs)));
}

void sort(const int32_t* refs) {
    set_result(dispatch_sort(stack::arg(0), flag(refs, 0), ref_arg(refs, 1), ref_arg(refs, 2),
                             ref_arg(refs, 3), flag(refs, 4), flag(refs, 5), flag(refs, 6)));
}

void skip(const int32_t*) { direct(ACT_SKIP); }
void swap(const int32_t*) { dispatch_swap(stack::arg(0), stack::arg(1)); }
void tail(const int32_t*) { direct(ACT_TAIL); }
void tail_q(const int32_t*) { direct(ACT_TAIL_Q); }
void take(const int32_t* refs) {
    set_result(dispatch_take(stack::arg(0), ref_arg(refs, 0), flag(refs, 1), flag(refs, 2)));
}
void trim(const int32_t* refs) {
    dispatch_trim(stack::arg(0), flag(refs, 0), flag(refs, 1), flag(refs, 2), flag(refs, 3),
                  flag(refs, 4), ref_arg(refs, 5));
}
void create(const int32_t*) { set_result(dispatch_create(stack::arg(0))); }
void close(const int32_t*) { set_result(dispatch_close(stack::arg(0))); }
void delete_(const int32_t*) { set_result(dispatch_delete(stack::arg(0))); }
void modify(const int32_t* refs) {
    set_result(dispatch_modify(stack::arg(0), stack::arg(1), stack::arg(2), flag(refs, 0)));
}
void open(const int32_t* refs) {
    set_result(dispatch_open(stack::arg(0), flag(refs, 0), flag(refs, 1), flag(refs, 2),
                             flag(refs, 3), ref_arg(refs, 4)));
}
void open_q(const int32_t*) { set_result(dispatch_open_q(stack::arg(0))); }
void query(const int32_t*) { set_result(dispatch_query(stack::arg(0))); }
void read(const int32_t* refs) {
    set_result(dispatch_read(stack::arg(0), ref_arg(refs, 0), ref_arg(refs, 1), flag(refs, 2),
                             flag(refs, 3), flag(refs, 4), ref_arg(refs, 5)));
}
void rename(const int32_t*) { set_result(dispatch_rename(stack::arg(0), stack::arg(1))); }
void update(const int32_t*) { set_result(dispatch_update(stack::arg(0))); }
void write(const int32_t* refs) {
    set_result(dispatch_write(stack::arg(0), stack::arg(1), flag(refs, 0), flag(refs, 1),
                              flag(refs, 2), flag(refs, 3), ref_arg(refs, 4), ref_arg(refs, 5),
                              ref_arg(refs, 6), ref_arg(refs, 7)));
}

}  // namespace zef::actions
