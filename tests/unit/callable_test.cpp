/*
 * Builds callable values of several types and checks which specs they accept, how they print, when
 * they are equal and what reflection gives back. Most are made by looking up the make action of
 * the type and calling it on a block parsed from text, while functions and routines also go
 * straight to their own builders. Operators are made from the other callables, so their tests rest
 * on those working. A refusal arrives as an unwind, and the tests then read its details from
 * last_error.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/actions.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/datatypes/objects/routine.h"
#include "runtime/core/names/context.h"
#include "runtime/base/error_state.h"
#include "runtime/eval/actions.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/base/unwind.h"
#include "tests/unit/block_support.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/value_fixture.h"

using namespace zef;
using test_support::formed;
using test_support::molded;
using test_support::blk;

namespace {

class callable_test : public test_support::value_test {};

// Calls the make action the way the evaluator's dispatch would find it, with a datatype cell as
// the prototype. The result is copied out at once, so it does not depend on the place the returned
// pointer refers to.
cell make(uint32_t type, cell spec) {
    cell proto{TYPE_DATATYPE, type, 0, 0};
    auto fn = datatype::implementation<action_sig::make>(type, ACT_MAKE);
    return *fn(&proto, &spec, int(type));
}

cell native_from(const char* spec_and_number) {
    return make(TYPE_NATIVE, blk(spec_and_number));
}

cell func(const char* spec, const char* body) {
    cell s = blk(spec), b = blk(body);
    function::build(&s, &b, 0, 0, 0, function::validate_spec(&s));
    // build leaves the new function on the value stack, and top points one past the last cell.
    return *(stack::top() - 1);
}

err make_error(uint32_t type, cell spec) {
    try {
        make(type, spec);
    } catch (const unwind&) {
        return last_error.id;
    }
    // Marks that nothing was thrown. No test here expects this id, so an accepted spec fails the
    // comparison.
    return err::throw_break;
}

}  // namespace

TEST_F(callable_test, natives_and_actions_from_their_number) {
    cell n = native_from("[value] 1");
    EXPECT_EQ(type_of(&n), uint32_t(TYPE_NATIVE));
    EXPECT_EQ(native_entry(&n), 1u);
    cell a = make(TYPE_ACTION, blk("[value] 62"));
    EXPECT_EQ(native_entry(&a), 62u);

    // In turn: a number past the end, zero (numbers start at 1), no number, an extra item, a
    // number of the wrong type, and a spec that is not a block.
    const char* refused_native[] = {"[a] 109", "[a] 0", "[a]", "[a] 1 2", "[a] \"x\"", "a 1"};
    for (const char* spec : refused_native)
        EXPECT_EQ(make_error(TYPE_NATIVE, blk(spec)), err::script_bad_make_arg) << spec;
    // 62 is accepted above and 63 refused, so 62 is the last action number.
    EXPECT_EQ(make_error(TYPE_ACTION, blk("[a] 63")), err::script_bad_make_arg);
    cell five{TYPE_INTEGER, 0, 5, 0};
    EXPECT_EQ(make_error(TYPE_NATIVE, five), err::script_bad_make_arg);
    // The error names the type that was to be made, not the type of the bad spec.
    EXPECT_EQ(datatype_id(&last_error.args[0]), uint32_t(TYPE_NATIVE));
}

TEST_F(callable_test, text_forms) {
    EXPECT_EQ(formed(native_from("[value] 3")), "?native?");
    EXPECT_EQ(formed(make(TYPE_ACTION, blk("[value] 3"))), "?action?");
    cell f = func("a b", "a - b");
    EXPECT_EQ(formed(f), "?function?");
    EXPECT_EQ(formed(make(TYPE_OP, f)), "?op?");
}

TEST_F(callable_test, operator_spec_rule) {
    struct row { const char* spec; bool ok; };
    // An operator needs exactly two arguments, and the first must be a plain word, while the
    // second may be a get-word or a lit-word. Type blocks, doc strings, return: and what follows
    // /local or /extern do not count; another refinement such as /part rules the spec out.
    const row rows[] = {
        {"a b", true},        {":a b", false},      {"a :b", true},       {"a 'b", true},
        {"a b /local c", true}, {"a b /extern c", true}, {"a", false},     {"a b c", false},
        {"a [integer!] \"doc\" b [integer!]", true}, {"a b /part n", false},
        {"a b return: [integer!]", true}, {"'a b", false},
    };
    for (const row& r : rows) {
        cell s = blk(r.spec);
        EXPECT_EQ(op::arity_ok_q(series_node(&s)), r.ok) << r.spec;
    }
}

TEST_F(callable_test, operators_are_made_from_two_argument_functions) {
    cell f = func("a b", "a - b");
    cell o = make(TYPE_OP, f);
    EXPECT_EQ(type_of(&o), uint32_t(TYPE_OP));
    EXPECT_EQ(op::source_type(&o), uint32_t(TYPE_FUNCTION));
    // The operator shares the function's context and its further cells instead of copying them.
    EXPECT_EQ(function_context(&o), function_context(&f));
    EXPECT_EQ(function_more(&o), function_more(&f));

    cell n = native_from("[value1 value2] 11");
    cell from_native = make(TYPE_OP, n);
    EXPECT_EQ(op::source_type(&from_native), uint32_t(TYPE_NATIVE));

    EXPECT_EQ(make_error(TYPE_OP, func("a", "a")), err::script_bad_op_spec);
    // Two plain arguments are not enough here, as the spec also has a refinement.
    EXPECT_EQ(make_error(TYPE_OP, native_from("[series value /part length] 2")),
              err::script_bad_op_spec);
    cell one{TYPE_INTEGER, 0, 1, 0};
    EXPECT_EQ(make_error(TYPE_OP, one), err::script_invalid_type);
    // Here the error carries the type of the refused value, unlike the make errors for natives
    // above.
    EXPECT_EQ(datatype_id(&last_error.args[0]), uint32_t(TYPE_INTEGER));
}

TEST_F(callable_test, comparison_by_identity) {
    cell n = native_from("[a] 5");
    cell same = n;
    cell other = native_from("[a] 6");
    // The same number as n but another type, so equality must look at both.
    cell a = make(TYPE_ACTION, blk("[a] 5"));
    EXPECT_TRUE(actions::compare(&n, &same, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&n, &other, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&n, &a, COMP_EQUAL));
    // Callables have no order, so a lesser or greater comparison is an error and not false.
    EXPECT_THROW(actions::compare(&n, &other, COMP_LESSER), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_compare);

    cell f = func("x", "x");
    // Same text as f but a separate build, so it is not equal to f; f2 is a copy of the cell and
    // is.
    cell g = func("x", "x");
    cell f2 = f;
    EXPECT_TRUE(actions::compare(&f, &f2, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&f, &g, COMP_EQUAL));
    EXPECT_THROW(actions::compare(&f, &g, COMP_LESSER), unwind);
}

TEST_F(callable_test, routines) {
    cell spec = blk("a [integer!] b [float!] return: [integer!]");
    // The lambda captures nothing, so it can serve as a plain entry function. It reads only
    // args[0], which is why the call below gets by with a single machine value: 41 in, 42 out.
    uint32_t number = routine::add_entry([](const routine::machine_value* args) {
        routine::machine_value r;
        r.i = args[0].i + 1;
        return r;
    });
    cell r = *routine::make_at(&spec, nullptr, number, routine::RETURNS_INTEGER, false);
    EXPECT_EQ(type_of(&r), uint32_t(TYPE_ROUTINE));
    EXPECT_EQ(routine::arity(&r), 2u);
    EXPECT_EQ(r.header & routine::FLAG_CELL_ARGUMENTS, 0u);
    routine::machine_value arg;
    arg.i = 41;
    EXPECT_EQ(routine::entry(number)(&arg).i, 42);
    // Number 0 has no entry, so it can never stand for a registered routine.
    EXPECT_EQ(routine::entry(0), nullptr);
    EXPECT_EQ(formed(r), "?routine?");

    cell same = r;
    // The same spec and entry number still make a different routine. The last argument is what
    // sets the cell-arguments flag.
    cell other = *routine::make_at(&spec, nullptr, number, routine::RETURNS_NONE, true);
    EXPECT_NE(other.header & routine::FLAG_CELL_ARGUMENTS, 0u);
    EXPECT_TRUE(actions::compare(&r, &same, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&r, &other, COMP_EQUAL));
    EXPECT_THROW(actions::compare(&r, &other, COMP_GREATER), unwind);
    // Routines have no make action; make_at is the way to build them.
    EXPECT_EQ(datatype::implementation<action_sig::make>(TYPE_ROUTINE, ACT_MAKE), nullptr);
}

TEST_F(callable_test, source_forms) {
    EXPECT_EQ(molded(func("x", "x + 1")), "func [x][x + 1]");
    EXPECT_EQ(molded(make(TYPE_OP, func("a b", "a - b"))), "make op! func [a b][a - b]");
    // The entry number is left out of the source form, so this text alone does not make the native
    // again.
    EXPECT_EQ(molded(native_from("[value [any-type!]] 3")), "make native! [[value [any-type!]]]");
    EXPECT_EQ(molded(make(TYPE_ACTION, blk("[value1 value2] 11"))),
              "make action! [[value1 value2]]");
    EXPECT_EQ(molded(make(TYPE_OP, native_from("[value1 value2] 11"))),
              "make op! [[value1 value2]]");

    cell spec = blk("a [integer!]");
    cell body = blk("a + 1");
    EXPECT_EQ(molded(*routine::make_at(&spec, &body, 1, routine::RETURNS_INTEGER, false)),
              "routine [a [integer!]][a + 1]");
    // Without a body cell the source form ends in none.
    EXPECT_EQ(molded(*routine::make_at(&spec, nullptr, 1, routine::RETURNS_INTEGER, false)),
              "routine [a [integer!]] none");
}

TEST_F(callable_test, reflection) {
    auto reflect = [](cell value, uint32_t symbol) {
        auto fn = datatype::implementation<action_sig::reflect>(type_of(&value), ACT_REFLECT);
        return *fn(&value, int(symbol));
    };
    uint32_t spec = symbol::make("spec"), body = symbol::make("body"), words = symbol::make("words");

    cell f = func("a /b c /local d", "a + c");
    cell w = reflect(f, words);
    EXPECT_EQ(molded(w), "[a b c local d]");
    // Refinements and locals take slots in the context like arguments do: a, b, c, local and d
    // have the indexes 0 to 4, and each word is bound to the function's own context.
    for (int32_t i = 0; i < 5; i++) {
        const cell* word = block::zs_head(&w) + i;
        EXPECT_EQ(word_context(word), function_context(&f));
        EXPECT_EQ(word_index(word), i);
    }
    cell s = reflect(f, spec);
    // The spec comes back as the same node, so a change made through the result would reach the
    // function.
    EXPECT_EQ(series_node(&s), function_spec(&f));
    EXPECT_EQ(molded(reflect(f, body)), "[a + c]");
    cell bogus{TYPE_WORD, 0, symbol::make("class"), 0xFFFFFFFFu};
    EXPECT_THROW(reflect(f, word_symbol(&bogus)), unwind);
    EXPECT_EQ(last_error.id, err::internal_not_done);

    cell n = native_from("[value] 1");
    // A native has no block for a body, so its entry number is given. The assignment to s only
    // provides a cell whose address can be taken.
    EXPECT_EQ(cell_ops::get_int(&(s = reflect(n, body))), 1);
    EXPECT_EQ(molded(reflect(n, spec)), "[value]");
    cell add = make(TYPE_ACTION, blk("[value1 value2] 11"));
    // An operator answers for its source: the number 11 for an action, the body block for a
    // function.
    EXPECT_EQ(cell_ops::get_int(&(s = reflect(make(TYPE_OP, add), body))), 11);
    EXPECT_EQ(molded(reflect(make(TYPE_OP, func("a b", "a - b")), body)), "[a - b]");
    EXPECT_THROW(reflect(n, words), unwind);
}

TEST_F(callable_test, make_function) {
    // The spec must hold two blocks, spec and body; a missing or a non-block item is refused, and
    // so is a get-word after /local.
    EXPECT_EQ(make_error(TYPE_FUNCTION, blk("[x]")), err::script_bad_func_def);
    EXPECT_EQ(make_error(TYPE_FUNCTION, blk("x [x]")), err::script_bad_func_def);
    EXPECT_EQ(make_error(TYPE_FUNCTION, blk("[x] x")), err::script_bad_func_def);
    EXPECT_EQ(make_error(TYPE_FUNCTION, blk("[x /local :y] [x]")), err::script_bad_func_def);
    cell f = make(TYPE_FUNCTION, blk("[x] [x * 2]"));
    EXPECT_EQ(type_of(&f), uint32_t(TYPE_FUNCTION));
    EXPECT_EQ(molded(f), "func [x][x * 2]");
    // A block at the head of the spec holds attributes, and trace sets its flag in the function's
    // header.
    cell t = make(TYPE_FUNCTION, blk("[[trace] x] [x]"));
    EXPECT_EQ(t.header & function::FLAG_TRACE, function::FLAG_TRACE);
}

TEST_F(callable_test, built_functions_copy_their_body_and_bind_it) {
    cell spec = blk("x");
    cell body = blk("x + y");
    node ctx = function::build(&spec, &body, 0, 0, 0, 0);
    cell f = *(stack::top() - 1);
    EXPECT_EQ(function_context(&f), ctx);
    EXPECT_EQ(function_spec(&f), series_node(&spec));  // a spec at its head is shared
    cell copy = *function::more_cell(&f, function::MORE_BODY);
    // The body must be a copy: binding rewrites the words in place, and the caller's block would
    // otherwise change with it.
    EXPECT_NE(series_node(&copy), series_node(&body));
    const cell* x = block::zs_head(&copy);
    // The body is x + y, so y is two cells after x.
    const cell* y = x + 2;
    EXPECT_EQ(word_context(x), ctx);
    EXPECT_EQ(word_index(x), 0);
    EXPECT_NE(word_context(y), ctx);  // not in the spec: keeps its binding
    EXPECT_EQ(type_of(function::more_cell(&f, function::MORE_CODE)), uint32_t(TYPE_UNSET));
    EXPECT_EQ(type_of(function::more_cell(&f, function::MORE_OWNER)), uint32_t(TYPE_UNSET));
    // The context leads back to its function through the owner cell.
    EXPECT_EQ(function_more(_context::owner_cell(ctx)), function_more(&f));

    cell later = blk("a b");
    // From position 1 the spec is just b. The node itself still starts at a, so it cannot be
    // shared and a copy from the position is taken.
    set_series_head(&later, 1);
    function::build(&later, nullptr, 0, 0, 0, 0);
    cell g = *(stack::top() - 1);
    EXPECT_NE(function_spec(&g), series_node(&later));  // copied from its head
    EXPECT_EQ(molded(g), "func [b] none");
}
