// The interpreter driven with code blocks built by hand: expressions and
// operator precedence, set-words, literal and get arguments, paths,
// refinements, the errors it raises, non-local exits and deep recursion.
// The natives it needs (loop, catch, throw, try, do, return, either) are
// small stand-ins here, in table slots no real native uses.
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/routine.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/trace.h"
#include "runtime/os/process.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/stand_in_natives.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class interpreter_test : public eval_test {
protected:
    void SetUp() override {
        eval_test::SetUp();
        define_stand_ins();
    }
    void TearDown() override {
        remove_stand_ins();
        eval_test::TearDown();
    }
};

// Runs code expected to raise; answers the error's catalog id.
err error_of(const cell& code) {
    // The raise leaves eval_molded halfway, so reset_stacks has to drop what the abandoned
    // evaluation left before the next one runs. last_error is a global that outlives this, which
    // lets a test look at its args after the call.
    try {
        eval_molded(code);
    } catch (const unwind& u) {
        EXPECT_EQ(u.code, THROW_ERROR);
        reset_stacks();
        return last_error.id;
    }
    // With no unwind the failure is recorded here, and the id returned is one that no test in
    // these tables expects, so the caller's comparison fails as well.
    ADD_FAILURE() << "no error";
    return err::user_message;
}

// The report of the error the code raises, as `try` returns it.
std::string report_of(const cell& code) {
    cell wrapped = block_of({word_of("try"), code});
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    interpreter::eval_block(&wrapped, true);
    std::string text = formed(*stack::arguments());
    reset_stacks();
    return text;
}

TEST_F(interpreter_test, error_reports_of_the_interpreter) {
    // The only parameter of f accepts integer! alone, so passing it the string s in the last row
    // is refused.
    cell f_spec = block_of({word_of("a"), block_of({word_of("integer!")})});
    set_global("f", function_of(f_spec, block_of({word_of("a")})));
    cell s{TYPE_UNSET, 0, 0, 0};
    string::make_at(&s, 4);
    string::append_text(&s, "x");
    struct row { cell code; const char* report; };
    const row rows[] = {
        {block_of({word_of("+"), int_of(1), int_of(2)}), "*** Script Error: + operator is missing an argument"},
        {block_of({set_word_of("a")}), "*** Script Error: a: needs a value"},
        {block_of({word_of("f"), s}), "*** Script Error: f does not allow string! for its a argument"},
    };
    for (const row& r : rows) {
        // A report may run over several lines and only the first is compared. If there is no
        // newline, find gives npos and substr keeps the whole text. The full report is printed
        // when the check fails.
        std::string text = report_of(r.code);
        EXPECT_EQ(text.substr(0, text.find('\n')), r.report) << text;
    }
}

// do/next evaluates one expression at a time; an error in it is near it.
TEST_F(interpreter_test, eval_next_steps_through_a_block) {
    // The first expression takes the cells at index 0 to 2. The word without a value stands at
    // index 3, where the second step has to begin.
    cell code = block_of({int_of(1), word_of("+"), int_of(2), word_of("no-such-value"), int_of(4)});
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    // The position lives in the pushed cell: eval_next evaluates from its head and answers the
    // index after the expression. Storing that index back as the head is what moves the walk on.
    // Here 1 + 2 covers three cells, so the head becomes 3; the next check expects 3 as well, but
    // that one is the sum.
    cell* c = stack::push(&code);
    set_series_head(c, uint32_t(interpreter::eval_next(c)));
    EXPECT_EQ(series_head(c), 3);
    EXPECT_EQ(cell_ops::get_int(stack::arguments()), 3);
    EXPECT_THROW(interpreter::eval_next(c), unwind);
    // The near field is a position in the same series as the code, not a copy of it, and its head
    // of 3 is where the failed expression starts.
    const cell* near = error::field_of(error::thrown(), error::FIELD_NEAR);
    EXPECT_EQ(series_node(near), series_node(&code));
    EXPECT_EQ(series_head(near), 3);
}

TEST_F(interpreter_test, operators_apply_left_to_right_and_prefix_calls_take_them) {
    cell plus = word_of("+"), times = word_of("*"), minus = word_of("-"), neg = word_of("negate");
    struct row { cell code; const char* result; };
    // No operator binds tighter than another: 1 + 2 * 3 is (1 + 2) * 3, so 9. A prefix call takes
    // the whole operator expression as its argument, so negate 1 + 2 is negate 3, while as a right
    // operand negate 2 is worked out first and 1 + -2 gives -1. Of several expressions the last
    // value stays, and an empty block gives unset. An integer sum past 2147483647 becomes a float
    // instead of wrapping.
    const row rows[] = {
        {block_of({int_of(1), plus, int_of(2), times, int_of(3)}), "9"},
        {block_of({int_of(2), times, int_of(3), plus, int_of(1)}), "7"},
        {block_of({neg, int_of(1), plus, int_of(2)}), "-3"},
        {block_of({int_of(1), plus, neg, int_of(2)}), "-1"},
        {block_of({int_of(10), minus, paren_of({int_of(2), plus, int_of(3)})}), "5"},
        {block_of({int_of(1), int_of(2), int_of(3)}), "3"},
        {block_of({}), "unset"},
        {block_of({int_of(2147483647), plus, int_of(1)}), "2147483648.0"},
    };
    for (const row& r : rows) EXPECT_EQ(eval_molded(r.code), r.result);
}

TEST_F(interpreter_test, the_general_path_of_an_operator_matches_the_fast_one) {
    // A paren as right operand takes the full call through the add action.
    cell plus = word_of("+");
    // Both results must equal those of the plain integer rows above, including the change to a
    // float when the sum overflows.
    EXPECT_EQ(eval_molded(block_of({int_of(1), plus, paren_of({int_of(2)})})), "3");
    EXPECT_EQ(eval_molded(block_of({int_of(2147483647), plus, paren_of({int_of(1)})})),
              "2147483648.0");
}

TEST_F(interpreter_test, set_words_and_word_kinds) {
    cell a = word_of("a");
    struct row { cell code; const char* result; };
    // The rows run in order and share their globals. The first stores 3 in a, since a set-word
    // takes the whole expression 1 + 2. The second sets a and b to 4 through chained set-words,
    // and that 4 is what the last row reads, so the order matters.
    const row rows[] = {
        {block_of({set_word_of("a"), int_of(1), word_of("+"), int_of(2), a}), "3"},
        {block_of({set_word_of("a"), set_word_of("b"), int_of(4), word_of("b")}), "4"},
        {block_of({lit_word_of("abc")}), "abc"},
        {block_of({get_word_of("a")}), "4"},
    };
    for (const row& r : rows) EXPECT_EQ(eval_molded(r.code), r.result);
    // A lit-path yields a path! with its fourth word cleared.
    cell lit = path_of({word_of("x"), word_of("y")}, TYPE_LIT_PATH);
    // The cell is rebuilt with 7 in its fourth word, because a word that was zero from the start
    // could not show that evaluation clears it.
    lit = cell{lit.header, uint32_t(series_head(&lit)), series_node(&lit), 7};
    EXPECT_EQ(eval_typed(block_of({lit})), uint32_t(TYPE_PATH));
    EXPECT_EQ(payload_word(&last_result, 3), 0u);
}

TEST_F(interpreter_test, the_interpreters_own_errors) {
    struct row { cell code; err id; };
    // An operator reports differently by side: with nothing before it the error is
    // script_no_op_arg, with nothing after it script_no_arg. A set-word raises the same error at
    // the end of the code as before an empty paren, which yields unset. An op! value placed
    // directly in the code is refused, although the same operator works through its word.
    const row rows[] = {
        {block_of({word_of("+"), int_of(1), int_of(2)}), err::script_no_op_arg},
        {block_of({set_word_of("a")}), err::script_need_value},
        {block_of({set_word_of("a"), paren_of({})}), err::script_need_value},
        {block_of({word_of("undefined-word")}), err::script_no_value},
        {block_of({int_of(1), word_of("+")}), err::script_no_arg},
        {block_of({op_of(global_value("add"))}), err::internal_not_done},
        {block_of({word_of("system", TYPE_ISSUE), block_of({})}), err::internal_zef_system},
    };
    for (const row& r : rows) EXPECT_EQ(error_of(r.code), r.id);
    // A get-word of a word with no value is unset, without an error.
    EXPECT_EQ(eval_molded(block_of({get_word_of("undefined-word")})), "unset");
    // The same issue followed by an integer raises nothing, and evaluation goes on to the 1.
    EXPECT_EQ(eval_molded(block_of({word_of("system", TYPE_ISSUE), int_of(1)})), "1");
}

TEST_F(interpreter_test, no_op_arg_names_the_operator) {
    EXPECT_EQ(error_of(block_of({word_of("+"), int_of(1), int_of(2)})), err::script_no_op_arg);
    EXPECT_EQ(word_symbol(&last_error.args[0]), symbol::make("+"));
    EXPECT_EQ(error_of(block_of({set_word_of("a")})), err::script_need_value);
    EXPECT_EQ(word_symbol(&last_error.args[0]), symbol::make("a"));
    // The argument keeps its set-word type, which is how the report can show it as a: with the
    // colon.
    EXPECT_EQ(type_of(&last_error.args[0]), uint32_t(TYPE_SET_WORD));
}

TEST_F(interpreter_test, typed_arguments_raise_expect_arg_naming_the_call) {
    cell spec = block_of({word_of("a"), block_of({word_of("integer!")})});
    set_global("f", function_of(spec, block_of({word_of("a")})));
    EXPECT_EQ(eval_molded(block_of({word_of("f"), int_of(5)})), "5");
    cell s{TYPE_UNSET, 0, 0, 0};
    string::make_at(&s, 4);
    EXPECT_EQ(error_of(block_of({word_of("f"), s})), err::script_expect_arg);
    // The three arguments are, in order, the word the function was called by, the datatype of the
    // refused value and the name of the parameter.
    EXPECT_EQ(word_symbol(&last_error.args[0]), symbol::make("f"));
    EXPECT_EQ(datatype_id(&last_error.args[1]), uint32_t(TYPE_STRING));
    EXPECT_EQ(word_symbol(&last_error.args[2]), symbol::make("a"));
}

TEST_F(interpreter_test, literal_and_get_arguments) {
    set_global("b", int_of(8));
    // A literal parameter still evaluates a paren, giving 3, and a get-word, giving 8. A plain
    // word such as x arrives as the word itself.
    set_global("lit", function_of(block_of({lit_word_of("a")}), block_of({word_of("a")})));
    set_global("get", function_of(block_of({get_word_of("a")}), block_of({get_word_of("a")})));
    // An optional literal argument at the end of the code is unset.
    cell opt_spec = block_of({lit_word_of("a"), block_of({word_of("unset!"), word_of("integer!")})});
    // The body reads a through a get-word because a plain word without a value raises
    // script_no_value. Listing unset! among the accepted types is what lets the argument be
    // missing.
    set_global("opt", function_of(opt_spec, block_of({get_word_of("a")})));
    struct row { cell code; const char* result; };
    const row rows[] = {
        {block_of({word_of("lit"), paren_of({int_of(1), word_of("+"), int_of(2)})}), "3"},
        {block_of({word_of("lit"), get_word_of("b")}), "8"},
        {block_of({word_of("lit"), word_of("x")}), "x"},
        {block_of({word_of("opt")}), "unset"},
        {block_of({word_of("opt"), int_of(4)}), "4"},
    };
    for (const row& r : rows) EXPECT_EQ(eval_molded(r.code), r.result);
    // A get-word argument takes the paren itself.
    EXPECT_EQ(eval_typed(block_of({word_of("get"), paren_of({int_of(1)})})), uint32_t(TYPE_PAREN));
}

TEST_F(interpreter_test, refinements_of_a_function_from_its_path) {
    // The parameter x belongs to /r. Called as plain fr, the function takes no argument and x is
    // none; called as fr/r, it needs one, and leaving it out raises script_no_arg.
    cell spec = block_of({refinement_of("r"), word_of("x")});
    set_global("fr", function_of(spec, block_of({word_of("x")})));
    cell fr = word_of("fr");
    EXPECT_EQ(eval_molded(block_of({fr})), "none");
    EXPECT_EQ(eval_molded(block_of({path_of({fr, word_of("r")}), int_of(5)})), "5");
    EXPECT_EQ(error_of(block_of({path_of({fr, word_of("r")})})), err::script_no_arg);
    // Arguments are supplied in the failing calls, so the error comes from the path and not from a
    // missing value. A repeated refinement, an unknown word and a selector that is no word each
    // have their own error.
    EXPECT_EQ(error_of(block_of({path_of({fr, word_of("r"), word_of("r")}), int_of(1), int_of(2)})),
              err::script_dup_refine);
    EXPECT_EQ(error_of(block_of({path_of({fr, word_of("q")}), int_of(1)})), err::script_no_refine);
    EXPECT_EQ(error_of(block_of({path_of({fr, int_of(1)}), int_of(1)})), err::script_bad_refine);
}

// The spec check of func refuses return: before refinements; a function
// built with such a spec still finds them (return: takes no frame cell).
TEST_F(interpreter_test, a_return_type_before_the_refinements_is_skipped) {
    cell spec = block_of({set_word_of("return"), block_of({word_of("integer!")}),
                          refinement_of("r"), word_of("x")});
    set_global("fret", function_of(spec, block_of({word_of("x")})));
    // The 7 has to reach x just as it would with no return: in the spec, and without /r x is none
    // again.
    EXPECT_EQ(eval_molded(block_of({path_of({word_of("fret"), word_of("r")}), int_of(7)})), "7");
    EXPECT_EQ(eval_molded(block_of({word_of("fret")})), "none");
}

TEST_F(interpreter_test, refinements_of_an_action_become_refinement_integers) {
    cell b = block_of({int_of(1)});
    // The global and every call below work on the same series, so its content builds up: /only
    // adds [2] as one value, giving [1 [2]], and /dup then adds 0 twice, giving [1 [2] 0 0]. The
    // last result also shows that the two refused calls in between appended nothing.
    set_global("b", b);
    cell app = word_of("append");
    EXPECT_EQ(eval_molded(block_of({path_of({app, word_of("only")}), word_of("b"),
                                    block_of({int_of(2)})})),
              "[1 [2]]");
    EXPECT_EQ(error_of(block_of({path_of({app, word_of("only"), word_of("only")}), word_of("b"),
                                 int_of(1)})),
              err::script_dup_refine);
    EXPECT_EQ(error_of(block_of({path_of({app, word_of("foo")}), word_of("b"), int_of(1)})),
              err::script_no_refine);
    EXPECT_EQ(word_symbol(&last_error.args[0]), symbol::make("append"));
    EXPECT_EQ(word_symbol(&last_error.args[1]), symbol::make("foo"));
    EXPECT_EQ(eval_molded(block_of({path_of({app, word_of("dup")}), word_of("b"), int_of(0),
                                    int_of(2)})),
              "[1 [2] 0 0]");
}

TEST_F(interpreter_test, paths_select_and_set) {
    set_global("b", block_of({int_of(1), int_of(2), int_of(3)}));
    cell b = word_of("b");
    struct row { cell code; const char* result; };
    // Selectors count from 1, and a paren is evaluated before it selects, so b/(1 + 1) is b/2. The
    // third row writes into the shared block and reads it back as [1 5 3]. The fourth shows that a
    // set-path yields the value it stored.
    const row rows[] = {
        {block_of({path_of({b, int_of(2)})}), "2"},
        {block_of({path_of({b, paren_of({int_of(1), word_of("+"), int_of(1)})})}), "2"},
        {block_of({path_of({b, int_of(2)}, TYPE_SET_PATH), int_of(5), b}), "[1 5 3]"},
        {block_of({path_of({b, int_of(2)}, TYPE_SET_PATH), int_of(7)}), "7"},
    };
    for (const row& r : rows) EXPECT_EQ(eval_molded(r.code), r.result);
    EXPECT_EQ(error_of(block_of({path_of({word_of("nothing-here"), int_of(1)})})),
              err::script_unset_path);
    EXPECT_EQ(error_of(block_of({path_of({int_of(1), int_of(1)})})), err::script_word_first);
    // An action can be called through a path with refinements, but a get-path or set-path that
    // starts with one is an error.
    EXPECT_EQ(error_of(block_of({path_of({word_of("append"), word_of("only")}, TYPE_GET_PATH)})),
              err::script_invalid_path_get);
    EXPECT_EQ(error_of(block_of({path_of({word_of("append"), word_of("only")}, TYPE_SET_PATH),
                                 int_of(1)})),
              err::script_invalid_path_set);
}

TEST_F(interpreter_test, a_paren_selector_that_grows_the_block_still_selects_from_it) {
    cell b = block_of({int_of(1), int_of(2), int_of(3)});
    set_global("b", b);
    // The paren appends eight values to b, taking it from 3 to 11, and only then yields the
    // selector 3. The cells may move as the block grows, so a cell address taken before the paren
    // runs must not be used after it.
    cell grow = paren_of({word_of("append"), word_of("b"),
                          block_of({int_of(4), int_of(5), int_of(6), int_of(7), int_of(8),
                                    int_of(9), int_of(10), int_of(11)}),
                          int_of(3)});
    EXPECT_EQ(eval_molded(block_of({path_of({word_of("b"), grow})})), "3");
    // Finding 11 in the eleventh place shows that the append reached the block that b still holds.
    EXPECT_EQ(eval_molded(block_of({path_of({word_of("b"), int_of(11)})})), "11");
}

TEST_F(interpreter_test, non_local_exits) {
    // catch [loop 2 [throw 5]]
    cell c = block_of({word_of("catch"),
                       block_of({word_of("loop"), int_of(2), block_of({word_of("throw"), int_of(5)})})});
    EXPECT_EQ(eval_molded(c), "5");
    // f: func [] [do [return 1]] f
    set_global("fd", function_of(block_of({}),
                                 block_of({word_of("do"), block_of({word_of("return"), int_of(1)}),
                                           int_of(2)})));
    EXPECT_EQ(eval_molded(block_of({word_of("fd")})), "1");
    // A function's return leaves it only: the caller goes on.
    EXPECT_EQ(eval_molded(block_of({word_of("fd"), word_of("+"), int_of(1)})), "2");
    EXPECT_EQ(stack::frame_depth(), 0u);
}

// f: func [] [f] try [f], on a stack large enough to fill the call stack.
TEST_F(interpreter_test, unbounded_recursion_is_a_stack_overflow_and_evaluation_goes_on) {
    set_global("rec", function_of(block_of({}), block_of({word_of("rec")})));
    // The lambda captures nothing and reports through its int: 1 means that try caught the
    // overflow, that the code after it gave 2, and that the last error was the overflow and not
    // some other one.
    int ok = platform::run_on_large_stack([] {
        cell code = block_of({word_of("try"), block_of({word_of("rec")}), int_of(1), word_of("+"),
                              int_of(1)});
        std::string r = eval_molded(code);
        return r == "2" && last_error.id == err::internal_stack_overflow ? 1 : 0;
    });
    EXPECT_EQ(ok, 1);
    // Evaluates once more on the ordinary stack, to show that the overflow left the interpreter
    // usable.
    EXPECT_EQ(eval_molded(block_of({int_of(1), word_of("+"), int_of(1)})), "2");
}

// Functions for the routines below. With machine values an integer argument arrives in the i
// member; with cells the c member points to the argument's cell. A logic result goes back through
// i as 0 or 1.
routine::machine_value add_machine(const routine::machine_value* args) {
    routine::machine_value r;
    r.i = args[0].i + args[1].i;
    return r;
}
routine::machine_value first_cell(const routine::machine_value* args) { return args[0]; }
routine::machine_value block_q(const routine::machine_value* args) {
    routine::machine_value r;
    r.i = type_of(args[0].c) == TYPE_BLOCK;
    return r;
}

TEST_F(interpreter_test, routines_take_machine_values_or_cells) {
    cell spec = block_of({word_of("a"), block_of({word_of("integer!")}), word_of("b"),
                          block_of({word_of("integer!")})});
    // The last argument picks the calling style: false passes machine values, as add_machine
    // expects, and true passes cells, as first_cell and block_q expect. A wrong flag would make
    // the function read the wrong union member.
    cell* r = routine::make_at(&spec, nullptr, routine::add_entry(add_machine),
                               routine::RETURNS_INTEGER, false);
    set_global("plus", *r);
    cell cells_spec = block_of({word_of("v"), block_of({word_of("any-type!")})});
    cell* c = routine::make_at(&cells_spec, nullptr, routine::add_entry(first_cell),
                               routine::RETURNS_NONE, true);
    // Declared with RETURNS_NONE, the routine still answers [7] below, the block it was given.
    set_global("same", *c);
    cell* p = routine::make_at(&cells_spec, nullptr, routine::add_entry(block_q),
                               routine::RETURNS_LOGIC, true);
    set_global("blk?", *p);
    reset_stacks();
    EXPECT_EQ(eval_molded(block_of({word_of("blk?"), block_of({})})), "true");
    EXPECT_EQ(eval_molded(block_of({word_of("blk?"), int_of(3)})), "false");
    EXPECT_EQ(eval_molded(block_of({word_of("plus"), int_of(2), int_of(40)})), "42");
    EXPECT_EQ(eval_molded(block_of({word_of("same"), block_of({int_of(7)})})), "[7]");
    cell s{TYPE_UNSET, 0, 0, 0};
    string::make_at(&s, 4);
    EXPECT_EQ(error_of(block_of({word_of("plus"), int_of(2), s})), err::script_expect_arg);
    EXPECT_EQ(word_symbol(&last_error.args[2]), symbol::make("b"));
}

TEST_F(interpreter_test, recursive_functions_keep_their_own_arguments) {
    // fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]]
    cell n = word_of("n"), fib = word_of("fib"), minus = word_of("-");
    // The parens keep each call apart. Without them the first fib would take everything after it,
    // n - 1 + fib n - 2, as its argument. The second paren reads n after the first has recursed,
    // so a call that shared or overwrote its caller's n would miss the expected 610.
    cell body = block_of({word_of("either"), n, word_of("<"), int_of(2), block_of({n}),
                          block_of({paren_of({fib, n, minus, int_of(1)}), word_of("+"),
                                    paren_of({fib, n, minus, int_of(2)})})});
    set_global("fib", function_of(block_of({n}), body));
    EXPECT_EQ(eval_molded(block_of({fib, int_of(15)})), "610");
}

}  // namespace
