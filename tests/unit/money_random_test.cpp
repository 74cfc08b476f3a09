// random on money!, drawn through stand-in generators: the amounts drawn,
// the kept sign and currency, and the seed taken from the value.
#include <gtest/gtest.h>

#include "runtime/datatypes/numbers/money.h"
#include "tests/unit/random_hooks.h"

using namespace zef;

namespace {

uint32_t state = 1;

// A small linear congruential stand-in: 1..n.
int32_t uniform(bool, int32_t n) {
    state = state * 1103515245u + 12345u;
    return int32_t((state >> 8) % uint32_t(n)) + 1;
}
// Always the top of the range: every digit equals the value's, and every
// pair of one-in-a-thousand draws agrees.
int32_t top(bool, int32_t n) { return n; }

class money_random_test : public test_support::random_hooks_test {};

cell amount(int32_t units, uint32_t currency) {
    cell c;
    money::from_integer(&c, units);
    return *money::set_currency(&c, currency);
}

TEST_F(money_random_test, draws_stay_between_zero_and_the_value) {
    series::hooks.random_between = uniform;
    const cell limit = amount(-12345, 7);
    bool below_seen = false;
    for (int i = 0; i < 200; i++) {
        cell v = limit;
        draw(&v, false);
        ASSERT_EQ(type_of(&v), uint32_t(TYPE_MONEY));
        EXPECT_EQ(money::sign_bit(&v), 1u);
        EXPECT_EQ(money::currency(&v), 7u);
        cell a = v, b = limit;
        money::absolute_value(&a);
        money::absolute_value(&b);
        EXPECT_LE(money::compare_amounts(&a, &b), 0);
        if (money::compare_amounts(&a, &b) < 0) below_seen = true;
    }
    EXPECT_TRUE(below_seen);
}

TEST_F(money_random_test, the_value_itself_needs_every_draw_at_the_top) {
    series::hooks.random_between = top;
    for (int32_t units : {100, 9, 0}) {
        cell v = amount(units, 0);
        draw(&v, false);
        const cell expected = amount(units, 0);
        EXPECT_EQ(money::compare_amounts(&v, &expected), 0) << units;
    }
}

TEST_F(money_random_test, seed_takes_the_payload_and_the_sign) {
    cell v = amount(-5, 3);
    int32_t expected = int32_t(payload_word(&v, 1) ^ payload_word(&v, 2) ^ payload_word(&v, 3) ^ 1u);
    draw(&v, true);
    EXPECT_EQ(seeded, expected);
    EXPECT_EQ(type_of(&v), uint32_t(TYPE_UNSET));
}

}  // namespace
