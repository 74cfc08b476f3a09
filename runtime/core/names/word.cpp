/*
 * Makes word cells, reads and writes the values they are bound to, and supplies the handlers
 * registered for word!. Text becomes a symbol id first, and make_global then gives that symbol a
 * slot in the global context and writes the slot's index into the cell. The make handler turns
 * other values into words, scanning strings and chars through text_scan; scan_stand_in has the
 * signature of such a scanner. The symbol table and the global context must exist before a word is
 * made here.
 */
#include "runtime/core/names/word.h"

#include "runtime/base/fire.h"
#include "runtime/base/init.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text.h"
#include "runtime/core/text_codecs.h"
#include "runtime/core/text_scan.h"

namespace zef::word {

namespace {

// What the stand-in scanner takes for a word: no delimiter, no white
// space, not a number's start. Other texts are refused, as the lexer
// would make something other than a word of them.
bool word_char_q(uint8_t c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '\r': case '[': case ']': case '(': case ')':
        case '{': case '}': case '"': case ';': case '/': case '@': case '%': case ':': case '\'':
        case '#': case '$': case '<': case ',':
            return false;
        default:
            // Control characters are refused, while bytes from 0x80 up pass, so a UTF-8 name with
            // multi-byte characters is accepted byte by byte.
            return c > ' ';
    }
}

}  // namespace

// Takes the kind of word from a leading or trailing mark, checks the rest byte by byte, and makes
// a global word of it before putting the real type on. On false, out has not been written. An
// accepted text leaves its name in the symbol table and the global context.
bool scan_stand_in(const uint8_t* text, uint32_t length, cell* out) {
    const uint8_t* p = text;
    const uint8_t* end = text + length;
    uint32_t type = TYPE_WORD;
    if (p < end && (*p == '\'' || *p == ':' || *p == '/' || *p == '#')) {
        type = *p == '\'' ? TYPE_LIT_WORD : *p == ':' ? TYPE_GET_WORD : *p == '/' ? TYPE_REFINEMENT
                                                                       : TYPE_ISSUE;
        p++;
    }
    // Only a text with no leading mark can become a set-word: "a:" gives set-word! with the name
    // a, while "'a:" keeps its colon and is refused by the loop below.
    if (type == TYPE_WORD && end - p > 1 && end[-1] == ':') {
        type = TYPE_SET_WORD;
        end--;
    }
    // A lone mark such as ":" or "#" leaves no name.
    if (p == end) return false;
    // "1a" is refused but "#1a" passes, as an issue may begin with a digit.
    if (type != TYPE_ISSUE && (*p >= '0' && *p <= '9')) return false;
    // "-1" and ".5" would be numbers, while "-" and "-a" stay words. The test has no exception for
    // issues, so "#-1" is refused too.
    if ((*p == '+' || *p == '-' || *p == '.') && end - p > 1 && p[1] >= '0' && p[1] <= '9') return false;
    for (const uint8_t* q = p; q < end; q++)
        if (!word_char_q(*q)) return false;
    make_global(symbol::make_from_utf8(p, uint32_t(end - p)), out);
    // make_global always writes TYPE_WORD, so the type found above has to be set after it.
    cell_ops::set_type(out, type);
    return true;
}

namespace {

// Leaves out refinement! and issue!, so make refuses a string that scans as either.
bool word_token_q(uint32_t t) {
    return t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD;
}

// The target may be given as a datatype or by an example value, whose own type then counts.
uint32_t target_type(const cell* proto) {
    return type_of(proto) == TYPE_DATATYPE ? datatype_id(proto) : type_of(proto);
}

[[noreturn]] void bad_to(uint32_t target, const cell* spec) {
    cell t;
    datatype::make_at(&t, target);
    fire(err::script_bad_to_arg, &t, spec);
}

// Scans the UTF-8 text as one value; only a word-shaped token is kept.
bool scan_word(const uint8_t* text, uint32_t length, cell* out) {
    return text_scan::scan_one(text, length, out) && word_token_q(type_of(out));
}

// Works on a copy of the cell, so the caller's string cell stays as it was; count comes back as
// the byte length of the text.
bool scan_string(cell* s, cell* out) {
    cell text = *s;
    int32_t count = -1;
    const char* utf8 = unicode::to_utf8(&text, count);
    return scan_word(reinterpret_cast<const uint8_t*>(utf8), uint32_t(count), out);
}

}  // namespace

// Finds the symbol in the global context, or adds it there, and binds the destination to that
// slot. Only the type bits of the header are replaced, so its other flags survive; the
// destination's header must therefore hold something meaningful beforehand.
cell* make_global(uint32_t symbol, cell* destination) {
    cell w{TYPE_WORD, _context::ctx.global, symbol, uint32_t(-1)};
    int32_t i = _context::find_or_add(_context::ctx.global, &w);
    destination->header = (destination->header & ~TYPE_MASK) | TYPE_WORD;
    set_word_symbol(destination, symbol);
    set_word_binding(destination, _context::ctx.global, i);
    return destination;
}

// The word is built in a local cell with no header flags and then copied in; the result points at
// the copy in the block.
cell* make_in(uint32_t symbol, cell* block) {
    cell w{TYPE_UNSET, 0, 0, 0};
    make_global(symbol, &w);
    return block::append_copy(block, &w);
}

// Unlike make_in, this adds nothing to the context: the index -1 leaves the lookup for later.
cell* append_typed(cell* block, uint32_t type, node context, uint32_t symbol) {
    cell w{type, context, symbol, uint32_t(-1)};
    return block::append_copy(block, &w);
}

cell* load_in(const char* name, cell* block) { return make_in(symbol::make(name), block); }

cell* load(const char* name) {
    cell* w = _context::global_word(symbol::make(name), true, true);
    return runtime::rt.start_up ? keep(w) : w;
}

// The cell is read before append_slot runs, so the copy is right even if adding a slot disturbs
// the memory c points into.
cell* keep(const cell* c) {
    cell copy = *c;
    cell* kept = cell_ops::append_slot(&root_cell);
    *kept = copy;
    return kept;
}

cell* get(const cell* w) {
    cell* v = value_cell(w);
    if (type_of(v) == TYPE_UNSET) fire(err::script_no_value, w);
    return stack::push(v);
}

void set(cell* w, const cell* value) { _context::set_in(w, value, word_context(w), true); }

// Expects the word in argument 0 and the value in argument 1. The value is copied out first, and
// becomes the result in place of the arguments. An unset value raises script/need-value before
// anything is written.
cell* set_from_stack() {
    cell* w = stack::arg(0);
    cell value = *stack::arg(1);
    if (type_of(&value) == TYPE_UNSET) fire(err::script_need_value, w);
    set(w, &value);
    return stack::set_last(&value);
}

cell* to_string(const cell* w) {
    cell s{TYPE_STRING, 0, symbol::string_cache(symbol::at(word_symbol(w))), 0};
    return stack::push(&s);
}

bool any_type_q(const cell* w) {
    return symbol::resolve(word_symbol(w)) == symbol::resolve(words::symbol(words::SYM_ANY_TYPE_T));
}

// make and to: the target type from the first argument, the source second;
// the result keeps the source's cell and takes the target's header.
cell* make(cell* proto, cell* spec, int) {
    // The result starts as a copy of the source, so a case that only changes the type, such as
    // word! to set-word!, keeps symbol and binding without further work.
    uint32_t target = target_type(proto);
    cell result = *spec;
    switch (type_of(spec)) {
        case TYPE_DATATYPE:
            make_global(datatype::registry[datatype_id(spec)].symbol, &result);
            break;
        case TYPE_LOGIC:
            make_global(symbol::make(logic_value(spec) == 1 ? "true" : "false"), &result);
            break;
        case TYPE_STRING: case TYPE_CHAR: {
            // A char is first made into a one-character string so that both sources go through the
            // same scan; an error still reports the original value.
            cell text = *spec;
            if (type_of(spec) == TYPE_CHAR) {
                string::make_at(&text, 1);
                string::append_char(&text, char_value(spec));
            }
            if (!scan_string(&text, &result)) fire(err::script_invalid_chars, spec);
            break;
        }
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
            break;
        // The name is scanned again because these types allow names that a word can't have: the
        // issue #123 has the name 123, which is no word. The scanned cell is only a test; the
        // result keeps the source's symbol and is bound anew to the global context.
        case TYPE_REFINEMENT: case TYPE_ISSUE: {
            cell* s = symbol::at(word_symbol(spec));
            cell scanned;
            if (!scan_word(symbol::name_bytes(s), symbol::name_length(s), &scanned)) bad_to(target, spec);
            _context::bind_word(_context::ctx.global, &result);
            break;
        }
        default:
            bad_to(target, spec);
    }
    result.header = target;
    return stack::set_last(&result);
}

// The name goes in through the symbol's cached text, made on first use.
int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    node cache = symbol::string_cache(symbol::at(word_symbol(value)));
    cell text{TYPE_STRING, 0, cache, 0};
    string::concatenate(buffer, &text, -1, 0, true, string::CONCAT_APPEND);
    // What remains of the caller's part after this text: 10 with a name of 3 characters gives 7.
    // It may go below zero.
    return part - string::zs_length(&text);
}

// Adds no marks and ignores the mold options, so the result is the bare name, as in form.
int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

// Equality cases answer 0 for a match and 1 otherwise, COMP_NOT_EQUAL included, so its caller has
// to turn the answer round. For the words Foo and foo, COMP_EQUAL gives 0 because the canonical
// ids agree, and COMP_STRICT_EQUAL gives 1 because the symbol ids differ.
int compare(cell* value1, cell* value2, int op) {
    uint32_t t1 = type_of(value1), t2 = type_of(value2);
    // Not symmetric: an issue on the left may be compared with another kind of word, but an issue
    // on the right only with an issue.
    if (!any_word_type_q(t2) || (t2 == TYPE_ISSUE && t1 != TYPE_ISSUE)) return COMPARE_NOT_COMPARABLE;
    uint32_t s1 = word_symbol(value1), s2 = word_symbol(value2);
    bool same_canonical = symbol::resolve(s1) == symbol::resolve(s2);
    bool word_and_lit = (t1 == TYPE_WORD && t2 == TYPE_LIT_WORD) || (t1 == TYPE_LIT_WORD && t2 == TYPE_WORD);
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_FIND_KEY:
            return same_canonical ? 0 : 1;
        case COMP_STRICT_EQUAL:
            return t1 == t2 && s1 == s2 ? 0 : 1;
        case COMP_SAME:
            return s1 == s2 && word_context(value1) == word_context(value2) && t1 == t2 ? 0 : 1;
        // word! and lit-word! match each other here, but the spelling must be the same;
        // COMP_STRICT_EQUAL_WORD allows the same pair and ignores letter case.
        case COMP_FIND:
            if (word_and_lit) return s1 == s2 ? 0 : 1;
            return t1 == t2 && s1 == s2 ? 0 : 1;
        case COMP_STRICT_EQUAL_WORD:
            if (word_and_lit) return same_canonical ? 0 : 1;
            return t1 == t2 && same_canonical ? 0 : 1;
        default:
            return symbol::compare_names(s1, s2, op);
    }
}

// Turns the 0-based index into a 1-based position, so the first slot gives 1; an index of -1 gives
// none.
cell* index_q() {
    cell* w = stack::arguments();
    if (word_index(w) == -1) return stack::set_last(none_value);
    cell n{TYPE_INTEGER, 0, uint32_t(word_index(w) + 1), 0};
    return stack::set_last(&n);
}

void register_type() {
    // make and to share one handler, so they accept the same sources and raise the same errors.
    datatype::register_type(TYPE_WORD, TYPE_SYMBOL, "word!", {
        .make = make,
        .to = make,
        .form = form,
        .mold = mold,
        .compare = compare,
        .index_q = index_q,
    });
}

}  // namespace zef::word
