// Non-local exits as scripts meet them: break and continue find their
// loop, return and exit their function, throw its catch; try turns an
// error into a value, and try/all stops every exit at its barrier.
#include <gtest/gtest.h>

#include <unistd.h>

#include "runtime/eval/exits.h"
#include "tests/unit/language_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class exit_natives_test : public script_test {};
class exit_natives_death_test : public script_test {};

TEST_F(exit_natives_test, catch_and_throw) {
    check({
        {"catch [throw 1]", "1"},
        {"catch [10]", "10"},
        {"catch/name [throw/name 1 'a] 'a", "1"},
        {"catch/name [throw/name 1 'A] 'a", "1"},
        {"catch [catch/name [throw 1] 'a 2]", "1"},
        {"catch [catch/name [throw/name 3 'b] 'a 2]", "3"},
        {"catch/name [throw/name 1 'b] [a b]", "1"},
        {"catch/name [throw/name 1 'b] [a \"b\"]", "*** Script Error: invalid name argument: [a \"b\"]"},
        {"catch [throw/name 1 'x]", "1"},
        {"catch [loop 2 [throw 5]]", "5"},
        {"throw 1", "*** Throw Error: no catch for throw: 1"},
        {"f: does [throw 'x] f", "*** Throw Error: no catch for throw: x"},
    });
}

TEST_F(exit_natives_test, try_and_barriers) {
    check({
        {"e: try [break] e/id", "break"},
        {"try [5]", "5"},
        {"e: try [undefined-here] get in e 'id", "no-value"},
        {"n: 0 loop 3 [n: n + 1 try [break]] n", "1"},
        {"n: 0 loop 3 [n: n + 1 try/all [break]] n", "3"},
        {"e: try/all [break] get in e 'id", "break"},
        {"e: catch [try/all [throw 1]] get in e 'id", "throw"},
        {"catch [try [throw 4]]", "4"},
        {"f: does [try [return 1] 2] f", "1"},
        {"e: try/keep [do-it: does [undefined-here] do-it] get in e 'stack", "[do-it]"},
    });
}

TEST_F(exit_natives_test, return_and_exit) {
    check({
        {"return 1", "*** Throw Error: return or exit not in function"},
        {"break", "*** Throw Error: no loop to break"},
        {"continue", "*** Throw Error: no loop to continue"},
        {"f: func [] [loop 1 [exit] 2] f", "unset"},
        {"f: func [] [do [return 1] 2] f", "1"},
        {"f: func [x] [if x > 1 [return x * 10] 0] reduce [f 1 f 2]", "[0 20]"},
        {"f: func [] [foreach x [1 2 3] [if x = 2 [return x]] 0] f", "2"},
    });
}

// An exit that reaches the outermost handler ends the process: an error
// that no try took is printed and the status is -2, any other code is
// runtime error 95. Their reports go to standard output, sent here to the
// error stream that the death test reads.
TEST_F(exit_natives_death_test, the_outermost_handler_ends_the_process) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            exits::uncaught(THROW_THROW);
        },
        ::testing::ExitedWithCode(95), "\\*\\*\\* Runtime Error 95: no CATCH for THROW");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            define_language();
            cell code = load_source("no-such-word");
            stack::mark_native(interpreter::in.body_word);
            cell* kept = stack::push(&code);
            try {
                interpreter::eval_block(kept, true);
            } catch (const unwind& u) {
                exits::uncaught(u.code);
            }
        },
        // With only anonymous frames there is no call to name.
        ::testing::ExitedWithCode(254),
        "\\*\\*\\* Script Error: no-such-word has no value.*Where: <not-found>");
}

}  // namespace
