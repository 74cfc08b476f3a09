/*
 * Implements bitset! as a byte buffer with a complement flag, where a position past the stored
 * bytes is a member exactly when that flag is set. Chars, strings and blocks with ranges go
 * through one recursive walker, process, which measures, sets, tests or clears according to the
 * operation it is given. Making a bitset from such a spec runs it twice, first for the size and
 * then to write the bits; the actions on an existing bitset run it once. Growth relies on the room
 * past the tail holding the fill byte, so code that allocates, copies or inverts a buffer must
 * keep that true.
 */
#include "runtime/datatypes/series/bitset.h"

#include <cmath>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"

namespace zef::bitset {

namespace {

// MEASURE looks for the highest position a spec names and touches no bitset, so it may run with a
// null cell. The other three work on the cell they are given.
enum operation { MEASURE = 0, SET = 1, TEST = 2, CLEAR = 3 };
// Chooses which error refuse raises for a value that cannot name positions: that of make, that of
// to, or the plain invalid-argument error used by the other actions.
enum error_mode { MAKE_ERRORS = 0, TO_ERRORS = 1, OTHER_ERRORS = 2 };

memory::series_buffer* bits(const cell* b) { return series_buffer_of(b); }
// The byte that stands for untouched positions: all ones when complemented, since every position
// is then a member until it is cleared.
uint8_t fill_of(const cell* b) { return complemented_q(b) ? 0xFF : 0x00; }
int64_t stored_bits(const cell* b) { return int64_t(bits(b)->used()) * 8; }

// A new bitset! in the cell over `bytes` stored bytes of the fill byte.
void make_empty(cell* c, uint32_t bytes, bool complemented) {
    // Zero bytes still get a buffer of 16, and the whole of it is filled, so that grow_to can
    // later expose bytes by moving the tail alone.
    node n = memory::alloc_bytes_filled(bytes ? bytes : 16, complemented ? 0xFF : 0x00);
    memory::series_buffer* b = memory::buffer(n);
    b->tail = b->offset + bytes;
    if (complemented) b->flags |= memory::FLAG_COMPLEMENT;
    *c = cell{TYPE_BITSET, 0, n, 0};
}

// Room for the position: the buffer grows with the fill byte, the tail moves on.
void grow_to(cell* c, int64_t position) {
    // Whole bytes are counted: position 20 lies in byte 2, so 3 bytes are needed.
    uint32_t need = uint32_t(position >> 3) + 1;
    memory::series_buffer* b = bits(c);
    // expand_fill takes the size counted from the start of the buffer, hence the added offset, and
    // answers the buffer to use from here on, so the old pointer must be dropped.
    if (int64_t(b->size - b->offset) * 8 <= position) b = memory::expand_fill(b, need + b->offset, fill_of(c));
    // The tail only moves forward, so growing to a position already stored changes nothing. The
    // bytes it passes over already hold the fill byte and need no writing.
    if (b->used() < need) b->tail = b->offset + need;
}

// Has no bounds check: the caller must make sure that p is at least 0 and below stored_bits.
// Position 10 is byte 1 with mask 0x80 >> 2, which is 0x20.
void write_bit(cell* c, int64_t p, bool on) {
    uint8_t* byte = bits(c)->head_ptr() + (p >> 3);
    uint8_t mask = uint8_t(0x80u >> (p & 7));
    if (on) *byte |= mask;
    else *byte &= uint8_t(~mask);
}

// One position under the operation; answers the measure or the test.
int64_t apply_position(cell* c, int64_t p, operation op, const cell* value) {
    // Tests come before the range check because a negative position is a legal question: member_q
    // answers it with the complement flag instead of an error.
    if (op == TEST) return c && member_q(c, p) ? 1 : 0;
    if (p < 0) fire(err::script_out_of_range, value);
    if (op == MEASURE) return p;
    bool complemented = complemented_q(c);
    if (op == SET) {
        // Only a plain bitset has to grow for a set. In a complemented one a position past the
        // stored bits is a member already, so the write below is skipped and no memory is spent.
        if (!complemented) grow_to(c, p);
        if (p < stored_bits(c)) write_bit(c, p, true);
    } else {
        // The mirror of SET: a plain bitset lacks the positions past its end already, while a
        // complemented one must store the byte to record the cleared bit.
        if (complemented) grow_to(c, p);
        if (p < stored_bits(c)) write_bit(c, p, false);
    }
    return p;
}

// Handles low to high, both included, and answers high as the measure. For TEST every position in
// the range must be a member, and the first that is not ends the loop with 0.
int64_t apply_range(cell* c, int64_t low, int64_t high, operation op, const cell* value) {
    if (op == MEASURE) return high;
    if (op == TEST) {
        for (int64_t p = low; p <= high; p++)
            if (!member_q(c, p)) return 0;
        return 1;
    }
    if (low < 0) fire(err::script_out_of_range, value);
    bool complemented = complemented_q(c);
    // Grows once for the highest position instead of bit by bit, under the same rule as
    // apply_position.
    if ((op == SET && !complemented) || (op == CLEAR && complemented)) grow_to(c, high);
    // When no growth was needed, positions past the stored bits already have the wanted state, so
    // the loop stops at the last stored bit. With nothing stored, top is -1 and the loop does not
    // run.
    int64_t top = high < stored_bits(c) ? high : stored_bits(c) - 1;
    for (int64_t p = low; p <= top; p++) write_bit(c, p, op == SET);
    return high;
}

// Turns a number or char into a position; its callers pass only these types, so the default branch
// is just a fallback. Floats lose their fraction towards zero, so 3.9 gives 3 and -0.5 gives 0.
int64_t position_of(const cell* v) {
    switch (type_of(v)) {
        case TYPE_INTEGER: case TYPE_CHAR: return int64_t(integer_value(v));
        case TYPE_FLOAT: {
            double d = cell_ops::get_double(v);
            // The condition is negated so that NaN, which fails both comparisons, lands here too.
            // The negative answer then makes apply_position raise out-of-range, or makes a test
            // fall back on the complement flag.
            if (!(d >= -2147483648.0 && d <= 2147483647.0)) return INT32_MIN;
            return int64_t(std::trunc(d));
        }
        default: return 0;
    }
}

void refuse(const cell* value, error_mode mode) {
    cell self = datatype::value(TYPE_BITSET);
    if (mode == MAKE_ERRORS) fire(err::script_bad_make_arg, &self, value);
    if (mode == TO_ERRORS) fire(err::script_bad_to_arg, &self, value);
    fire(err::script_invalid_arg, value);
}

int64_t process(cell* c, const cell* value, operation op, bool nested, error_mode mode);

// Walks the block from its index and combines the elements: the greatest position for MEASURE, SET
// and CLEAR, or whether all of them are members for TEST. The block cell is copied and its buffer
// looked up again at each step, so no pointer is held across a call that may grow a buffer.
int64_t process_block(cell* c, const cell* value, operation op, error_mode mode) {
    cell blk = *value;
    // -1 means that no position was named, which keeps an empty block apart from one that names
    // position 0.
    int64_t best = op == TEST ? 0 : -1;
    uint32_t dash = words::symbol(words::SYM_DASH);
    uint32_t end = series_buffer_of(&blk)->length();
    bool any = false;
    for (uint32_t i = uint32_t(series_head(&blk)); i < end; i++) {
        cell element = series_buffer_of(&blk)->cells()[i];
        int64_t r;
        uint32_t t = type_of(&element);
        // A range is written as value, dash, value, and only an integer or char can start one. In
        // [1 - 5 9] the first three cells form the range; i then moves by 2 and the loop adds 1,
        // so 9 is read next.
        bool ranged = (t == TYPE_CHAR || t == TYPE_INTEGER) && i + 1 < end &&
                      type_of(series_buffer_of(&blk)->cells() + i + 1) == TYPE_WORD &&
                      word_symbol(series_buffer_of(&blk)->cells() + i + 1) == dash;
        if (ranged) {
            if (i + 2 >= end) fire(err::script_past_end);
            cell high = series_buffer_of(&blk)->cells()[i + 2];
            // Both ends must have the same type, so a char cannot be paired with an integer.
            if (type_of(&high) != t) fire(err::script_invalid_arg, &high);
            int64_t lo = position_of(&element), hi = position_of(&high);
            // A reversed range such as 5 - 1 is an error, not an empty range; equal ends name one
            // position.
            if (lo > hi) fire(err::script_past_end);
            r = apply_range(c, lo, hi, op, &element);
            i += 2;
        } else {
            r = process(c, &element, op, true, mode);
        }
        any = true;
        if (op == TEST && r == 0) return 0;
        if (r > best) best = r;
    }
    // A test against an empty block answers 0, even for a complemented bitset, because nothing was
    // asked for.
    if (op == TEST) return any ? 1 : 0;
    return best;
}

// Applies one value of any accepted kind and recurses through process_block for blocks. Nested
// calls answer a raw position, and only the outermost call turns it into a byte count or tops up
// the length. The cell c may be null only for MEASURE.
int64_t process(cell* c, const cell* value, operation op, bool nested, error_mode mode) {
    int64_t r;
    switch (type_of(value)) {
        case TYPE_INTEGER: case TYPE_CHAR: case TYPE_FLOAT:
            r = apply_position(c, position_of(value), op, value);
            break;
        case TYPE_STRING: {
            memory::series_buffer* s = series_buffer_of(value);
            // The highest code point is found first, so that the buffer can be grown once before
            // the characters are written. An empty string leaves 0 here and so still asks for one
            // byte.
            int64_t high = 0;
            for (uint32_t i = uint32_t(series_head(value)); i < s->length(); i++)
                if (string::char_at(s, i) > high) high = string::char_at(s, i);
            if (op == MEASURE) {
                r = high;
                break;
            }
            if (op == TEST) {
                // An empty string fails the test, as an empty block does; otherwise the first
                // character that is not a member ends the loop.
                r = s->length() > uint32_t(series_head(value)) ? 1 : 0;
                for (uint32_t i = uint32_t(series_head(value)); i < s->length() && r; i++)
                    if (!member_q(c, string::char_at(s, i))) r = 0;
                break;
            }
            if ((op == SET && !complemented_q(c)) || (op == CLEAR && complemented_q(c))) grow_to(c, high);
            cell text = *value;
            for (uint32_t i = uint32_t(series_head(&text)); i < series_buffer_of(&text)->length(); i++)
                apply_position(c, string::char_at(series_buffer_of(&text), i), op, value);
            r = high;
            break;
        }
        case TYPE_BLOCK:
            r = process_block(c, value, op, mode);
            break;
        case TYPE_BINARY:
            // Refuses a binary inside a block or handed to an action such as append; build handles
            // a binary spec itself and does not come here for it.
            fire(err::internal_not_done);
        default:
            refuse(value, mode);
    }
    if (!nested && (op == MEASURE || op == SET)) {
        // Position 97 needs 97 / 8 + 1 = 13 bytes. An answer of -1 from an empty block counts as
        // 0, so the smallest size is one byte.
        int64_t bytes = (r < 0 ? 0 : r) / 8 + 1;
        if (op == MEASURE) return bytes;
        // Each position set has already grown the buffer, so this acts only when nothing was set:
        // an empty block gives a plain bitset with no bytes its first one.
        if (!complemented_q(c) && int64_t(bits(c)->used()) < bytes) grow_to(c, bytes * 8 - 1);
    }
    return r;
}

// Gives out a new buffer holding the source's bits, complement flag included, so that later
// changes to one do not show in the other.
void copy_into(cell* out, const cell* source, bool invert) {
    memory::series_buffer* from = bits(source);
    uint32_t room = from->size - from->offset;
    node n = memory::alloc_bytes(room ? room : 16);
    memory::series_buffer* b = memory::buffer(n);
    // Looked up again because the allocation lies between the two uses, and a buffer pointer is
    // not kept across one.
    from = bits(source);
    // Copies the room past the tail as well, not just the used bytes, so the fill bytes that
    // grow_to counts on come along.
    std::memcpy(b->data(), from->head_ptr(), room);
    b->tail = from->used();
    b->flags = (b->flags & ~memory::FLAG_COMPLEMENT) | (from->flags & memory::FLAG_COMPLEMENT);
    if (invert) {
        // The inversion runs over the whole buffer, past the tail too: flipping the flag changes
        // the fill byte, and the spare room must match it.
        for (uint32_t i = 0; i < b->size; i++) b->data()[i] = uint8_t(~b->data()[i]);
        b->flags ^= memory::FLAG_COMPLEMENT;
    }
    *out = cell{TYPE_BITSET, 0, n, 0};
}

// Shared by make and to, which differ in the errors raised and in that to refuses a number. The
// result is built in a pushed slot, and the spec is copied so that its index can be moved without
// touching the caller's cell.
cell* build(cell* spec, error_mode mode) {
    cell* out = stack::push_star();
    *out = NONE_CELL;
    cell s = *spec;
    bool negated = false;
    if (type_of(&s) == TYPE_BLOCK && block::zs_length(&s) > 0 && type_of(block::zs_head(&s)) == TYPE_WORD &&
        word_symbol(block::zs_head(&s)) == words::symbol(words::SYM_NOT)) {
        negated = true;
        move_series_head(&s, 1);
        // Unwraps the form [not #{...}] that write_text produces, so that it reaches the binary
        // case below with negated set.
        if (block::zs_length(&s) > 0 && type_of(block::zs_head(&s)) == TYPE_BINARY) s = *block::zs_head(&s);
    }
    switch (type_of(&s)) {
        case TYPE_BITSET:
            copy_into(out, &s, false);
            return out;
        case TYPE_INTEGER: case TYPE_FLOAT: {
            if (mode == TO_ERRORS) refuse(&s, mode);
            int32_t n = number::to_integer_checked(&s);
            if (n < 0) fire(err::script_out_of_range, &s);
            // A number is a count of bits, not a position, and is rounded up to whole bytes: 10
            // gives 2 bytes and so 16 clear bits, and 0 gives none.
            make_empty(out, uint32_t((int64_t(n) + 7) / 8), false);
            return out;
        }
        case TYPE_BINARY: {
            memory::series_buffer* src = series_buffer_of(&s);
            uint32_t n = src->length() > uint32_t(series_head(&s)) ? src->length() - uint32_t(series_head(&s)) : 0;
            make_empty(out, n, negated);
            src = series_buffer_of(&s);
            const uint8_t* from = src->head_ptr() + series_head(&s);
            // The bytes of a negated binary are inverted on the way in, as write_text inverts them
            // on the way out. A stored 7F is printed as 80 and read back as 7F.
            for (uint32_t i = 0; i < n; i++) bits(out)->head_ptr()[i] = negated ? uint8_t(~from[i]) : from[i];
            return out;
        }
        default: {
            // The measuring pass also meets unusable values and negative single positions, so
            // those errors are raised before a buffer is made.
            int64_t bytes = process(nullptr, &s, MEASURE, false, mode);
            // A negated bitset starts with no stored bytes, where everything is a member, and the
            // CLEAR pass grows it as far as the listed positions need.
            make_empty(out, negated ? 0 : uint32_t(bytes), negated);
            process(out, &s, negated ? CLEAR : SET, false, mode);
            return out;
        }
    }
}

cell* make(cell*, cell* spec, int) { return build(spec, MAKE_ERRORS); }
cell* to(cell*, cell* spec, int) { return build(spec, TO_ERRORS); }

// Answers only the owned field: the owner recorded for this series node, or none.
cell* reflect(cell* value, int field) {
    if (!words::names(uint32_t(field), words::SYM_OWNED)) fire(err::internal_not_done);
    cell* owner = ownership::is_owned(series_node(value));
    return stack::push(owner ? owner : none_value);
}

// Writes source text that make can read back, and serves both form and mold. Each piece written is
// taken off part, 13 for the opening words and 2 per byte, and the rest is returned. When a limit
// was given, the text may run past it, and a negative result tells by how much.
int32_t write_text(cell* value, cell* out, cell* arg, int32_t part) {
    static const char hex[] = "0123456789ABCDEF";
    bool complemented = complemented_q(value);
    string::append_text(out, "make bitset! ");
    part -= 13;
    if (complemented) {
        string::append_text(out, "[not ");
        part -= 5;
    }
    string::append_text(out, "#{");
    part -= 2;
    cell v = *value;
    for (uint32_t i = 0; i < bits(&v)->used(); i++) {
        uint8_t byte = bits(&v)->head_ptr()[i];
        if (complemented) byte = uint8_t(~byte);
        string::append_char(out, uint32_t(hex[byte >> 4]));
        string::append_char(out, uint32_t(hex[byte & 15]));
        part -= 2;
        if (stack::given(arg) && part < 0) return part;
    }
    if (stack::given(arg) && part <= 0) return part;
    string::append_text(out, complemented ? "}]" : "}");
    return part - (complemented ? 2 : 1);
}

int32_t form(cell* value, cell* out, cell* arg, int32_t part) { return write_text(value, out, arg, part); }
int32_t mold(cell* value, cell* out, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return write_text(value, out, arg, part);
}

// Orders by stored length first, then plain before complemented, then by bytes. COMP_SAME asks
// only whether both cells share one buffer node, and answers 0 or 1 without an order.
int compare(cell* a, cell* b, int op) {
    if (type_of(b) != TYPE_BITSET) return COMPARE_NOT_COMPARABLE;
    if (op == COMP_SAME) return series_node(a) == series_node(b) ? 0 : 1;
    uint32_t la = bits(a)->used(), lb = bits(b)->used();
    if (la != lb) return la < lb ? -1 : 1;
    if (la == 0) return 0;
    bool ca = complemented_q(a), cb = complemented_q(b);
    if (ca != cb) return ca ? 1 : -1;
    // Bytes are compared from the last to the first, so the highest differing byte decides: 01 00
    // sorts before 00 01.
    for (uint32_t i = la; i-- > 0;) {
        uint8_t x = bits(a)->head_ptr()[i], y = bits(b)->head_ptr()[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

cell* complement(cell* value) {
    cell* out = stack::push_star();
    *out = NONE_CELL;
    cell v = *value;
    copy_into(out, &v, true);
    return out;
}

// negate leaves its answer in the argument cell itself.
cell* negate(cell* value) {
    cell v = *value;
    copy_into(value, &v, true);
    return value;
}

cell* and_t() { return bitwise_op(OP_AND); }
cell* or_t() { return bitwise_op(OP_OR); }
cell* xor_t() { return bitwise_op(OP_XOR); }

// Adds the value's positions to the set. As a set has no order, this also serves as insert, and
// the part, only and dup arguments are not used.
cell* append(cell* series, cell* value, int32_t, bool, int32_t, bool) {
    cell v = *value;
    bool owned = series::notify_before(series, series::change::insert, 0, 0, &v);
    process(series, &v, SET, false, OTHER_ERRORS);
    series::notify_after(owned, series, series::change::inserted, 0, 0);
    return series;
}

// Puts the stored bytes back to the fill byte and keeps the length, so a complemented bitset ends
// up holding every position again.
cell* clear(cell* value) {
    bool owned = series::notify_before(value, series::change::clear, 0, 0);
    memory::series_buffer* b = bits(value);
    std::memset(b->head_ptr(), fill_of(value), b->used());
    series::notify_after(owned, value, series::change::cleared, 0, 0);
    return value;
}

cell* copy(cell* value, cell* result, cell*, bool, cell*) {
    cell v = *value;
    copy_into(result, &v, false);
    return result;
}

// Takes any value process accepts, so a string or block asks whether all of its positions are
// members. Both find and pick rest on it; find answers none for a miss where pick answers false.
bool test(cell* series, const cell* position) {
    cell p = *position;
    return process(series, &p, TEST, false, OTHER_ERRORS) > 0;
}

cell* find(cell* series, cell* value, const search_options&) {
    return stack::push(test(series, value) ? true_value : none_value);
}

// Position 2147483647 needs 2^31 stored bits, one more than an integer! holds.
int32_t length(cell* series) {
    int64_t n = stored_bits(series);
    if (n > INT32_MAX) fire(err::math_overflow);
    return int32_t(n);
}

cell* pick(cell* series, int32_t index, cell* boxed) {
    // The boxed cell wins over the index because it can hold a char, a string or a block; the
    // index serves only when there is none.
    cell position = boxed ? *boxed : cell{TYPE_INTEGER, 0, uint32_t(index), 0};
    return stack::push(test(series, &position) ? true_value : false_value);
}

// Decides whether a poked value clears the bit: none, false and a numeric zero do, and everything
// else sets it.
bool clears_q(const cell* v) {
    switch (type_of(v)) {
        case TYPE_NONE: return true;
        case TYPE_LOGIC: return logic_value(v) == 0;
        case TYPE_INTEGER: return integer_value(v) == 0;
        case TYPE_FLOAT: return cell_ops::get_double(v) == 0.0;
        default: return false;
    }
}

cell* poke(cell* series, int32_t index, cell* data, cell* boxed) {
    cell position = boxed ? *boxed : cell{TYPE_INTEGER, 0, uint32_t(index), 0};
    cell v = *data;
    bool owned = series::notify_before(series, series::change::poke, 0, 0, &v);
    process(series, &position, clears_q(&v) ? CLEAR : SET, false, OTHER_ERRORS);
    series::notify_after(owned, series, series::change::poked, 0, 0);
    return stack::push(&v);
}

cell* remove(cell* series, cell*, cell* key) {
    if (!stack::given(key)) fire(err::script_missing_arg);
    cell k = *key;
    bool owned = series::notify_before(series, series::change::remove, 0, 0);
    process(series, &k, complemented_q(series) ? SET : CLEAR, false, OTHER_ERRORS);
    series::notify_after(owned, series, series::change::removed, 0, 0);
    return series;
}

// Accepts only an integer or a char as path element. The index passed on is a dummy 0, since pick
// and poke use the boxed element.
cell* eval_path(cell* parent, cell* element, cell* value, cell*, cell*, cell*, int, bool, bool, bool, bool) {
    if (type_of(element) != TYPE_INTEGER && type_of(element) != TYPE_CHAR) {
        cell t = datatype::value(type_of(element));
        fire(err::script_invalid_type, &t);
    }
    if (value) return poke(parent, 0, value, element);
    return pick(parent, 0, element);
}

// Only the owned field has an effect: none releases the target, and a block starting with an owner
// and a word binds it. Other fields or values change nothing, and the value is answered in each
// case.
cell* modify(cell* target, cell* field, cell* value, bool) {
    cell v = *value;
    if (word::any_word_type_q(type_of(field)) && words::names(word_symbol(field), words::SYM_OWNED)) {
        if (type_of(&v) == TYPE_NONE) {
            ownership::unbind(target);
        } else if (type_of(&v) == TYPE_BLOCK && block::zs_length(&v) >= 2) {
            cell owner = *block::zs_head(&v), word = *(block::zs_head(&v) + 1);
            ownership::set(target, &owner, &word);
        }
    }
    return stack::push(&v);
}

}  // namespace

bool complemented_q(const cell* b) { return (bits(b)->flags & memory::FLAG_COMPLEMENT) != 0; }

bool member_q(const cell* b, int64_t p) {
    // Negative positions and those past the stored bits share one answer, the complement flag, so
    // callers need no bounds check of their own.
    if (p < 0 || p >= stored_bits(b)) return complemented_q(b);
    return (bits(b)->head_ptr()[p >> 3] & (0x80u >> (p & 7))) != 0;
}

cell* bitwise_op(int op) {
    // A bitset cannot hold duplicates, so unique hands back its argument as it is, without a copy.
    if (op == OP_UNIQUE) return stack::arg(0);
    if (type_of(stack::arg(1)) != TYPE_BITSET) {
        cell t = datatype::value(type_of(stack::arg(1)));
        fire(err::script_invalid_type, &t);
    }
    cell first = *stack::arg(0), second = *stack::arg(1);
    uint32_t l1 = bits(&first)->used(), l2 = bits(&second)->used();
    uint32_t longer = l1 > l2 ? l1 : l2, common = l1 < l2 ? l1 : l2;
    cell* out = stack::push_star();
    make_empty(out, longer, false);
    // The three pointers are taken only after make_empty has allocated, and nothing allocates
    // while they are in use.
    uint8_t* o = bits(out)->head_ptr();
    const uint8_t* x = bits(&first)->head_ptr();
    const uint8_t* y = bits(&second)->head_ptr();
    for (uint32_t i = 0; i < common; i++) {
        switch (op) {
            case OP_OR: case OP_UNION: o[i] = x[i] | y[i]; break;
            case OP_AND: case OP_INTERSECT: o[i] = x[i] & y[i]; break;
            case OP_XOR: case OP_DIFFERENCE: o[i] = x[i] ^ y[i]; break;
            case OP_EXCLUDE: o[i] = x[i] & uint8_t(~y[i]); break;
            default: unreachable_switch();
        }
    }
    // Past the common bytes the shorter operand counts as zeros, so or and xor keep the longer
    // one's bytes, and exclude keeps them only if they belong to the first operand.
    uint32_t tail = longer;
    const uint8_t* rest = l1 > l2 ? x : y;
    switch (op) {
        case OP_OR: case OP_UNION: case OP_XOR: case OP_DIFFERENCE:
            std::memcpy(o + common, rest + common, longer - common);
            break;
        case OP_EXCLUDE:
            if (l1 > l2) std::memcpy(o + common, x + common, longer - common);
            break;
        case OP_AND:
            // With lengths 3 and 1, and gives 1 byte while intersect keeps 3, the last two zero
            // from make_empty. Only the tail is shortened, so the room behind it still holds the
            // fill byte.
            tail = common;
            break;
        default:
            break;
    }
    bits(out)->tail = bits(out)->offset + tail;
    return stack::set_last(out);
}

void register_type() {
    datatype::register_type(TYPE_BITSET, 0, "bitset!", {
        .make = make,
        .reflect = reflect,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .negate = negate,
        .and_t = and_t,
        .complement = complement,
        .or_t = or_t,
        .xor_t = xor_t,
        .append = append,
        .clear = clear,
        .copy = copy,
        .find = find,
        .insert = append,
        .length_q = length,
        .pick = pick,
        .poke = poke,
        .remove = remove,
        .modify = modify,
    });
}

}  // namespace zef::bitset
