// The function makers func, function, does and has, which prepare a spec
// and hand over to the function datatype's builder, and apply, which calls
// a function value with its arguments read from a block in the
// interpreter's apply mode.
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"

namespace zef::natives {

namespace {

constexpr uint64_t APPLY_TYPES = types_of({TYPE_WORD, TYPE_PATH, TYPE_NATIVE, TYPE_ACTION,
                                           TYPE_OP, TYPE_FUNCTION, TYPE_ROUTINE});
constexpr uint64_t CALLABLE = types_of({TYPE_NATIVE, TYPE_ACTION, TYPE_OP, TYPE_FUNCTION,
                                        TYPE_ROUTINE});

// Builds the function from a spec and a body (both frame or scratch
// cells) and makes it the native's result.
uint32_t make_function(cell* spec, cell* body) {
    block::zs_head(spec);
    block::zs_head(body);
    uint32_t flags = function::validate_spec(spec);
    function::build(spec, body, 0, 0, 0, flags);
    stack::set_last(stack::last_pushed());
    return 0;
}

// A shallow copy of the spec from its (clamped) head, pushed.
cell* spec_copy(cell* spec) {
    block::zs_head(spec);
    return block::clone(spec, false, false);
}

}  // namespace

uint32_t func_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY, BLOCK_ONLY});
    return make_function(stack::arg(0), stack::arg(1));
}

// Locals come from the body's set-words and loop words, except the names
// after /extern in the spec; the caller's spec block is not changed.
uint32_t function_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY, BLOCK_ONLY});
    cell* spec = spec_copy(stack::arg(0));
    function::collect_locals(spec, stack::arg(1));
    return make_function(spec, stack::arg(1));
}

uint32_t does_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY});
    cell* spec = block::push_only_star(1);
    return make_function(spec, stack::arg(0));
}

uint32_t has_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY, BLOCK_ONLY});
    cell* spec = spec_copy(stack::arg(0));
    block::insert_cell(spec, words::refinements[words::R_LOCAL], false, false);
    return make_function(spec, stack::arg(1));
}

// The arguments are the block's expressions in the interpreter's apply
// mode: 2 reads refinements as refinement! values followed by their truth,
// 1 (/all) takes every argument and refinement in spec order, 4 (/safer)
// makes each argument exactly one value.
uint32_t apply_star(bool check, const int32_t* refs) {
    check_args(check, {APPLY_TYPES, BLOCK_ONLY});
    uint32_t mode = (refs[0] >= 0 ? 1u : 2u) | (refs[1] >= 0 ? 4u : 0u);
    cell* target = stack::arg(0);
    cell* args = stack::arg(1);
    cell fn;
    cell name = *words::global(words::W_APPLIED);
    const cell* path = nullptr;
    uint32_t t = type_of(target);
    if (t == TYPE_PATH || (t >= TYPE_WORD && t <= TYPE_GET_WORD)) {
        if (t == TYPE_PATH && block::zs_length(target) < 1) fire(err::script_invalid_arg, target);
        cell word = t == TYPE_PATH ? *block::zs_head(target) : *target;
        if (type_of(&word) < TYPE_WORD || type_of(&word) > TYPE_GET_WORD)
            fire(err::script_invalid_arg, target);
        word.header = TYPE_WORD;
        const cell* v = binding::operator_value(&word);
        if (!v && word_context(&word)) v = _context::word_value_cell(word_context(&word), word_symbol(&word));
        if (!v || !type_in(v, CALLABLE)) fire(err::script_invalid_arg, target);
        fn = *v;
        name = word;
        if (t == TYPE_PATH) path = target;
    } else {
        fn = *target;
    }
    if (type_of(&fn) == TYPE_OP) cell_ops::set_type(&fn, op::source_type(&fn));
    stack::set_interp_flag();
    int32_t pc = interpreter::eval_code(&fn, series_head(args), interpreter::code_length(args), args,
                                        {.path = path, .name = &name, .mode = mode});
    return pc < 0 ? exits::ex.thrown : 0;
}

}  // namespace zef::natives
