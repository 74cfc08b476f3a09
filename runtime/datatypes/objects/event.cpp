// event!: made events and native events, their fields, and the backend's
// table of native event records. Only make, form, mold, eval-path, compare
// and pick are implemented; every other action is refused, so series, math
// and port actions on an event raise the unsupported-action error.
//
// The words an event answers (type words, flag words, key words) are made
// once, by init_type, and kept here as cells marked by a root marker of
// this file; a field read copies one, so reading allocates nothing but the
// value it answers, and nothing at all for `flags`, which refills the one
// shared block.
#include "runtime/datatypes/objects/event.h"

#include <cmath>
#include <cstring>

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/char.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/pair.h"
#include "runtime/datatypes/text/string.h"

namespace zef::event {

static_assert(FLAG_MADE == collector::EVENT_HOLDS_BLOCK,
              "the collector marks a made event's extra block by the made flag");

backend_hooks hooks;

namespace {

// ---- names ----

// Type words by id; id 0 names no type.
constexpr const char* TYPE_NAMES[TYPE_ID_COUNT + 1] = {
    nullptr,    "down",      "up",        "mid-down",  "mid-up",    "alt-down",  "alt-up",
    "aux-down", "aux-up",    "click",     "dbl-click", "wheel",     "over",      "key",
    "key-down", "key-up",    "ime",       "focus",     "unfocus",   "enter",     "zoom",
    "pan",      "rotate",    "two-tap",   "press-tap", "select",    "change",    "menu",
    "close",    "move",      "resize",    "moving",    "resizing",  "time",      "drawing",
    "scroll",   "minimize",  "maximize",  "restore",   "fullscreen",
};

// The flag words: the order a `flags` read lists them in, then `command`,
// which `make` accepts and no read lists.
struct flag_name {
    const char* name;
    uint32_t bit;
};
constexpr flag_name FLAG_NAMES[] = {
    {"away", AWAY},       {"down", DOWN},       {"mid-down", MID_DOWN}, {"alt-down", ALT_DOWN},
    {"aux-down", AUX_DOWN}, {"control", CONTROL}, {"shift", SHIFT},     {"alt", ALT},
    {"command", COMMAND},
};
constexpr uint32_t FLAG_WORD_COUNT = sizeof FLAG_NAMES / sizeof FLAG_NAMES[0];
constexpr uint32_t LISTED_FLAG_COUNT = FLAG_WORD_COUNT - 1;

// The special keys' words by console key code: index -code - 20 (-20 up
// to -42 F12; -30 names no key).
constexpr int32_t FIRST_KEY_CODE = -20;
constexpr const char* KEY_NAMES[] = {
    "up",  "down", "right", "left", "end", "home", "insert", "delete", "page-up", "page-down",
    nullptr, "F1", "F2",    "F3",   "F4",  "F5",   "F6",     "F7",     "F8",      "F9",
    "F10", "F11",  "F12",
};
constexpr uint32_t KEY_WORD_COUNT = sizeof KEY_NAMES / sizeof KEY_NAMES[0];

// The fields, in the order of their index (1 to 15).
enum field : int {
    NO_FIELD = -1,
    F_TYPE = 1, F_FACE, F_WINDOW, F_OFFSET, F_KEY, F_PICKED, F_FLAGS, F_AWAY_Q, F_DOWN_Q,
    F_MID_DOWN_Q, F_ALT_DOWN_Q, F_AUX_DOWN_Q, F_CTRL_Q, F_SHIFT_Q, F_ORIENTATION,
    FIELD_COUNT = F_ORIENTATION,
};
constexpr words::symbol_slot FIELD_SYMBOLS[FIELD_COUNT] = {
    words::SYM_TYPE,       words::SYM_FACE,       words::SYM_WINDOW,     words::SYM_OFFSET,
    words::SYM_KEY,        words::SYM_PICKED,     words::SYM_FLAGS,      words::SYM_AWAY_Q,
    words::SYM_DOWN_Q,     words::SYM_MID_DOWN_Q, words::SYM_ALT_DOWN_Q, words::SYM_AUX_DOWN_Q,
    words::SYM_CTRL_Q,     words::SYM_SHIFT_Q,    words::SYM_ORIENTATION,
};
// The flag each test field reads.
constexpr uint32_t TEST_BITS[] = {AWAY, DOWN, MID_DOWN, ALT_DOWN, AUX_DOWN, CONTROL, SHIFT};

// The extra block's cells.
enum extra_cell : uint32_t { X_FACE, X_WINDOW, X_OFFSET, X_PICKED, EXTRA_CELLS };

// The shared flags block has room for every listed flag, so a read never
// grows it.
constexpr int32_t FLAGS_BLOCK_CELLS = int32_t(LISTED_FLAG_COUNT);

// ---- the record table ----

// A fixed table, so a record's address holds for its life. Handles are
// the slot in the low byte and the slot's generation above it; freed slots
// are reused in the order they were freed, so that a stale handle meets
// its generation again only after every slot has turned over 2^24 times.
constexpr uint32_t RECORD_SLOTS = 256;
constexpr uint32_t SLOT_BITS = 8;
constexpr uint32_t GENERATION_LIMIT = 1u << (32 - SLOT_BITS);
static_assert(RECORD_SLOTS == 1u << SLOT_BITS);

struct record_slot {
    tui_event record;
    uint32_t generation;  // 0 while free
    uint32_t next_generation;
};

struct state {
    bool initialised;
    uint32_t type_symbols[TYPE_ID_COUNT + 1];  // canonical symbols; [0] unused
    uint32_t flag_symbols[FLAG_WORD_COUNT];
    cell type_words[TYPE_ID_COUNT + 1];
    cell flag_words[FLAG_WORD_COUNT];
    cell key_words[KEY_WORD_COUNT];
    cell flags_block;  // what every `flags` read refills and answers
    record_slot slots[RECORD_SLOTS];
    uint32_t free_ring[RECORD_SLOTS];  // free slots, oldest first
    uint32_t free_first;
    uint32_t free_count;
};
state ev;

void mark_roots() {
    collector::mark_cells(ev.type_words, ev.type_words + TYPE_ID_COUNT + 1);
    collector::mark_cells(ev.flag_words, ev.flag_words + FLAG_WORD_COUNT);
    collector::mark_cells(ev.key_words, ev.key_words + KEY_WORD_COUNT);
    collector::mark_cells(&ev.flags_block, &ev.flags_block + 1);
}

void init_records() {
    for (uint32_t i = 0; i < RECORD_SLOTS; i++) {
        ev.slots[i] = record_slot{tui_event{}, 0, 1};
        ev.free_ring[i] = i;
    }
    ev.free_first = 0;
    ev.free_count = RECORD_SLOTS;
}

// ---- lookups ----

// The type id of a word by its canonical symbol, 0 when it names no type.
uint32_t type_of_word(const cell* w) {
    uint32_t s = symbol::resolve(word_symbol(w));
    for (uint32_t id = 1; id <= TYPE_ID_COUNT; id++)
        if (ev.type_symbols[id] == s) return id;
    return 0;
}

uint32_t flag_of_word(const cell* w) {
    uint32_t s = symbol::resolve(word_symbol(w));
    for (uint32_t i = 0; i < FLAG_WORD_COUNT; i++)
        if (ev.flag_symbols[i] == s) return FLAG_NAMES[i].bit;
    return 0;
}

int field_of_word(const cell* w) {
    if (type_of(w) != TYPE_WORD) return NO_FIELD;
    uint32_t s = word_symbol(w);
    for (int i = 0; i < FIELD_COUNT; i++)
        if (words::names(s, FIELD_SYMBOLS[i])) return i + 1;
    return NO_FIELD;
}

uint32_t type_id_or_fire(const cell* w) {
    uint32_t id = type_of_word(w);
    if (id == 0) {
        cell word = *w;
        cell_ops::set_type(&word, TYPE_WORD);
        fire(err::script_not_event_type, &word);
    }
    return id;
}

// ---- reading ----

cell* push_none() { return stack::push(&NONE_CELL); }
cell* push_integer(int32_t n) {
    cell i = integer_cell(n);
    return stack::push(&i);
}
cell* push_char(uint32_t code_point) {
    cell c{TYPE_CHAR, 0, 0, 0};
    set_char_value(&c, code_point);
    return stack::push(&c);
}

// Empties the shared block and lists the set flags in it: the block has
// room for all of them, so nothing is allocated.
cell* push_flags(uint32_t flags) {
    cell* b = &ev.flags_block;
    set_series_head(b, 0);
    block::cut_at(b, 0);
    for (uint32_t i = 0; i < LISTED_FLAG_COUNT; i++)
        if (flags & FLAG_NAMES[i].bit) block::append_copy(b, &ev.flag_words[i]);
    return stack::push(b);
}

// A native event's record, null once its dispatch has ended.
const tui_event* live_record(const cell* e) { return record(record_handle(e)); }

cell* push_key_code(int32_t code) {
    int32_t i = FIRST_KEY_CODE - code;
    if (i < 0 || uint32_t(i) >= KEY_WORD_COUNT || !KEY_NAMES[i]) return push_none();
    return stack::push(&ev.key_words[i]);
}

// A pointer coordinate toward zero; the backend's coordinates are cells of
// a terminal, but a value no pair can hold must not reach the conversion.
int32_t coordinate(float v) {
    if (!(std::fabs(v) < 2147483648.0f)) return 0;
    return int32_t(std::trunc(v));
}

// The fields that a made event keeps in its extra block and a native event
// in its record; a native event whose record is gone reads the made
// event's defaults.
cell* push_held_field(const cell* e, int f) {
    if (made_q(e)) {
        if (node extra = extra_block(e)) {
            uint32_t at = f == F_FACE ? X_FACE : f == F_WINDOW ? X_WINDOW : f == F_OFFSET ? X_OFFSET : X_PICKED;
            return stack::push(memory::buffer(extra)->cells() + at);
        }
        if (f == F_OFFSET) return pair::push(0, 0);
        if (f == F_PICKED) return push_integer(0);
        return push_none();
    }
    const tui_event* r = live_record(e);
    switch (f) {
        case F_FACE: {
            const cell* face = r && r->target && hooks.widget_face ? hooks.widget_face(r->target) : nullptr;
            return face ? stack::push(face) : push_none();
        }
        case F_OFFSET:
            if (!r) return pair::push(0, 0);
            return pair::push(coordinate(r->x), coordinate(r->y));
        case F_PICKED:
            if (!r) return push_integer(0);
            if (type_id(e) == TYPE_ID_WHEEL) return float_::push(double(r->wheel));
            return push_integer(r->key);
        default:
            return push_none();
    }
}

cell* push_field(const cell* e, int f) {
    switch (f) {
        case F_TYPE: {
            uint32_t id = type_id(e);
            return id >= 1 && id <= TYPE_ID_COUNT ? stack::push(&ev.type_words[id]) : push_none();
        }
        case F_FACE: case F_WINDOW: case F_OFFSET: case F_PICKED:
            return push_held_field(e, f);
        case F_KEY: {
            if (made_q(e)) {
                uint32_t c = flags_word(e) & KEY_CHAR_MASK;
                return c ? push_char(c) : push_none();
            }
            const tui_event* r = live_record(e);
            if (!r) return push_none();
            if (flags_word(e) & KEY_IS_CODE) return push_key_code(r->key);
            // A key that is no code point (a widget's value) has no char.
            if (r->key < 0 || uint32_t(r->key) > char_::MAX_CODE_POINT) return push_none();
            return push_char(uint32_t(r->key));
        }
        case F_FLAGS:
            return push_flags(flags_word(e));
        case F_ORIENTATION:
            return push_none();
        default: {
            cell l{TYPE_LOGIC, 0, 0, 0};
            set_logic_value(&l, (flags_word(e) & TEST_BITS[f - F_AWAY_Q]) ? 1 : 0);
            return stack::push(&l);
        }
    }
}

// ---- making ----

// A spec value given by a word bound to a context stands for the word's
// value; a word whose context holds no values now (a function's, outside
// its call) stays the word, which no field takes.
cell spec_value(const cell* v) {
    uint32_t t = type_of(v);
    if (t != TYPE_WORD && t != TYPE_GET_WORD) return *v;
    node ctx = word_context(v);
    int32_t i = word_index(v);
    if (!ctx || i < 0) return *v;
    cell* values = _context::values(ctx);
    return values ? values[i] : *v;
}

// What the spec's set-words choose, gathered before anything is made.
struct chosen {
    cell face = NONE_CELL;
    cell window = NONE_CELL;
    cell offset = cell{TYPE_PAIR, 0, 0, 0};
    int32_t picked = 0;
    bool any = false;
};

void take_spec_value(cell* e, const cell* name, const cell* v, chosen& out) {
    uint32_t s = word_symbol(name);
    uint32_t t = type_of(v);
    if (words::names(s, words::SYM_TYPE)) {
        if (t == TYPE_WORD || t == TYPE_LIT_WORD) set_type_id(e, type_id_or_fire(v));
    } else if (words::names(s, words::SYM_KEY)) {
        if (t == TYPE_CHAR) e->data3 |= char_value(v) & KEY_CHAR_MASK;
    } else if (words::names(s, words::SYM_FLAGS)) {
        if (t != TYPE_BLOCK) return;
        cell b = *v;
        for (const cell* c = block::zs_head(&b); c < block::zs_tail(&b); c++)
            if (type_of(c) == TYPE_WORD) e->data3 |= flag_of_word(c);
    } else if (words::names(s, words::SYM_FACE) || words::names(s, words::SYM_WINDOW)) {
        if (t != TYPE_OBJECT) return;
        (words::names(s, words::SYM_FACE) ? out.face : out.window) = *v;
        out.any = true;
    } else if (words::names(s, words::SYM_OFFSET)) {
        if (t != TYPE_PAIR && t != TYPE_POINT2D) return;
        out.offset = *v;
        out.any = true;
    } else if (words::names(s, words::SYM_PICKED)) {
        if (t != TYPE_INTEGER) return;
        out.picked = integer_value(v);
        out.any = true;
    }
}

// The spec is read into `chosen` first and the extra block made last:
// nothing allocates while the walk holds addresses in the spec's buffer.
cell* make(cell*, cell* spec, int) {
    cell* e = stack::push_star();
    *e = cell{TYPE_EVENT | FLAG_MADE, 0, 0, 0};
    if (type_of(spec) != TYPE_BLOCK) return e;
    cell b = *spec;
    chosen out;
    int32_t n = block::zs_length(&b);
    for (int32_t i = 0; i < n; i++) {
        const cell* c = block::zs_head(&b) + i;
        if (type_of(c) != TYPE_SET_WORD || i + 1 >= n) continue;
        cell name = *c;
        cell v = spec_value(c + 1);
        take_spec_value(e, &name, &v, out);
        i++;
    }
    if (out.any) {
        cell* extra = block::push_only_star(int32_t(EXTRA_CELLS));
        cell picked = integer_cell(out.picked);
        block::append_copy(extra, &out.face);
        block::append_copy(extra, &out.window);
        block::append_copy(extra, &out.offset);
        block::append_copy(extra, &picked);
        e->data2 = series_node(extra);
        stack::pop(1);
    }
    return e;
}

// ---- the other actions ----

int32_t form(cell*, cell* buffer, cell*, int32_t part) {
    string::append_text(buffer, "event");
    return part - 5;
}

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

// Any two events are equal, whatever they hold; they have no order.
int compare(cell*, cell* other, int op) {
    if (type_of(other) != TYPE_EVENT) return COMPARE_NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SORT:
        case COMP_CASE_SORT: case COMP_SAME: case COMP_FIND_KEY:
            return 0;
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

// A path without a path value (eval-path called as an action) is named
// by none in the errors.
cell path_or_none(const cell* path) { return path ? *path : NONE_CELL; }

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool, bool,
                bool, bool) {
    int f = field_of_word(element);
    cell p = path_or_none(path);
    if (!value) {
        if (f == NO_FIELD) fire(err::script_invalid_path, &p, element);
        return push_field(parent, f);
    }
    if (f != F_TYPE) fire(err::script_bad_path_set, &p, element);
    if (type_of(value) != TYPE_WORD) fire(err::script_bad_path_set, &p, value);
    set_type_id(parent, type_id_or_fire(value));
    return value;
}

cell* pick(cell* series, int32_t index, cell* boxed) {
    int f = index;
    if (boxed && type_of(boxed) == TYPE_WORD) {
        f = field_of_word(boxed);
        if (f == NO_FIELD) {
            cell w = *boxed, e = *series;
            fire(err::script_cannot_use, &w, &e);
        }
    } else if (index < 1 || index > FIELD_COUNT) {
        cell i = boxed ? *boxed : integer_cell(index);
        fire(err::script_out_of_range, &i);
    }
    return push_field(series, f);
}

// The words come from the global context; made while the start-up flag is
// set, each is also kept in the root block.
void make_words() {
    for (uint32_t id = 1; id <= TYPE_ID_COUNT; id++) {
        ev.type_words[id] = *word::load(TYPE_NAMES[id]);
        ev.type_symbols[id] = symbol::resolve(word_symbol(&ev.type_words[id]));
    }
    ev.type_words[0] = NONE_CELL;
    for (uint32_t i = 0; i < FLAG_WORD_COUNT; i++) {
        ev.flag_words[i] = *word::load(FLAG_NAMES[i].name);
        ev.flag_symbols[i] = symbol::resolve(word_symbol(&ev.flag_words[i]));
    }
    for (uint32_t i = 0; i < KEY_WORD_COUNT; i++)
        ev.key_words[i] = KEY_NAMES[i] ? *word::load(KEY_NAMES[i]) : NONE_CELL;
}

}  // namespace

// ---- the record table ----

uint32_t take_record() {
    if (ev.free_count == 0) return 0;
    uint32_t slot = ev.free_ring[ev.free_first];
    ev.free_first = (ev.free_first + 1) % RECORD_SLOTS;
    ev.free_count--;
    record_slot& s = ev.slots[slot];
    s.record = tui_event{};
    s.generation = s.next_generation;
    s.next_generation = s.generation + 1 == GENERATION_LIMIT ? 1 : s.generation + 1;
    return (s.generation << SLOT_BITS) | slot;
}

tui_event* record(uint32_t handle) {
    record_slot& s = ev.slots[handle & (RECORD_SLOTS - 1)];
    uint32_t generation = handle >> SLOT_BITS;
    return generation != 0 && s.generation == generation ? &s.record : nullptr;
}

void free_record(uint32_t handle) {
    uint32_t slot = handle & (RECORD_SLOTS - 1);
    if (!record(handle)) return;
    ev.slots[slot].generation = 0;
    ev.free_ring[(ev.free_first + ev.free_count) % RECORD_SLOTS] = slot;
    ev.free_count++;
}

cell* make_native_at(cell* c, uint32_t type_id, uint32_t handle, uint32_t flags) {
    *c = cell{TYPE_EVENT, type_id, handle, flags};
    return c;
}

cell* push(const cell* e) { return stack::push(e); }

bool send_os(const cell* e, bool queued) { return hooks.send ? hooks.send(e, queued) : false; }

// Without a parent type, every action not listed is refused.
void init_type() {
    datatype::register_type(TYPE_EVENT, 0, "event!", {
        .make = make,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .pick = pick,
    });
    if (ev.initialised) return;
    ev.initialised = true;
    init_records();
    make_words();
    block::make_at(&ev.flags_block, FLAGS_BLOCK_CELLS);
    collector::add_root_marker(mark_roots);
}

}  // namespace zef::event
