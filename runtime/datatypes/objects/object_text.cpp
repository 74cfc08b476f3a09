// Text forms and comparison of objects: form and mold write the fields as
// "word: value" lines; the mold cycle stack ends walks over objects that
// hold themselves.
#include <cstring>

#include "runtime/base/actions.h"
#include "runtime/base/series.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/string.h"

namespace zef::object {

namespace {

// The text is written whole even when it exceeds the budget, so part can turn negative: writing ":
// " with 1 left returns -1. Callers therefore test for part <= 0.
int32_t write(cell* buffer, const char* text, int32_t part) {
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

inline node words_node(node ctx) { return _context::field(ctx); }
inline cell* value_at(node ctx, uint32_t i) {
    return memory::buffer(context_values(context_cell(ctx)))->cells() + i;
}

bool handler_word_q(const cell* word) {
    uint32_t on_change = symbol::resolve(word_symbol(words::global(words::W_ON_CHANGE)));
    uint32_t on_deep_change = symbol::resolve(word_symbol(words::global(words::W_ON_DEEP_CHANGE)));
    uint32_t s = symbol::resolve(word_symbol(word));
    return s == on_change || s == on_deep_change;
}

// Runs up to issue!, so compare hands a word and an issue to compare_order instead of ranking them
// by type.
bool any_word_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_ISSUE; }
bool number_q(uint32_t t) { return t == TYPE_INTEGER || t == TYPE_FLOAT || t == TYPE_PERCENT; }

}  // namespace

// Without indent the separator goes before each field but the first, so form gives "a: 1", a
// newline, "b: 2" with nothing after it. With indent it follows each field, which leaves the
// closing bracket of mold on its own line.
int32_t form_body(const cell* o, cell* buffer, bool only, bool all, bool flat, cell* arg,
                  int32_t part, bool indent, int32_t level, bool line_break) {
    node ctx = object_context(o);
    uint32_t n = memory::buffer(words_node(ctx))->length();
    if (n == 0) return part;

    const char* separator = "\n";
    if (flat) {
        separator = " ";
        indent = false;
    } else if (line_break) {
        if (only) indent = false;
        else part = write(buffer, "\n", part);
    }

    // Fields that lead back to this context are stopped by cycle_mark while it is on the stack.
    // The loop leaves by break, not return, so that the pop is reached.
    mold::cycle_push(ctx);
    bool written = false;
    for (uint32_t i = 0; i < n; i++) {
        if (part <= 0) break;
        cell word = *(memory::buffer(words_node(ctx))->cells() + i);
        if (!all && handler_word_q(&word)) continue;
        if (!indent && written) part = write(buffer, separator, part);
        if (indent) part = mold::indent(buffer, level, part);
        // Overwriting the whole header also drops flags such as the changed mark from the copy.
        word.header = TYPE_WORD;
        part = actions::dispatch_mold(&word, buffer, false, all, flat, arg, part, level);
        part = write(buffer, ": ", part);
        cell* slot = value_at(ctx, i);
        // A cell with type 0 is turned into unset in the object itself, not just in the text.
        if (type_of(slot) == 0) *slot = UNSET_CELL;
        cell value = *slot;
        // The tick keeps a word value from being evaluated when the text is loaded and run.
        if (type_of(&value) == TYPE_WORD) part = write(buffer, "'", part);
        part = actions::dispatch_mold(&value, buffer, false, all, flat, arg, part, level);
        if (indent) part = write(buffer, separator, part);
        written = true;
    }
    mold::cycle_pop();
    return part;
}

int32_t form(cell* value, cell* buffer, cell* arg, int32_t part) {
    if (mold::cycle_mark(value, buffer, part, false)) return part;
    return form_body(value, buffer, false, false, false, arg, part, false, 0, false);
}

int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t level) {
    if (mold::cycle_mark(value, buffer, part, true)) return part;
    if (!only) part = write(buffer, "make object! [", part);
    // Fields sit one level deeper than the closing bracket: an object molded at level 1 indents
    // its fields at 2 and its bracket at 1.
    part = form_body(value, buffer, only, all, flat, arg, part, true, level + 1, true);
    if (!flat && level > 0) part = mold::indent(buffer, level, part);
    if (!only) part = write(buffer, "]", part);
    return part;
}

// Objects with the same words in the same order compare field by field;
// otherwise the word count, then the first differing word, decides. A port
// compares so with ports, its datatype borrowing this.
int compare(cell* a, cell* b, int op) {
    if (type_of(b) != type_of(a)) return COMPARE_NOT_COMPARABLE;
    node ca = object_context(a), cb = object_context(b);
    if (ca == cb) return 0;
    // Two contexts are never the same object, so their fields need no look.
    if (op == COMP_SAME) return -1;
    // Reached again inside its own comparison, the left object counts as equal if the right one is
    // being walked too. Two objects that each hold themselves in the same field thus end with 0.
    if (mold::cycle_find(ca)) return mold::cycle_find(cb) ? 0 : -1;

    uint32_t na = memory::buffer(words_node(ca))->length();
    uint32_t nb = memory::buffer(words_node(cb))->length();
    if (na != nb) return na < nb ? -1 : 1;
    if (na == 0) return 0;

    mold::cycle_push(ca);
    mold::cycle_push(cb);
    int r = 0;
    for (uint32_t i = 0; i < na && r == 0; i++) {
        // The order follows the canonical symbol numbers, not the spelling.
        uint32_t sa = symbol::resolve(word_symbol(memory::buffer(words_node(ca))->cells() + i));
        uint32_t sb = symbol::resolve(word_symbol(memory::buffer(words_node(cb))->cells() + i));
        if (sa != sb) {
            r = sa < sb ? -1 : 1;
            break;
        }
        cell va = *value_at(ca, i), vb = *value_at(cb, i);
        uint32_t ta = type_of(&va), tb = type_of(&vb);
        // 1 and 1.0 differ in type but are both numbers, so their values decide. An integer and a
        // block are ordered by type number alone.
        if (ta == tb || (any_word_q(ta) && any_word_q(tb)) || (number_q(ta) && number_q(tb)))
            r = actions::compare_order(&va, &vb, op);
        else
            r = ta < tb ? -1 : 1;
    }
    // Removes both contexts pushed above; a differing word leaves the loop by break so that this
    // still runs.
    mold::cycle_drop(2);
    return r;
}

}  // namespace zef::object
