/*
 * Checks date values from source text to molded text: how they print, how they are made or
 * converted, what their fields read and become, and how they add and compare. Helpers look up the
 * date type's actions and call them directly, with first_of turning text into cells and molded
 * turning results back into strings. The runtime's stacks are shared by these calls, so tests and
 * helpers reset them once results have been read out. Month names must be in place before a date
 * is molded, which the fixture sees to.
 */
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/datatypes/numbers/date.h"
#include "runtime/datatypes/objects/object.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class date_test : public eval_test {
protected:
    void SetUp() override {
        eval_test::SetUp();
        // The month names come from system/locale/months.
        cell* system = _context::global_value_cell(symbol::make("system"));
        // A system object that already exists is kept; the small stand-alone one below is built
        // only when there is none.
        if (system && type_of(system) == TYPE_OBJECT) return;
        cell locale = construct("[months: [\"January\" \"February\" \"March\" \"April\" \"May\" \"June\" "
                                "\"July\" \"August\" \"September\" \"October\" \"November\" \"December\"]]");
        cell sys = construct("[locale: none]");
        *object::get_values(&sys) = locale;
        cell w = *_context::add_global(symbol::make("system"));
        *word::value_cell(&w) = sys;
    }
    cell construct(const std::string& spec_text) {
        cell spec = first_of(spec_text);
        // The object is copied out before its stack slot is popped, then stored in a new slot
        // under root_cell so that something still refers to it.
        cell o = *object::construct(&spec, nullptr, false);
        stack::pop(1);
        *block::make_in(&root_cell, 1) = o;
        return o;
    }
    // With make false the TO action runs instead. An error comes back as text, so refusals can sit
    // beside results in one comparison.
    std::string built(const std::string& spec_text, bool make = true) {
        cell spec = first_of(spec_text);
        cell proto;
        datatype::make_at(&proto, TYPE_DATE);
        try {
            cell* r = datatype::implementation<action_sig::make>(TYPE_DATE, make ? ACT_MAKE : ACT_TO)(&proto, &spec, TYPE_DATE);
            return molded(*r);
        } catch (const unwind&) {
            reset_stacks();
            return last_error.id == err::script_bad_to_arg ? "bad-to-arg" : "other error";
        }
    }
    cell value(const std::string& text) { return first_of(text); }
    std::string field(cell d, const char* name) {
        cell f = first_of(name);
        return molded(*datatype::implementation<action_sig::pick>(TYPE_DATE, ACT_PICK)(&d, 0, &f));
    }
    // The date comes in by value, so the caller's cell keeps its old fields and can be used again.
    cell with(cell d, const char* name, const std::string& v) {
        cell f = first_of(name), x = first_of(v), path = NONE_CELL;
        datatype::implementation<action_sig::eval_path>(TYPE_DATE, ACT_EVAL_PATH)(&d, &f, &x, &path, nullptr, nullptr,
                                                                                0, false, false, true, false);
        return d;
    }
};

}  // namespace

TEST_F(date_test, text_forms) {
    EXPECT_EQ(molded(value("5-Jan-2020")), "5-Jan-2020");
    EXPECT_EQ(molded(value("1-Feb-0099")), "1-Feb-0099");
    EXPECT_EQ(molded(value("1-Jan-2020/10:30:00+02:00")), "1-Jan-2020/10:30:00+02:00");
    EXPECT_EQ(molded(value("1-Jan-2020/22:00:00-03:30")), "1-Jan-2020/22:00:00-03:30");
}

TEST_F(date_test, making_is_strict_and_to_normalises) {
    EXPECT_EQ(built("[15 1 2020]"), "15-Jan-2020");
    EXPECT_EQ(built("[2020 1 15]"), "15-Jan-2020");
    EXPECT_EQ(built("[31 2 2021]"), "bad-to-arg");
    // February 2021 has 28 days, so day 31 runs three days into March.
    EXPECT_EQ(built("[31 2 2021]", false), "3-Mar-2021");
    EXPECT_EQ(built("[1 1 2020 10 30 0 2 0]"), "1-Jan-2020/10:30:00+02:00");
    EXPECT_EQ(built("0", false), "1-Jan-1970/0:00:00");
    EXPECT_EQ(built("86399", false), "1-Jan-1970/23:59:59");
    EXPECT_EQ(built("-1", false), "31-Dec-1969/23:59:59");
    EXPECT_EQ(built("[1 2]"), "bad-to-arg");
}

TEST_F(date_test, fields) {
    cell d = value("1-Jan-2021");
    // 1 January 2021 is a Friday in ISO week 53 of 2020, while the plain week count restarts at 1.
    EXPECT_EQ(field(d, "isoweek"), "53");
    EXPECT_EQ(field(d, "weekday"), "5");
    EXPECT_EQ(field(d, "week"), "1");
    EXPECT_EQ(field(d, "yearday"), "1");
    EXPECT_EQ(molded(with(value("29-Feb-2020"), "year", "2021")), "1-Mar-2021");
    EXPECT_EQ(molded(with(value("31-Jan-2021"), "month", "2")), "3-Mar-2021");
    // Months count back through the year: 0 is the December before, and -11 is twelve months
    // before January.
    EXPECT_EQ(molded(with(value("15-Jan-2021"), "month", "0")), "15-Dec-2020");
    EXPECT_EQ(molded(with(value("15-Jan-2021"), "month", "-11")), "15-Jan-2020");
    cell zoned = value("1-Jan-2020/1:00:00+02:00");
    // Setting timezone keeps the instant, so 1:00 at +02:00 becomes 23:00 the day before; setting
    // zone keeps the clock time.
    EXPECT_EQ(molded(with(zoned, "timezone", "0:00")), "31-Dec-2019/23:00:00");
    EXPECT_EQ(molded(with(zoned, "zone", "0:00")), "1-Jan-2020/1:00:00");
    reset_stacks();
}

TEST_F(date_test, arithmetic_and_order) {
    auto add = datatype::implementation<action_sig::direct>(TYPE_DATE, ACT_ADD);
    auto sum = [&](const char* a, const char* b) {
        stack::push(&(const cell&)value(a));
        // The action takes no parameters and finds its operands from here, so this must point at
        // the first one before the second is pushed.
        stack::st.arguments = stack::st.top - 1;
        stack::push(&(const cell&)value(b));
        std::string r = molded(*add());
        reset_stacks();
        return r;
    };
    EXPECT_EQ(sum("1-Jan-2020", "0:30"), "1-Jan-2020/0:30:00");
    EXPECT_EQ(sum("31-Dec-2020/23:00", "2:00"), "1-Jan-2021/1:00:00");
    // An integer adds days: 2020 is a leap year, so two days pass 29 February.
    EXPECT_EQ(sum("28-Feb-2020", "2"), "1-Mar-2020");
    cell a = value("2-Jan-2020"), b = value("1-Jan-2020/23:00");
    EXPECT_EQ(actions::compare_order(&a, &b, COMP_SORT), 1);
}
