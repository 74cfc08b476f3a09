// The control natives as scripts use them: conditionals and selection,
// loops, non-local exits, function makers and apply, do, reduce and
// compose, and the word and context natives. Each case is source text and
// what the console would show for its value.
#include <gtest/gtest.h>

#include "runtime/collector.h"
#include "tests/unit/language_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Runs short scripts through check and compares what each one displays, so results and error
// messages are both pinned word for word. Rows that count or collect set up their words in their
// own source and so do not lean on one another. The last test runs further rows with the collector
// under stress, which needs its global flags switched on before check and put back after it.
class control_natives_test : public script_test {};

// An unset condition, written (), counts as true for if but is an error for either. Zero counts as
// true as well. The last row shows that all stops at the first failing value: none ends it before
// x: 2 runs, so x is still 0.
TEST_F(control_natives_test, conditionals) {
    check({
        {"if () [1]", "1"},
        {"if none [1]", "none"},
        {"unless false [2]", "2"},
        {"either 0 [1] [2]", "1"},
        {"either () [1] [2]", "*** Script Error: block did not return a value"},
        {"any [none false]", "none"},
        {"any []", "none"},
        {"any [none 0]", "0"},
        {"all []", "none"},
        {"all [1 2]", "2"},
        {"x: 0 all [1 none x: 2] x", "0"},
    });
}

// Several switch values may share the next block, so 2 finds [10]. Strings match whatever their
// case, but 1 does not match 1.0. With case/all the last condition decides the result: a false one
// at the end gives none although an earlier body ran, while two true ones add 1 and then 10 to
// give 11.
TEST_F(control_natives_test, switch_and_case) {
    check({
        {"switch 2 [1 2 [10] 3 [20]]", "10"},
        {"switch \"A\" [\"a\" [1]]", "1"},
        {"switch 1 [1.0 [1]]", "none"},
        {"switch [a] [[a] [1]]", "none"},
        {"switch/default 9 [1 [10]] [99]", "99"},
        {"switch 1 [1]", "none"},
        {"case [false [1] true [2]]", "2"},
        {"case [true 5]", "5"},
        {"case []", "none"},
        {"case [true]", "*** Script Error: case needs a value"},
        {"case/all [true [1] false [2]]", "none"},
        {"n: 0 case/all [true [n: n + 1] true [n: n + 10]]", "11"},
        {"case [() [1]]", "*** Script Error: block did not return a value"},
    });
}

// A fractional count is cut, so 2.9 runs twice. The repeat row that sets i to 10 still makes three
// passes and ends with i at 3, because the loop keeps its own counter and writes it back to the
// word.
TEST_F(control_natives_test, counted_loops) {
    check({
        {"n: 0 loop 2.9 [n: n + 1] n", "2"},
        {"loop 0 [1]", "none"},
        {"loop -1 [1]", "none"},
        {"repeat i 0 [1]", "none"},
        {"loop 3 [break]", "unset"},
        {"loop 3 [break/return 7]", "7"},
        {"n: 0 loop 3 [n: n + 1 continue n: 100] n", "3"},
        {"r: 0 repeat i 4 [r: r + i] r", "10"},
        {"n: 0 repeat i 3 [n: n + 1 i: 10] reduce [n i]", "[3 3]"},
        {"forever [break/return 5]", "5"},
    });
}

// Unlike loop and forever, while drops the value of break/return and answers unset.
TEST_F(control_natives_test, conditional_loops) {
    check({
        {"while [true] [break/return 7]", "unset"},
        {"n: 0 while [n < 3] [n: n + 1] n", "3"},
        {"while [continue] []", "*** Throw Error: BREAK/CONTINUE cannot be used in WHILE condition block"},
        {"while [()] []", "*** Script Error: block did not return a value"},
        {"until [true]", "true"},
        {"until [()]", "*** Script Error: block did not return a value"},
        {"n: 0 until [n: n + 1 n > 2]", "true"},
    });
}

// When the series runs out in the middle of a group, the remaining words get none, as in [3 none].
// A map needs exactly two words, one for the key and one for the value.
TEST_F(control_natives_test, series_loops) {
    // After a full pass forall puts s back where it started, but break leaves it at the current
    // position, hence [2 3].
    check({
        {"foreach x [] [1]", "unset"},
        {"r: copy [] foreach [a b] [1 2 3] [insert/only tail r reduce [a b]] head r", "[[1 2] [3 none]]"},
        {"r: 0 foreach x [1 2 3] [r: r + x] r", "6"},
        {"b: [1 2 3 4] remove-each x b [even? x] b", "[1 3]"},
        {"remove-each [a b] [1 2 3 4] [a = 1]", "[3 4]"},
        {"b: next [0 1 2 3] remove-each x b [x = 2]", "[1 3]"},
        {"s: [1 2 3] forall s [if s/1 = 2 [break]] s", "[2 3]"},
        {"s: [1 2 3] n: 0 forall s [n: n + s/1] reduce [n s]", "[6 [1 2 3]]"},
        {"s: [] forall s [1]", "unset"},
        {"s: 5 forall s [1]", "*** Script Error: forall does not allow integer! for its word argument"},
        {"b: [1 2 3] remove-each x b [clear b true] b", "[]"},
        {"s: [1 2] forall s [s: [9]]", "*** Script Error: Loop series changed to invalid value: [9]"},
        {"foreach [] [1 2] [1]", "*** Script Error: invalid argument: []"},
        {"r: copy [] foreach [k v] make map! [a 1 b 2] [insert tail r reduce [k v]] head r",
         "[a 1 b 2]"},
        {"foreach x make map! [a 1] [1]", "*** Script Error: invalid argument: x"},
        {"foreach [k v w] make map! [a 1] [1]", "*** Script Error: invalid argument: [k v w]"},
        {"r: copy [] foreach c \"ab\" [insert tail r c] head r", "[#\"a\" #\"b\"]"},
        {"r: copy [] foreach [x y] \"abc\" [insert/only tail r reduce [x y]] head r",
         "[[#\"a\" #\"b\"] [#\"c\" none]]"},
        {"s: \"a1b1\" remove-each c s [c = #\"1\"] s", "\"ab\""},
        {"loop 3 [sort/compare [2 1] func [a b] [break/return 9]]", "9"},
    });
}

}  // namespace

// Every safe point collects: loop bodies that allocate, nested calls and
// exits must keep everything they use on the stacks.
TEST_F(control_natives_test, loops_survive_a_collection_at_every_step) {
    define_language();
    // Both flags are global to the process, so their old values are kept for restoring at the end.
    bool active = collector::gc.active, stress = collector::gc.stress;
    collector::gc.active = collector::gc.stress = true;
    uint32_t cycles = collector::gc.cycles;
    // The second row inserts 20 pairs, 40 values, and removes the 20 ones, which leaves 20.
    check({
        {"r: copy [] repeat i 5 [insert tail r reduce [i copy \"ab\"]] length? head r", "10"},
        {"b: copy [] loop 20 [insert b copy [1 2]] remove-each x b [x = 1] length? b", "20"},
        {"f: function [n] [r: copy [] foreach x n [insert tail r compose [(x) (x)]] head r] f [1 2]",
         "[1 1 2 2]"},
        {"catch [foreach x [1 2 3] [if x = 2 [throw reduce [x copy [y]]]]]", "[2 [y]]"},
        {"b: [3 1 2] sort/compare b func [a b] [a < b] b", "[1 2 3]"},
    });
    // The count is a running total, so the growth is what matters. Without this check the rows
    // could pass with hardly a collection taking place.
    EXPECT_GT(collector::gc.cycles, cycles + 50);
    collector::gc.active = active;
    collector::gc.stress = stress;
}
