// The spec grammar of func and the local-word collection of `function`.
// Both run before a function is built, so a refused spec leaves nothing
// half-made behind; collect-locals changes only the spec copy that
// `function` made for it.
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"

namespace zef::function {

namespace {

// Ids in canonical form, so that a name test is one integer comparison whatever spelling the word
// was written with.
struct spec_words {
    uint32_t local, extern_, return_, trace, no_trace, foreach, remove_each, repeat;
};

// Canonical ids of the names the spec code tests for.
spec_words names() {
    using words::refinements;
    // The initialisers are positional and the fields share one type: a new name must go at the
    // same place in both lists, since a swapped pair would still compile.
    return {
        symbol::resolve(word_symbol(refinements[words::R_LOCAL])),
        symbol::resolve(word_symbol(refinements[words::R_EXTERN])),
        symbol::resolve(words::symbol(words::SYM_RETURN)),
        symbol::resolve(words::symbol(words::SYM_TRACE)),
        symbol::resolve(words::symbol(words::SYM_NO_TRACE)),
        symbol::resolve(words::symbol(words::SYM_FOREACH)),
        symbol::resolve(words::symbol(words::SYM_REMOVE_EACH)),
        symbol::resolve(words::symbol(words::SYM_REPEAT)),
    };
}

inline uint32_t canonical(const cell* word) { return symbol::resolve(word_symbol(word)); }

// The word kinds that can name an argument. Set-words and refinements are left out because the
// grammar treats them as markers.
inline bool argument_word_q(uint32_t t) {
    return t == TYPE_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD;
}
inline bool spec_word_q(uint32_t t) { return argument_word_q(t) || t == TYPE_REFINEMENT; }
// A range test, so it holds only while the word types have consecutive ids from TYPE_WORD to
// TYPE_REFINEMENT.
inline bool any_word_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_REFINEMENT; }

// Cell i of a block counted from its buffer's first cell; fetched afresh on
// every use because the callers push and allocate between reads.
inline cell* at(node n, uint32_t i) { return memory::buffer(n)->cells() + i; }
inline uint32_t length(node n) { return memory::buffer(n)->length(); }

// The value of a word in a type block; an unset one raises script/no-value.
const cell* word_value(const cell* word) {
    // A word with no context counts as unset instead of being looked up, so it ends in the same
    // error as a bound word without a value.
    cell w = *word;
    const cell* v = word_context(&w) ? _context::get_value(&w, word_context(&w)) : unset_value;
    if (type_of(v) == TYPE_UNSET) fire(err::script_no_value, &w);
    return v;
}

// The error carries the whole spec, not the item that broke the grammar. Control does not come
// back, so callers need no return after it.
[[noreturn]] void bad_def(const cell* spec) {
    cell whole = *spec;
    fire(err::script_bad_func_def, &whole);
}

// Position of the first cell from `from` equal to the word under find's
// default equality (canonical symbol, any word type but issue!); -1 when
// there is none.
int32_t find_word(node n, uint32_t from, uint32_t symbol) {
    for (uint32_t i = from; i < length(n); i++) {
        const cell* c = at(n, i);
        if (any_word_q(type_of(c)) && canonical(c) == symbol) return int32_t(i);
    }
    return -1;
}

// A name is collected once, in the order first met, and never when the
// ignore list holds it already (the spec's own names and earlier locals).
void add_local(const cell* word, cell* locals, cell* ignore) {
    cell w = *word;
    // Overwriting the whole header turns x: or :x into the plain word x and drops any flag bits,
    // while the symbol and binding words of the cell stay as they were.
    w.header = TYPE_WORD;
    if (find_word(series_node(ignore), uint32_t(series_head(ignore)), canonical(&w)) >= 0) return;
    block::append_copy(locals, &w);
    block::append_copy(ignore, &w);
}

// The words of a loop's word block (foreach, remove-each), not nested.
void collect_loop_words(const cell* words, cell* locals, cell* ignore) {
    node n = series_node(words);
    for (uint32_t i = uint32_t(series_head(words)); i < length(n); i++) {
        if (argument_word_q(type_of(at(n, i)))) add_local(at(n, i), locals, ignore);
    }
}

// Walks the body as data, without evaluating it, so set-words in nested blocks and parens count
// wherever they stand. For foreach [a b] data [c: a] the word block gives a and b, and the later
// recursion into the last block gives c.
void collect_body_words(const cell* body, cell* locals, cell* ignore) {
    const spec_words w = names();
    node n = series_node(body);
    for (uint32_t i = uint32_t(series_head(body)); i < length(n); i++) {
        // A copy, because add_local appends to other blocks and the allocation could make a
        // pointer into this buffer stale.
        cell c = *at(n, i);
        switch (type_of(&c)) {
            case TYPE_SET_WORD:
                add_local(&c, locals, ignore);
                break;
            case TYPE_BLOCK: case TYPE_PAREN:
                collect_body_words(&c, locals, ignore);
                break;
            case TYPE_WORD: {
                // A loop word in last place has no follower to inspect.
                if (i + 1 >= length(n)) break;
                uint32_t s = canonical(&c);
                cell next = *at(n, i + 1);
                uint32_t nt = type_of(&next);
                if ((s == w.foreach || s == w.remove_each) && nt == TYPE_BLOCK)
                    collect_loop_words(&next, locals, ignore);
                // Covers the single-word form, as in repeat i 10. The follower is not skipped: a
                // set-word there is met again on the next turn, where add_local finds it in the
                // ignore list.
                if ((s == w.foreach || s == w.remove_each || s == w.repeat) &&
                    (nt == TYPE_WORD || nt == TYPE_SET_WORD))
                    add_local(&next, locals, ignore);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

// Returns the flag bits, 0 for an empty block, or -1 as soon as an item is not a word. Words other
// than the two trace names are accepted and add no flag.
int32_t parse_attributes(cell* attributes) {
    const spec_words w = names();
    node n = series_node(attributes);
    int32_t flags = 0;
    for (uint32_t i = uint32_t(series_head(attributes)); i < length(n); i++) {
        const cell* c = at(n, i);
        if (type_of(c) != TYPE_WORD) return -1;
        uint32_t s = canonical(c);
        if (s == w.trace) flags |= int32_t(FLAG_TRACE);
        else if (s == w.no_trace) flags |= int32_t(FLAG_NO_TRACE);
    }
    return flags;
}

void check_type_spec(cell* types) {
    node n = series_node(types);
    for (uint32_t i = uint32_t(series_head(types)); i < length(n); i++) {
        cell value = *at(n, i);
        uint32_t t = type_of(&value);
        // A word is looked up one level only. If its value is again a word, that is accepted
        // without following it further, while a word holding, say, an integer is refused.
        if (t == TYPE_WORD) t = type_of(word_value(&value));
        if (t != TYPE_DATATYPE && t != TYPE_TYPESET && t != TYPE_WORD) {
            cell as_written = *at(n, i);
            fire(err::script_invalid_type_spec, &as_written);
        }
    }
}

// Compares each name with all later ones and reports the later of a pair. An argument a and a
// refinement /a clash, because only the canonical symbol counts. Set-words are skipped, so return:
// does not clash with an argument named return.
void check_duplicates(cell* spec) {
    node n = series_node(spec);
    uint32_t end = length(n);
    for (uint32_t i = uint32_t(series_head(spec)); i < end; i++) {
        if (!spec_word_q(type_of(at(n, i)))) continue;
        uint32_t s = canonical(at(n, i));
        for (uint32_t j = i + 1; j < end; j++) {
            if (spec_word_q(type_of(at(n, j))) && canonical(at(n, j)) == s) {
                cell later = *at(n, j);
                fire(err::script_dup_vars, &later);
            }
        }
    }
}

// One pass over the spec from its head; see the grammar in function.h.
uint32_t validate_spec(cell* spec) {
    const spec_words w = names();
    node n = series_node(spec);
    uint32_t end = length(n);
    uint32_t i = uint32_t(series_head(spec));
    uint32_t flags = 0;
    // Gives 0 past the end, so looking ahead by one or two items needs no bounds test. Where the
    // end of the spec is itself allowed, the code below tests the position as well, since 0 would
    // match none of the permitted types.
    auto type_at = [&](uint32_t k) { return k < end ? type_of(at(n, k)) : 0u; };

    // Attributes are accepted only as the first item. A block met at the top of the loop belongs
    // to no word and falls into the default case, which refuses it.
    if (i < end && type_at(i) == TYPE_BLOCK) {
        cell attributes = *at(n, i);
        int32_t f = parse_attributes(&attributes);
        if (f < 0) bad_def(spec);
        flags = uint32_t(f);
        i++;
    }
    bool return_seen = false, local_seen = false;
    while (i < end) {
        uint32_t t = type_at(i);
        switch (t) {
            case TYPE_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
                // After /local only plain words may stand; 'x and :x are refused there.
                if (local_seen && t != TYPE_WORD) bad_def(spec);
                // The type block must come before the doc string: a [integer!] "text" passes, a
                // "text" [integer!] does not.
                if (type_at(i + 1) == TYPE_STRING && type_at(i + 2) == TYPE_BLOCK) bad_def(spec);
                // Once return: has been read, a word is legal only as a local. This catches
                // return: [integer!] "text" a, where the string hides the word from the look-ahead
                // at return: itself.
                if (return_seen && !local_seen) bad_def(spec);
                i++;
                if (type_at(i) == TYPE_BLOCK) {
                    cell types = *at(n, i);
                    check_type_spec(&types);
                    i++;
                }
                break;
            case TYPE_SET_WORD:
                // The one set-word the grammar knows is return:, at most once and before /local.
                if (canonical(at(n, i)) != w.return_ || return_seen || local_seen) bad_def(spec);
                if (type_at(i + 1) != TYPE_BLOCK) bad_def(spec);
                if (i + 2 < end && type_at(i + 2) != TYPE_REFINEMENT &&
                    type_at(i + 2) != TYPE_STRING)
                    bad_def(spec);
                return_seen = true;
                i += 2;
                break;
            case TYPE_REFINEMENT: {
                // After return: or /local no other refinement may open. A second /local gets
                // through here and is refused by check_duplicates at the end.
                if (canonical(at(n, i)) == w.local) local_seen = true;
                else if (local_seen || return_seen) bad_def(spec);
                uint32_t next = type_at(i + 1);
                if (i + 1 < end && !argument_word_q(next) && next != TYPE_REFINEMENT &&
                    next != TYPE_SET_WORD && next != TYPE_STRING)
                    bad_def(spec);
                i++;
                break;
            }
            case TYPE_STRING:
                i++;
                break;
            default:
                bad_def(spec);
        }
    }
    // Runs after the grammar pass, so a malformed spec is reported as such before any repeated
    // name.
    check_duplicates(spec);
    return flags;
}

// Extends spec in place with a /local part and leaves the list of locals on the stack as the
// result. With spec [a /extern b /local c] and body [d: 1 b: 2 c: 3], c is saved, the spec is cut
// to [a], d is collected, and the spec ends as [a /local c d].
cell* collect_locals(cell* spec, cell* body) {
    const spec_words w = names();
    cell* locals = block::push_only_star(8);
    // Cloned before the spec is cut, so the names after /extern still count as known and are not
    // made local. It is pushed after locals, which lets the final pop remove it alone.
    cell* ignore = block::clone(spec, false, false);
    node n = series_node(spec);

    int32_t found = find_word(n, uint32_t(series_head(spec)), w.extern_);
    // find_word matches several word kinds, so the type test keeps an argument named extern from
    // being taken for the marker.
    bool has_extern = found >= 0 && type_of(at(n, uint32_t(found))) == TYPE_REFINEMENT;
    if (has_extern) {
        uint32_t i = uint32_t(found) + 1;
        while (i < length(n) && type_of(at(n, i)) == TYPE_WORD) i++;
        if (i < length(n) && type_of(at(n, i)) == TYPE_REFINEMENT &&
            canonical(at(n, i)) == w.local) {
            // The cut below removes this /local part too, so its words are saved first; they are
            // re-appended with the collected ones.
            for (; i < length(n); i++)
                if (type_of(at(n, i)) == TYPE_WORD) block::append_copy(locals, at(n, i));
        }
        block::cut_at(spec, uint32_t(found));
    }

    node ig = series_node(ignore);
    for (uint32_t i = uint32_t(series_head(ignore)); i < length(ig); i++) {
        cell* c = at(ig, i);
        switch (type_of(c)) {
            case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD: case TYPE_REFINEMENT:
                c->header = TYPE_WORD;
                break;
            case TYPE_WORD: case TYPE_BLOCK: case TYPE_STRING:
                break;
            default:
                if (has_extern) {
                    cell value = *c;
                    fire(err::script_bad_func_extern, &value);
                }
                break;
        }
    }

    collect_body_words(body, locals, ignore);

    if (block::zs_length(locals) > 0) {
        // -1 means the spec has no /local yet. When it has one, the new words simply join those
        // already at its end.
        if (count_locals(n, uint32_t(series_head(spec)), true) < 0) {
            block::append_copy(spec, words::refinements[words::R_LOCAL]);
        }
        node ln = series_node(locals);
        for (uint32_t i = 0; i < length(ln); i++) {
            // A body that sets local: would put the word local beside the refinement /local, which
            // check_duplicates treats as the same name, so it is taken out before the append.
            if (canonical(at(ln, i)) == w.local) {
                cell key = *at(ln, i);
                block::remove_value(locals, &key, true);
                break;
            }
        }
        block::append_all(spec, locals);
    }
    stack::pop(1);  // the ignore list
    return locals;
}

// The result includes /local itself: [a /local b c] gives 3. Without /local it is 0, or -1 when
// required. Strings and type blocks after /local are not counted.
int32_t count_locals(node spec, uint32_t head, bool required) {
    uint32_t local = names().local;
    bool found = false;
    int32_t count = 0;
    for (uint32_t i = head; i < length(spec); i++) {
        const cell* c = at(spec, i);
        uint32_t t = type_of(c);
        if (!found) {
            if (t == TYPE_REFINEMENT && canonical(c) == local) {
                found = true;
                count = 1;
            }
        } else if (t == TYPE_WORD) {
            count++;
        }
    }
    if (required && !found) return -1;
    return count;
}

// Pushes the frame cells that count_locals counted: false for /local, then none for each word, so
// 3 gives false, none, none. n must be at least 1, as the first push is unconditional.
void init_locals(int32_t n) {
    stack::push(false_value);
    for (int32_t i = 1; i < n; i++) stack::push(none_value);
}

}  // namespace zef::function
