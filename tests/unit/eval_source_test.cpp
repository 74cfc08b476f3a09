// The interpreter on source text read by the lexer: trace events, user
// callbacks from the datatypes, and evaluation with the collector running
// at every safe point.
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/collector/collector.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/stand_in_natives.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class eval_source_test : public eval_test {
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

// Answers the molded result, or error and the catalog number. A throw skips the reset at the end
// of eval_molded, so the stacks are emptied here. Loading is inside the try, so a lexer error is
// answered the same way.
std::string run(const char* source) {
    try {
        return eval_molded(load_source(source));
    } catch (const unwind&) {
        reset_stacks();
        return "error " + std::to_string(int(last_error.id));
    }
}

TEST_F(eval_source_test, a_trace_callback_receives_the_events_in_order) {
    run("events: [] "
        "cb: func [event code offset value ref frame] [append events event] "
        "do-trace [1 + 2] :cb");
    EXPECT_EQ(molded(global_value("events")),
              "[init enter fetch push fetch open fetch push call return expr exit end]");
}

// A fetch reports the offset of the value it is about to read and a push the offset after it: 0
// then 1 for the first operand. The init and end events lie outside the code and give -1.
TEST_F(eval_source_test, a_trace_callback_sees_the_positions) {
    run("seen: [] "
        "cb: func [event code offset value ref frame] [append seen offset] "
        "do-trace [1 + 2] :cb");
    // The offsets of enter, fetch 1, push 1, fetch +, open, fetch 2, push 2,
    // call, return, expr and exit (none and -1 where there is no code).
    EXPECT_EQ(molded(global_value("seen")), "[-1 0 0 1 1 2 2 3 3 3 3 3 -1]");
}

// A block at the head of the callback's body is its event filter. With expr the callback sees one
// value for each finished expression, 3 and 12.
TEST_F(eval_source_test, a_callback_body_starting_with_a_block_chooses_its_events) {
    run("events: [] "
        "cb: func [event code offset value ref frame] [[expr] append events value] "
        "do-trace [1 + 2 3 * 4] :cb");
    EXPECT_EQ(molded(global_value("events")), "[3 12]");
    // The list is made anew, or it would still hold 3 and 12. An unknown event name matches
    // nothing, so the callback is not run.
    run("events: [] "
        "cb: func [event code offset value ref frame] [[no-such-event] append events event] "
        "do-trace [1 + 2] :cb");
    EXPECT_EQ(molded(global_value("events")), "[]");
}

TEST_F(eval_source_test, sort_calls_a_user_comparator) {
    EXPECT_EQ(run("sort/compare [3 1 2] func [a b] [a < b]"), "[1 2 3]");
    // The count shows that the script's function did the comparing; its last value, a < b, is the
    // answer sort uses.
    EXPECT_EQ(run("n: 0 sort/compare [5 4 3 2 1 0 9] func [a b] [n: n + 1 a < b] n > 0"), "true");
}

TEST_F(eval_source_test, evaluation_survives_a_collection_at_every_safe_point) {
    uint32_t cycles = collector::gc.cycles;
    collector::gc.active = true;
    collector::gc.stress = true;
    std::string fib = run("fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]] fib 12");
    std::string loop = run("b: [] loop 50 [append/only b copy [1 2 3]] length? b");
    // The second paren builds a block in the middle of the path and then answers i + 1, so the
    // path reads p/2/2, which was set to 7.
    std::string paths = run("p: [[a 1] [b 2]] p/2/2: 7 i: 1 p/(i + 1)/(append/only copy [] i i + 1)");
    // r 1 gives 2 and r 3 gives 4; r/twice 2 4 gives 3 + 4, so the sum is 9.
    std::string refinements = run(
        "r: func [a /twice b /local t] [t: a + 1 either twice [t + b] [t]] "
        "(r 1) + (r/twice 2 (r 3))");
    // Errors come back from run as text, so the flags are cleared even when one of the sources
    // fails.
    collector::gc.stress = false;
    collector::gc.active = false;
    // Without this the test could pass with the collector never having run.
    EXPECT_GT(collector::gc.cycles, cycles + 100);
    EXPECT_EQ(fib, "144");
    EXPECT_EQ(paths, "7");
    EXPECT_EQ(refinements, "9");
    EXPECT_EQ(loop, "50");
}

}  // namespace
