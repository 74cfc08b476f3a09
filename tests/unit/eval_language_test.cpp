// The evaluator's behaviour as scripts show it, with the real natives:
// precedence, the interpreter's errors in the catalog's words, refinement
// errors, paths, non-local exits, deep recursion and trace events.
#include <gtest/gtest.h>

#include "runtime/collector.h"
#include "runtime/platform/process.h"
#include "tests/unit/language_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using evaluator_script_test = script_test;

// An operator takes the value so far as its left side, with no precedence: 1 + 2 * 3 is 3 * 3. An
// argument of a prefix call takes in the operators that follow it, so negate 1 + 2 negates 3 and f
// 1 + 2 passes 3, while 1 + f 2 adds 1 to 20.
TEST_F(evaluator_script_test, operators_apply_left_to_right) {
    check({
        {"1 + 2 * 3", "9"},
        {"2 * 3 + 1", "7"},
        {"negate 1 + 2", "-3"},
        {"1 + negate 2", "-1"},
        {"f: func [x] [x * 10] f 1 + 2", "30"},
        {"f: func [x] [x * 10] 1 + f 2", "21"},
        {"do []", "unset"},
        {"do [1 2 3]", "3"},
    });
}

// A set-word fails in the same words whether the code ends after it or its value is unset, as from
// an empty paren.
TEST_F(evaluator_script_test, the_interpreters_errors_in_the_catalogs_words) {
    check({
        {"+ 1 2", "*** Script Error: + operator is missing an argument"},
        {"a:", "*** Script Error: a: needs a value"},
        {"a: ()", "*** Script Error: a: needs a value"},
        {"undefined-word", "*** Script Error: undefined-word has no value"},
        {"f: func [a [integer!]] [a] f \"x\"",
         "*** Script Error: f does not allow string! for its a argument"},
        {"b: [] append/only/only b 1", "*** Script Error: duplicate refinement usage in: append/only/only"},
        {"b: [] append/foo b 1", "*** Script Error: append has no refinement called foo"},
        {"f: func [/r x] [x] f/r", "*** Script Error: f is missing its x argument"},
        {"#system [1]", "*** Internal Error: contains Zef/System code which requires compilation"},
    });
}

// A lit-word parameter takes a plain word as it stands but evaluates a paren or a get-word, giving
// 3 and 8 here. A get-word parameter takes even a paren unevaluated. The argument of a refinement
// that is not used is none, and a lit-word argument missing at the end of the code is unset if its
// typeset allows that.
TEST_F(evaluator_script_test, arguments_by_their_spec_mode) {
    check({
        {":undefined-word", "unset"},
        {"'abc", "abc"},
        {"f: func ['a [any-type!]] [:a] f", "unset"},
        {"f: func ['a] [a] f (1 + 2)", "3"},
        {"b: 8 f: func ['a] [a] f :b", "8"},
        {"f: func ['a] [a] f x", "x"},
        {"f: func [:a] [a] f (1 + 2)", "(1 + 2)"},
        {"f: func [/r x] [x] f", "none"},
        {"f: func [/r x] [x] f/r 5", "5"},
        {"f: func [a return: [integer!] /local b] [b: a + 1] f 1", "2"},
    });
}

// In the last case the paren appends seven values and then answers 9. The block has only three
// values when the path starts, so the selection must read it as it stands after the paren has run.
TEST_F(evaluator_script_test, paths_select_and_set) {
    check({
        {"b: [1 2 3] b/2", "2"},
        {"b: [1 2 3] b/(1 + 1)", "2"},
        {"b: [1 2 3] b/2: 5 b", "[1 5 3]"},
        {"b: [[1 2] [3 4]] b/2/1", "3"},
        {":append/only", "*** Script Error: unsupported type in :append/only get-path"},
        {"append/only: 1", "*** Script Error: unsupported type in append/only: set-path"},
        {"nothing-here/1", "*** Script Error: nothing-here is unset in path nothing-here/1"},
        {"b: [1 2 3] b/(append b [4 5 6 7 8 9 10] 9)", "9"},
    });
}

// The code after a return or exit must not run: the 2, the 5 and the 1 after exit leave no trace
// in the results. A break caught by try becomes an error value with the id break, and with try/all
// inside the loop body the loop goes on, so r reaches 3.
TEST_F(evaluator_script_test, non_local_exits_reach_their_targets) {
    check({
        {"catch [loop 2 [throw 5]]", "5"},
        {"f: func [] [do [return 1] 2] f", "1"},
        {"f: func [] [loop 3 [return 4] 5] f", "4"},
        {"f: func [] [exit 1] f", "unset"},
        {"n: 0 loop 3 [n: n + 1 if n = 2 [break]] n", "2"},
        {"e: try [break] e/id", "break"},
        {"r: 0 loop 3 [try/all [break] r: r + 1] r", "3"},
    });
}

// Each operand is a fetch and a push, while the operator is a fetch and an open. The call comes
// only after the second operand is pushed. The callback is passed as :cb, since plain cb would
// call it.
TEST_F(evaluator_script_test, a_trace_callback_receives_the_events_in_order) {
    check({
        {"events: [] cb: func [event code offset value ref frame] [append events event] "
         "do/trace [1 + 2] :cb events",
         "[init enter fetch push fetch open fetch push call return expr exit end]"},
    });
}

// f: func [] [f] try [f]: the call stack fills before the C++ stack does.
TEST_F(evaluator_script_test, unbounded_recursion_is_caught_as_stack_overflow) {
    // Evaluating 1 + 1 after the catch shows that the evaluator still works once the stack has
    // been unwound. The lambda answers 1 or 0, and the check is made back on the normal stack.
    int ok = platform::run_on_large_stack([] {
        std::string r = run("f: func [] [f] e: try [f] reduce [e/id 1 + 1]");
        return r == "[stack-overflow 2]" ? 1 : 0;
    });
    EXPECT_EQ(ok, 1);
}

}  // namespace

namespace {

// The same cases with a collection at every safe point.
struct collector_stress {
    collector_stress() { collector::gc.active = collector::gc.stress = true; }
    ~collector_stress() { collector::gc.active = collector::gc.stress = false; }
};

// Values held only by the evaluator in the middle of a call, a path or an exit must survive here.
// The fib case adds nested calls whose partial sums wait on the stack.
TEST_F(evaluator_script_test, the_cases_hold_with_the_collector_at_every_safe_point) {
    collector_stress on;
    check({
        {"f: func [x] [x * 10] 1 + f 2", "21"},
        {"b: [1 2 3] b/(append b [4 5 6 7 8 9 10] 9)", "9"},
        {"catch [loop 2 [throw 5]]", "5"},
        {"f: func [] [do [return 1] 2] f", "1"},
        {"events: [] cb: func [event code offset value ref frame] [append events event] "
         "do/trace [1 + 2] :cb events",
         "[init enter fetch push fetch open fetch push call return expr exit end]"},
        {"fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]] fib 10", "55"},
    });
}

}  // namespace
