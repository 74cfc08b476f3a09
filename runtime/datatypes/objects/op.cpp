/*
 * Builds op! values from actions, natives, functions and routines that take two arguments, and
 * writes them back as source text. Making one checks the source's type, then its spec, and pushes
 * a copy of the source cell under a new header that records the source type. Molding reads that
 * type back to choose between the two written forms.
 */
#include "runtime/datatypes/objects/native.h"

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/objects/function.h"

namespace zef::op {

// Counts arguments until a set-word, /local or /extern ends the list; other cells, such as type
// blocks and strings, are passed over. For [a [integer!] b return: [logic!]] it counts a and b,
// stops at return: and accepts.
bool arity_ok_q(node spec) {
    const uint32_t local = symbol::resolve(word_symbol(words::refinements[words::R_LOCAL]));
    const uint32_t extern_ = symbol::resolve(word_symbol(words::refinements[words::R_EXTERN]));
    uint32_t count = 0;
    bool plain_seen = false;
    memory::series_buffer* b = memory::buffer(spec);
    for (uint32_t i = 0; i < b->length(); i++) {
        const cell* c = b->cells() + i;
        switch (type_of(c)) {
            case TYPE_WORD:
                count++;
                plain_seen = true;
                break;
            case TYPE_LIT_WORD: case TYPE_GET_WORD:
                // The first argument must be a plain word: ['a b] fails here, while [a 'b] reaches
                // 2.
                if (!plain_seen) return false;
                count++;
                break;
            case TYPE_REFINEMENT: {
                uint32_t s = symbol::resolve(word_symbol(c));
                if (s == local || s == extern_) return count == 2;
                // Any other refinement rules the source out, even after two arguments.
                return false;
            }
            case TYPE_SET_WORD:
                return count == 2;
            default:
                break;
        }
    }
    return count == 2;
}

namespace {

cell* make(cell*, cell* source, int) {
    uint32_t t = type_of(source);
    if (t != TYPE_ACTION && t != TYPE_NATIVE && t != TYPE_FUNCTION && t != TYPE_ROUTINE) {
        cell type_cell{TYPE_DATATYPE, t, 0, 0};
        fire(err::script_invalid_type, &type_cell);
    }
    if (!arity_ok_q(function_spec(source))) fire(err::script_bad_op_spec);
    cell* c = stack::push(source);
    // Replaces the whole header; the other fields stay as copied, so mold can still reach a
    // function's spec and body through them.
    c->header = TYPE_OP | (t << SOURCE_SHIFT);
    return c;
}

int32_t form(cell*, cell* buffer, cell*, int32_t part) {
    return native::write_text(buffer, "?op?", part);
}

// make op! func [a b][a + b] for an operator made from a function, else
// make op! [spec] around the source's spec.
int32_t mold(cell* value, cell* buffer, bool, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    bool from_function = source_type(value) == TYPE_FUNCTION;
    part = native::write_text(buffer, "make op! ", part);
    part = native::write_text(buffer, from_function ? "func " : "[", part);
    part = native::mold_spec(value, buffer, all, flat, arg, part, indent);
    if (!from_function) return native::write_text(buffer, "]", part);
    cell body = *(memory::buffer(function_more(value))->cells() + function::MORE_BODY);
    // Without a body block, the text ends after the spec.
    if (type_of(&body) != TYPE_BLOCK) return part;
    return actions::dispatch_mold(&body, buffer, false, all, flat, arg, part, indent);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_OP, TYPE_NATIVE, "op!", {
        .make = make,
        .form = form,
        .mold = mold,
        .compare = native::compare_entries,
    });
}

}  // namespace zef::op
