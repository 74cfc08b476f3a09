/*
 * Checks how a time, held as a number of seconds, is shown, built, read by field and tested for
 * parity. Values are built directly from seconds or through the type's make action, then molded
 * and compared as text. The make, path and parity actions are looked up in the datatype table, so
 * their registration is exercised too.
 */
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/numbers/time.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class time_test : public eval_test {
protected:
    cell seconds(double s) {
        cell c{TYPE_UNSET, 0, 0, 0};
        return *time::make_at(s, &c);
    }
    // Gives the molded time or a short name for the error, so a refused spec can be compared like
    // a result. The stacks are reset after a throw, before the next spec is tried.
    std::string made(const std::string& spec_text) {
        cell spec = first_of(spec_text);
        cell proto;
        datatype::make_at(&proto, TYPE_TIME);
        try {
            return molded(*datatype::implementation<action_sig::make>(TYPE_TIME, ACT_MAKE)(&proto, &spec, TYPE_TIME));
        } catch (const unwind&) {
            reset_stacks();
            return last_error.id == err::script_bad_to_arg ? "bad-to-arg" : "other error";
        }
    }
};

}  // namespace

TEST_F(time_test, text) {
    // 3725.5 is 3600 + 2 * 60 + 5.5. A sign covers the whole time, and long fractions are rounded.
    struct { double s; const char* text; } cases[] = {
        {0, "0:00:00"}, {3725.5, "1:02:05.5"}, {-90, "-0:01:30"}, {90000, "25:00:00"},
        {0.25, "0:00:00.25"}, {12.3456789, "0:00:12.3457"}, {0.0000001, "0:00:00"},
    };
    for (auto c : cases) EXPECT_EQ(molded(seconds(c.s)), c.text) << c.s;
}

TEST_F(time_test, made_from_blocks_numbers_and_text) {
    EXPECT_EQ(made("[1 2 3]"), "1:02:03");
    EXPECT_EQ(made("[1 2 3.5]"), "1:02:03.5");
    EXPECT_EQ(made("[]"), "0:00:00");
    // The sign of the hours covers the minutes too: the result is -5400 seconds, not -3600 + 1800.
    EXPECT_EQ(made("[-1 30]"), "-1:30:00");
    EXPECT_EQ(made("[0 90]"), "1:30:00");
    EXPECT_EQ(made("90"), "0:01:30");
    EXPECT_EQ(made("\"1:30:00\""), "1:30:00");
    for (const char* bad : {"[1 2.5]", "[1 2 3 4]", "[-1 -2]", "\"abc\"", "#a"}) EXPECT_EQ(made(bad), "bad-to-arg") << bad;
}

TEST_F(time_test, fields_and_parity) {
    cell t = seconds(1 * 3600 + 59 * 60);
    cell minute = first_of("minute");
    // Minutes past 59 carry: one hour stays and 75 minutes are added, 3600 + 4500 = 8100 seconds.
    cell seventy_five{TYPE_INTEGER, 0, 75, 0};
    cell path = NONE_CELL;
    auto path_step = datatype::implementation<action_sig::eval_path>(TYPE_TIME, ACT_EVAL_PATH);
    path_step(&t, &minute, &seventy_five, &path, nullptr, nullptr, 0, false, false, true, false);
    EXPECT_EQ(molded(t), "2:15:00");
    // This is -1:30:15. The hour and the second keep the sign, the minute comes without it.
    cell neg = seconds(-(3600 + 30 * 60 + 15));
    cell hour = first_of("hour"), second = first_of("second");
    EXPECT_EQ(molded(*path_step(&neg, &hour, nullptr, &path, nullptr, nullptr, 0, false, false, true, false)), "-1");
    EXPECT_EQ(molded(*path_step(&neg, &minute, nullptr, &path, nullptr, nullptr, 0, false, false, true, false)), "30");
    EXPECT_EQ(molded(*path_step(&neg, &second, nullptr, &path, nullptr, nullptr, 0, false, false, true, false)), "-15.0");
    auto odd = datatype::implementation<action_sig::predicate>(TYPE_TIME, ACT_ODD_Q);
    // Cutting off the fraction of 2.9999999 would give 2, which is even; the value has to count as
    // 3.
    cell a = seconds(-3), b = seconds(2.9999999), c = seconds(3603);
    EXPECT_TRUE(odd(&a));
    EXPECT_TRUE(odd(&b));
    EXPECT_TRUE(odd(&c));
    reset_stacks();
}
