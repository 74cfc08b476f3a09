/*
 * Follows an error value from its making to its printed report. Errors come from make with a code,
 * a block or a string, from error::create, or from fire, which throws an unwind and leaves the
 * error to be read with error::thrown. The tests then read the object's fields, or form the value
 * and compare lines of the report. The evaluation stack, last_error and the system state are
 * shared by the process, so a test that moves the stack top or installs a state puts it back
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/actions.h"
#include "runtime/core/block.h"
#include "runtime/eval/actions.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/base/error_state.h"
#include "runtime/base/fire.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/base/unwind.h"
#include "tests/unit/block_support.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/value_fixture.h"

using namespace zef;
using test_support::formed;
using test_support::blk;

namespace {

class error_test : public test_support::value_test {};

// Goes through the action table, as a script's make would, with a datatype cell for error! as the
// prototype. It answers a copy of the result cell, and a bad spec leaves as an unwind.
cell make_error(cell spec) {
    cell proto{TYPE_DATATYPE, TYPE_ERROR, 0, 0};
    auto fn = datatype::implementation<action_sig::make>(TYPE_ERROR, ACT_MAKE);
    return *fn(&proto, &spec, TYPE_ERROR);
}

cell integer(int32_t v) { return cell{TYPE_INTEGER, 0, uint32_t(v), 0}; }

std::string word_name(const cell* w) { return symbol::c_text(word_symbol(w)); }

cell text(const char* s) {
    cell c;
    string::make_at(&c, 8);
    string::append_text(&c, s);
    return c;
}

}  // namespace

TEST_F(error_test, made_from_a_code) {
    cell e = make_error(integer(302));
    EXPECT_EQ(type_of(&e), uint32_t(TYPE_ERROR));
    EXPECT_EQ(object_class(&e), error::CLASS_ID);
    EXPECT_EQ(word_name(error::field_of(&e, error::FIELD_TYPE)), "script");
    EXPECT_EQ(word_name(error::field_of(&e, error::FIELD_ID)), "not-defined");
    EXPECT_EQ(cell_ops::get_int(error::field_of(&e, error::FIELD_CODE)), 302);
    // A bare code carries no arguments and no call site, so these fields stay none until something
    // fills them.
    for (uint32_t f :
         {error::FIELD_ARG1, error::FIELD_WHERE, error::FIELD_STACK, error::FIELD_FILES})
        EXPECT_EQ(type_of(error::field_of(&e, f)), uint32_t(TYPE_NONE));

    cell first = make_error(integer(0));
    EXPECT_EQ(word_name(error::field_of(&first, error::FIELD_ID)), "break");
    cell last = make_error(integer(393));
    EXPECT_EQ(word_name(error::field_of(&last, error::FIELD_ID)), "zb-invalid-record");
    // 399 and 394 lie in the script class but past its last id, 393. 600 is in a class without
    // ids, and -1 and 1000 are outside the classes altogether.
    for (int32_t bad : {399, -1, 1000, 600, 394}) {
        EXPECT_THROW(make_error(integer(bad)), unwind) << bad;
        EXPECT_EQ(last_error.id, err::script_out_of_range) << bad;
    }
}

TEST_F(error_test, made_from_class_and_id_words) {
    cell e = make_error(blk("math zero-divide"));
    EXPECT_EQ(cell_ops::get_int(error::field_of(&e, error::FIELD_CODE)), 400);

    // Here arg is the name of the spec field the error blames, and null where the blamed value is
    // not checked. A class without an id is blamed on id, while an unknown class is blamed on type
    // even when the id exists elsewhere.
    struct row { const char* spec; err expected; const char* arg; };
    const row rows[] = {
        {"math nonsense", err::script_invalid_spec_field, "id"},
        {"math", err::script_invalid_spec_field, "id"},
        {"nonsense zero-divide", err::script_invalid_spec_field, "type"},
        {"math 1", err::script_invalid_arg, nullptr},
        {"1 2", err::internal_invalid_error, nullptr},
        {"", err::internal_invalid_error, nullptr},
    };
    for (const row& r : rows) {
        EXPECT_THROW(make_error(blk(r.spec)), unwind) << r.spec;
        EXPECT_EQ(last_error.id, r.expected) << r.spec;
        if (r.arg) {
            EXPECT_EQ(word_name(&last_error.args[0]), r.arg) << r.spec;
        }
    }

    cell logic_value = TRUE_CELL;
    EXPECT_THROW(make_error(logic_value), unwind);
    EXPECT_EQ(last_error.id, err::script_bad_make_arg);
}

TEST_F(error_test, fire_makes_the_error_value) {
    cell arg = integer(7);
    // The argument lands in the slot it was passed in: 7 becomes arg1 and arg2 stays none. The
    // code 341 is class 3 times 100 plus position 41.
    EXPECT_THROW(fire(err::script_out_of_range, &arg), unwind);
    EXPECT_EQ(last_error.id, err::script_out_of_range);
    const cell* e = error::thrown();
    ASSERT_EQ(type_of(e), uint32_t(TYPE_ERROR));
    EXPECT_EQ(cell_ops::get_int(error::field_of(e, error::FIELD_CODE)), 341);
    EXPECT_EQ(cell_ops::get_int(error::field_of(e, error::FIELD_ARG1)), 7);
    EXPECT_EQ(type_of(error::field_of(e, error::FIELD_ARG2)), uint32_t(TYPE_NONE));
    EXPECT_EQ(error::type_word(e), symbol::make("script"));
    EXPECT_EQ(error::id_word(e), symbol::make("out-of-range"));

    // Code 0 is a real error, so zero cannot stand for no error. This raise also has to replace
    // the one before it in what thrown answers.
    EXPECT_THROW(fire(err::throw_break), unwind);
    EXPECT_EQ(cell_ops::get_int(error::field_of(error::thrown(), error::FIELD_CODE)), 0);
}

TEST_F(error_test, user_error_report) {
    // A string spec becomes a user error with the string as arg1. The template of that error is
    // the single word arg1, so the string is the whole message.
    cell e = make_error(text("boom"));
    EXPECT_EQ(word_name(error::field_of(&e, error::FIELD_TYPE)), "user");
    EXPECT_EQ(word_name(error::field_of(&e, error::FIELD_ID)), "message");
    std::string report = formed(e);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // What follows Near is left open.
    EXPECT_EQ(report.rfind("*** User Error: boom\n*** Where: ???\n*** Near : ", 0), 0u) << report;
}

TEST_F(error_test, report_messages) {
    cell n = integer(12);
    cell e = *error::create(err::script_out_of_range, &n, nullptr, nullptr);
    std::string report = formed(e);
    // Only the first line holds the message; the lines for Where and Near come after it.
    EXPECT_EQ(report.substr(0, report.find('\n')), "*** Script Error: value out of range: 12");

    cell e2 = *error::create(err::math_zero_divide, nullptr, nullptr, nullptr);
    std::string r2 = formed(e2);
    EXPECT_EQ(r2.substr(0, r2.find('\n')), "*** Math Error: attempt to divide by zero");

    cell where{TYPE_WORD, 0, symbol::make("my-func"), 0xFFFFFFFFu};
    error::set_where(&e2, &where);
    std::string r3 = formed(e2);
    EXPECT_NE(r3.find("\n*** Where: my-func\n"), std::string::npos) << r3;
    EXPECT_EQ(r3.find("*** Stack"), std::string::npos);
}

TEST_F(error_test, unknown_class_reports_invalid_error) {
    cell e = *error::create(err::math_overflow, nullptr, nullptr, nullptr);
    cell bogus{TYPE_WORD, 0, symbol::make("bogus"), 0xFFFFFFFFu};
    *error::field_of(&e, error::FIELD_TYPE) = bogus;
    // Forming changes the error itself when its class is unknown: the check after the report reads
    // the new id from the same object. The bad class word becomes the argument of the message.
    std::string report = formed(e);
    EXPECT_EQ(report.substr(0, report.find('\n')),
              "*** Internal Error: invalid error object field value: bogus");
    EXPECT_EQ(word_name(error::field_of(&e, error::FIELD_ID)), "invalid-error");
}

TEST_F(error_test, arguments_are_molded_except_in_syntax_errors) {
    cell words = blk("foo");
    // The argument has to be the word itself, so it is taken out of the block rather than passing
    // the block.
    cell word = *block::zs_head(&words);
    cell e = *error::create(err::script_no_value, &word, nullptr, nullptr);
    std::string report = formed(e);
    EXPECT_EQ(report.substr(0, report.find('\n')), "*** Script Error: foo has no value");

    cell s = text("abc");
    cell script = *error::create(err::script_invalid_arg, &s, nullptr, nullptr);
    std::string r1 = formed(script);
    EXPECT_EQ(r1.substr(0, r1.find('\n')), "*** Script Error: invalid argument: \"abc\"");
    // The same string goes into both errors, so the quotes in the first report and their absence
    // here come from the class alone.
    cell syntax = *error::create(err::syntax_no_header, &s, nullptr, nullptr);
    std::string r2 = formed(syntax);
    EXPECT_EQ(r2.substr(0, r2.find('\n')), "*** Syntax Error: script is missing a Zef header: abc");
}

TEST_F(error_test, long_values_are_cut) {
    std::string long_text(100, 'x');
    cell s = text(long_text.c_str());
    cell e = *error::create(err::script_invalid_arg, &s, nullptr, nullptr);
    std::string line = formed(e);
    line = line.substr(0, line.find('\n'));
    // A long string molds in braces; what the argument wrote stops at 80.
    EXPECT_EQ(line, "*** Script Error: invalid argument: {" + std::string(79, 'x'));

    *error::field_of(&e, error::FIELD_NEAR) =
        blk("aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeee");
    std::string report = formed(e);
    // The label is 11 characters long. Three words of ten letters with their spaces take 33 of the
    // 40 characters allowed, which leaves seven letters of the fourth word. The size check holds
    // because Near is the last line here.
    std::string near = report.substr(report.find("*** Near : ") + 11);
    EXPECT_EQ(near, "aaaaaaaaaa bbbbbbbbbb cccccccccc ddddddd");
    EXPECT_EQ(near.size(), 40u);

    *error::field_of(&e, error::FIELD_FILES) = blk("a b");
    report = formed(e);
    // Once the files field holds a block, its line follows Near and becomes the last one.
    EXPECT_EQ(report.substr(report.rfind('\n') + 1), "*** Files: a b");
}

TEST_F(error_test, molds_as_its_fields) {
    cell n = integer(5);
    cell e = *error::create(err::script_out_of_range, &n, nullptr, nullptr);
    std::string m = test_support::molded(e);
    // Only the start and the closing bracket are compared, so the fields after arg1 may change
    // without breaking this test.
    EXPECT_EQ(
        m.rfind(
            "make error! [\n    code: 341\n    type: 'script\n    id: 'out-of-range\n    arg1: 5\n",
            0),
        0u)
        << m;
    EXPECT_EQ(m.substr(m.size() - 2), "\n]");
}

TEST_F(error_test, errors_compare_as_objects) {
    cell n = integer(5);
    cell a = *error::create(err::script_out_of_range, &n, nullptr, nullptr);
    cell b = *error::create(err::script_out_of_range, &n, nullptr, nullptr);
    cell c = *error::create(err::math_overflow, nullptr, nullptr, nullptr);
    // The two errors are separate objects with the same field values, so equality must come from
    // the contents and not from identity.
    EXPECT_TRUE(actions::compare(&a, &b, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&a, &c, COMP_EQUAL));
    // Comparing errors as objects must not leave the operand with another datatype.
    EXPECT_EQ(type_of(&a), uint32_t(TYPE_ERROR));
    cell i = integer(1);
    // A value of another datatype gives a plain false and raises nothing.
    EXPECT_FALSE(actions::compare(&a, &i, COMP_EQUAL));
}

TEST_F(error_test, a_raise_on_a_full_stack_is_made_by_its_reader) {
    cell* top = stack::st.top;
    try {
        // The loop has no exit of its own; it ends when push finds the stack full and throws.
        for (;;) stack::push(none_value);
    } catch (const unwind&) {
    }
    EXPECT_EQ(last_error.id, err::internal_stack_overflow);
    // The error object could not be built while the stack was full, so thrown builds it on demand.
    // The top has to be lowered first to give it room.
    stack::st.top = top;
    const cell* e = error::thrown();
    ASSERT_EQ(type_of(e), uint32_t(TYPE_ERROR));
    EXPECT_EQ(cell_ops::get_int(error::field_of(e, error::FIELD_CODE)), 904);
    // Building the error late must leave the stack balanced.
    EXPECT_EQ(stack::st.top, top);

    // Ten free cells are too few to build the error at the raise, so its arguments have to be kept
    // until thrown is called. The null first argument checks that 3 stays in the second slot and
    // does not move up.
    stack::st.top = stack::st.end - 10;
    cell arg = integer(3);
    EXPECT_THROW(fire(err::script_out_of_range, nullptr, &arg), unwind);
    stack::st.top = top;
    e = error::thrown();
    EXPECT_EQ(cell_ops::get_int(error::field_of(e, error::FIELD_CODE)), 341);
    EXPECT_EQ(type_of(error::field_of(e, error::FIELD_ARG1)), uint32_t(TYPE_NONE));
    EXPECT_EQ(cell_ops::get_int(error::field_of(e, error::FIELD_ARG2)), 3);
}

TEST_F(error_test, stack_and_files_lines_follow_the_system_state) {
    cell state_spec = blk("stack-trace: 1 source-files: [a b]");
    cell state = *object::construct(&state_spec, nullptr, false);
    // The report and fill_stack take the stack-trace setting and the source-files list from this
    // object.
    error::set_system_state(&state);

    cell e = *error::create(err::math_overflow, nullptr, nullptr, nullptr);
    std::string plain = formed(e);
    // The setting alone prints no Stack line; the error's stack field is still none.
    EXPECT_EQ(plain.find("*** Stack"), std::string::npos);

    *error::field_of(&e, error::FIELD_STACK) = integer(0);
    // Replaces the integer in the stack field with a block of calls, empty here because nothing is
    // being called, and takes the files field from the state's source-files.
    error::fill_stack(&e);
    EXPECT_EQ(test_support::molded(*error::field_of(&e, error::FIELD_STACK)), "[]");
    EXPECT_EQ(test_support::molded(*error::field_of(&e, error::FIELD_FILES)), "[a b]");

    *error::field_of(&e, error::FIELD_STACK) = blk("f g");
    std::string report = formed(e);
    EXPECT_NE(report.find("\n*** Stack: f g\n*** Files: a b"), std::string::npos) << report;

    cell quiet_spec = blk("stack-trace: 0 source-files: []");
    cell quiet = *object::construct(&quiet_spec, nullptr, false);
    error::set_system_state(&quiet);
    // The stack field still holds f and g, so it is the setting of 0 that hides the line.
    EXPECT_EQ(formed(e).find("*** Stack"), std::string::npos);
    // The state outlives the test, so it is cleared for the tests that run after this one.
    error::set_system_state(none_value);
}
