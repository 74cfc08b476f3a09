/*
 * Calls the string versions of the series actions directly, without the interpreter, and checks
 * the text, heads and errors they leave. A test gets an action's function from the datatype table
 * by action number and function type, then runs it on cells it builds itself. Navigation actions
 * find their operands on the argument stack; the others get cell pointers. Since an action may
 * change or start from the head, tests often set it back to 0 before they read the text. A refused
 * call throws unwind and leaves its reason in last_error.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/series.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class series_test : public ::testing::Test {
protected:
    void SetUp() override { ensure_runtime(); }
};

// The cast keeps the bits of a negative number, so -2 is stored as 0xFFFFFFFE.
cell integer(int32_t v) { return cell{TYPE_INTEGER, 0, uint32_t(v), 0}; }

template <typename Sig>
Sig entry(uint32_t action) {
    return datatype::implementation<Sig>(TYPE_STRING, action);
}

// Runs a navigation action on a frame holding the series and an argument;
// answers the result's head.
int32_t navigate(uint32_t action, cell s, int32_t argument = 0) {
    // Both operands are written straight into the current frame. The second is filled even for
    // actions such as ACT_NEXT, where the default 0 stands in.
    stack::arguments()[0] = s;
    stack::arguments()[1] = integer(argument);
    cell* r = entry<action_sig::direct>(action)();
    return series_head(r);
}

// The head counts from 0 and is not checked against the text, so a test can place it past the
// tail.
cell at_head(const char* text, int32_t head) {
    cell s = make_string(text);
    set_series_head(&s, uint32_t(head));
    return s;
}

}  // namespace

TEST_F(series_test, navigation_clamps_at_both_ends) {
    // ACT_AT counts from one, and 0 gives the same place as 1. From head 1, argument 3 lands on 1
    // + 3 - 1 = 3, while -1 steps back to 0.
    EXPECT_EQ(navigate(ACT_AT, at_head("abcd", 1), 0), 1);
    EXPECT_EQ(navigate(ACT_AT, at_head("abcd", 1), 1), 1);
    EXPECT_EQ(navigate(ACT_AT, at_head("abcd", 1), -1), 0);
    EXPECT_EQ(navigate(ACT_AT, at_head("abcd", 1), 3), 3);
    // ACT_SKIP adds a plain offset: 1 + 10 stops at the tail, 4, and 1 - 10 stops at 0.
    EXPECT_EQ(navigate(ACT_SKIP, at_head("abcd", 1), 10), 4);
    EXPECT_EQ(navigate(ACT_SKIP, at_head("abcd", 1), -10), 0);
    EXPECT_EQ(navigate(ACT_NEXT, at_head("ab", 2)), 2);
    EXPECT_EQ(navigate(ACT_BACK, at_head("ab", 0)), 0);
    EXPECT_EQ(navigate(ACT_TAIL, at_head("abc", 0)), 3);

    // The frame is filled by hand because navigate can pass nothing but an integer.
    stack::arguments()[0] = at_head("abc", 0);
    stack::arguments()[1] = make_string("x");
    EXPECT_THROW(entry<action_sig::direct>(ACT_AT)(), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_arg);
}

TEST_F(series_test, length_of_a_head_past_the_tail_is_zero) {
    cell s = at_head("abc", 7);
    // The action also writes to the cell it is given: head 7 comes back as 3, the tail.
    EXPECT_EQ(entry<action_sig::length>(ACT_LENGTH_Q)(&s), 0);
    EXPECT_EQ(series_head(&s), 3);
}

TEST_F(series_test, pick_and_poke) {
    cell s = at_head("abc", 1);
    cell out;
    auto pick = entry<action_sig::pick>(ACT_PICK);
    // Indexes are relative to head 1 and skip zero: -1 is the character before the head, 1 the one
    // at it, and 3 means position 1 + 3 - 1 = 3, the tail, which holds nothing.
    EXPECT_EQ(type_of(pick(&s, 0, &out)), uint32_t(TYPE_NONE));
    EXPECT_EQ(char_value(pick(&s, -1, &out)), uint32_t('a'));
    EXPECT_EQ(char_value(pick(&s, 1, &out)), uint32_t('b'));
    EXPECT_EQ(type_of(pick(&s, 3, &out)), uint32_t(TYPE_NONE));

    auto poke = entry<action_sig::poke>(ACT_POKE);
    cell euro{TYPE_CHAR, 0, 0x20AC, 0};
    // Index 2 from head 1 replaces the c. The new character needs more than one byte, so the ASCII
    // text must also survive the change to wider characters.
    poke(&s, 2, &euro, nullptr);
    EXPECT_EQ(utf8_of(at_head("", 0)), "");
    set_series_head(&s, 0);
    EXPECT_EQ(utf8_of(s), "ab\xE2\x82\xAC");
    set_series_head(&s, 1);
    // Where pick answers none, poke past the end is an error.
    EXPECT_THROW(poke(&s, 5, &euro, nullptr), unwind);
    EXPECT_EQ(last_error.id, err::script_out_of_range);
    cell number = integer(5);
    EXPECT_THROW(poke(&s, 1, &number, nullptr), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_arg);
}

TEST_F(series_test, take_clear_and_remove) {
    auto take = entry<action_sig::take>(ACT_TAKE);
    cell empty = make_string("");
    EXPECT_EQ(type_of(take(&empty, nullptr, false, false)), uint32_t(TYPE_NONE));

    cell s = make_string("abcde");
    // One character taken without /part comes out as a char!.
    cell* r = take(&s, nullptr, false, true);
    EXPECT_EQ(type_of(r), uint32_t(TYPE_CHAR));
    EXPECT_EQ(char_value(r), uint32_t('e'));
    EXPECT_EQ(utf8_of(s), "abcd");
    cell two = integer(2);
    // With a part the result is a string, and the taken text leaves the source.
    r = take(&s, &two, false, false);
    EXPECT_EQ(utf8_of(*r), "ab");
    EXPECT_EQ(utf8_of(s), "cd");
    // A negative part takes from before the head.
    cell t = at_head("abcde", 3);
    cell minus = integer(-2);
    // From head 3, -2 covers positions 1 and 2, so b and c go and "ade" stays.
    r = take(&t, &minus, false, false);
    EXPECT_EQ(utf8_of(*r), "bc");
    set_series_head(&t, 0);
    EXPECT_EQ(utf8_of(t), "ade");
    stack::reset();

    cell c = at_head("abc", 1);
    // Clearing starts at the head, so the character before it survives.
    entry<action_sig::one>(ACT_CLEAR)(&c);
    set_series_head(&c, 0);
    EXPECT_EQ(utf8_of(c), "a");

    auto remove = entry<action_sig::remove>(ACT_REMOVE);
    cell m = at_head("abcdef", 1);
    remove(&m, &two, nullptr);
    set_series_head(&m, 0);
    EXPECT_EQ(utf8_of(m), "adef");
    cell zero = integer(0);
    remove(&m, &zero, nullptr);
    EXPECT_EQ(utf8_of(m), "adef");
    cell key = make_string("e");
    // Removing by key drops the key and the character after it: e and f go. The head moves to 2,
    // where the key was found.
    remove(&m, nullptr, &key);
    EXPECT_EQ(series_head(&m), 2);
    set_series_head(&m, 0);
    EXPECT_EQ(utf8_of(m), "ad");
}

TEST_F(series_test, reverse_with_records) {
    auto reverse = entry<action_sig::reverse>(ACT_REVERSE);
    cell s = make_string("abcde");
    reverse(&s, nullptr, nullptr);
    EXPECT_EQ(utf8_of(s), "edcba");
    cell two = integer(2);
    // Records must divide the length evenly, and five characters do not split into twos.
    EXPECT_THROW(reverse(&s, nullptr, &two), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_refine_arg);
    cell five = integer(5);
    reverse(&s, nullptr, &five);
    EXPECT_EQ(utf8_of(s), "edcba");
    cell r = make_string("abcdef");
    // The records ab, cd, ef change places, but the characters inside a record keep their order.
    reverse(&r, nullptr, &two);
    EXPECT_EQ(utf8_of(r), "efcdab");
    cell zero = integer(0);
    EXPECT_THROW(reverse(&r, nullptr, &zero), unwind);
    EXPECT_EQ(last_error.id, err::script_out_of_range);
}

TEST_F(series_test, copy_with_parts) {
    auto copy = entry<action_sig::copy>(ACT_COPY);
    cell s = make_string("abcdef");
    cell out;
    // A pair part is a one-based range whose end is left out: 2 to 5 copies characters 2, 3 and 4.
    cell pair{TYPE_PAIR, 0, 2, 5};
    copy(&s, &out, &pair, false, nullptr);
    EXPECT_EQ(utf8_of(out), "bcd");
    cell h = at_head("abcdef", 3);
    cell minus = integer(-2);
    copy(&h, &out, &minus, false, nullptr);
    EXPECT_EQ(utf8_of(out), "bc");
    // Only three characters lie before the head, so -10 is cut to -3.
    cell far = integer(-10);
    copy(&h, &out, &far, false, nullptr);
    EXPECT_EQ(utf8_of(out), "abc");
    copy(&h, &out, nullptr, false, nullptr);
    EXPECT_EQ(utf8_of(out), "def");
    EXPECT_EQ(type_of(&out), uint32_t(TYPE_STRING));
}

TEST_F(series_test, move_inside_one_string_and_between_strings) {
    auto move = entry<action_sig::move>(ACT_MOVE);
    cell s = make_string("abcd");
    cell target = at_head("abcd", 2);
    // Sharing the node makes target a second position in the same string as s.
    set_series_node(&target, series_node(&s));
    // The target is the index the character ends up at: a leaves 0 and lands on 2, after b and c.
    move(&s, &target, nullptr);
    EXPECT_EQ(utf8_of(s), "bcad");
    // Onto itself: nothing changes.
    cell self = s;
    move(&s, &self, nullptr);
    EXPECT_EQ(utf8_of(s), "bcad");
    // To the tail.
    cell end = at_head("", 4);
    set_series_node(&end, series_node(&s));
    move(&s, &end, nullptr);
    EXPECT_EQ(utf8_of(s), "cadb");

    cell from = make_string("xy");
    cell wide = make_string("\xE2\x82\xAC");
    cell two = integer(2);
    // Two ASCII characters go in front of a wider one, and the source ends up empty.
    move(&from, &wide, &two);
    EXPECT_EQ(utf8_of(wide), "xy\xE2\x82\xAC");
    EXPECT_EQ(utf8_of(from), "");
}
