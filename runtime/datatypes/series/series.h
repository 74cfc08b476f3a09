// series!: the datatype no value has, whose navigation and modification
// actions block!, string!, binary!, vector!, image! and their children
// inherit. Its actions work by units: the buffer's unit turns the value's
// head index into a byte position.
//
// Modifying actions tell the series' owner object before and after each
// change (ownership tracking); they read the buffer, length and index again
// between the two calls, because the owner's handler may change the series.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/series.h"

namespace zef::series {

// The change-notification words sent to an owner: before a change the
// action's own word, after it the past-tense one.
enum class change : uint8_t {
    append, appended, change, changed, clear, cleared, insert, inserted, move, moved, poke,
    poked, put, put_ed, random, randomized, remove, removed, reverse, reversed, sort, sorted,
    swap, swaped, take, taken, trim, trimmed, uppercase, lowercase, set_path,
};

// What the series actions need from components that install themselves at
// start-up (ownership tracking, the random generator, the runtime's
// refinement values). An empty slot means the service is not there: no
// owner is ever found, random raises internal/not-done and the errors name
// none for the refinement.
struct services {
    // Calls the owner's handler when the series has one; true when it did.
    bool (*owner_check)(cell* value, change word, const cell* new_value, int32_t index,
                        int32_t part);
    // The owner record of reflect's `owned` field, or null.
    const cell* (*owner_of)(cell* value);
    void (*owner_unbind)(cell* value);
    void (*owner_set)(cell* value, cell* owner, cell* field);
    uint32_t owned_symbol;  // symbol id of `owned` (0: not known yet)
    // 1..n (negative n: -(1..-n)), 0 for 0; from the secure source on demand.
    int32_t (*random_between)(bool secure, int32_t n);
    void (*random_seed)(int32_t seed);
    // The refinement! values /part and /skip named in errors.
    const cell* part_refinement;
    const cell* skip_refinement;
};
extern services hooks;

// Tells the owner of a change about to happen; true when there is one, and
// only then is notify_after called. Every change of a series' units comes
// here first, so this is also where the buffer forgets what was derived
// from its cells (the plan of a block: its number in the header's spare
// word).
inline bool notify_before(cell* value, change word, int32_t index, int32_t part,
                          const cell* new_value = nullptr) {
    series_buffer_of(value)->reserved = 0;
    if (!hooks.owner_check) return false;
    if (!(series_buffer_of(value)->flags & memory::FLAG_OWNED)) return false;
    return hooks.owner_check(value, word, new_value, index, part);
}
inline void notify_after(bool owned, cell* value, change word, int32_t index, int32_t part) {
    if (!owned) return;
    // The owner's handler ran code before the change, which may have
    // planned the block again from its old cells.
    series_buffer_of(value)->reserved = 0;
    hooks.owner_check(value, word, nullptr, index, part);
}
// A single report, for changes told only once (the case natives, the
// target of a move).
inline void notify_once(cell* value, change word, int32_t index, int32_t part) {
    notify_before(value, word, index, part);
}

// ---- operations used by the datatypes ----

inline uint32_t unit_of(const cell* s) { return series_buffer_of(s)->unit(); }
// Units from the buffer's first unit to its tail.
inline int32_t absolute_length(const cell* s) { return int32_t(series_buffer_of(s)->length()); }
// The head at or past the tail.
inline bool at_tail_q(const cell* s) { return series_head(s) >= absolute_length(s); }
// Moves the head by n units unless that passes the tail; answers whether
// the new position (computed even when refused) is at or past the tail.
bool move_head(cell* s, int32_t n);
// Units from the head (or from the first unit); a head past the tail is
// set back to the tail and gives 0.
int32_t length(cell* s, bool absolute = false);
// The new head for at (mode 1) or skip (mode 0) from the frame's first and
// second argument, clamped to [0, absolute length].
int32_t offset_arg(int mode);

// A /part argument as a unit count: an integer!, or a series of the same
// datatype and buffer (its head minus the series' head); anything else
// raises script/invalid-refine-arg.
int32_t part_count(const cell* s, const cell* part);
[[noreturn]] void fire_bad_part(const cell* part);
[[noreturn]] void fire_bad_skip(const cell* skip);

// The value of the unit at an index (from the first unit) as the series'
// datatype shows it: the cell itself for the block family (the caller
// copies it), a char! for text, an integer! for bytes, an element value
// for vectors (written to out).
const cell* unit_value(const cell* s, int32_t index, cell* out);

// A series value of the same datatype holding the units [from, from + n)
// of s, cells copied as they stand; the source's owned flag is not
// carried. It only allocates: no other buffer moves and no code runs.
void copy_units(const cell* s, cell* out, int64_t from, uint32_t n);

// The datatype families the series actions tell apart.
inline bool block_family_q(uint32_t t) {
    return t == TYPE_BLOCK || t == TYPE_PAREN || (t >= TYPE_PATH && t <= TYPE_GET_PATH) ||
           t == TYPE_HASH;
}

void register_type();

}  // namespace zef::series
