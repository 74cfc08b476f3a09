// An exit that no frame takes ends the process through the outermost
// handler.
#include <gtest/gtest.h>

#include <unistd.h>

#include "runtime/base/unwind.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "tests/unit/eval_driver.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class exit_natives_death_test : public eval_test {};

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
