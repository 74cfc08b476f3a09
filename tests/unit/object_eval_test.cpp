// Objects and errors whose specs are evaluated: make object! and make error!
// on blocks, and the methods of object copies, run by the interpreter.
#include <gtest/gtest.h>

#include <string>

#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/eval/trace.h"
#include "runtime/base/fire.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "tests/unit/block_support.h"
#include "tests/unit/eval_driver.h"

using namespace zef;
using test_support::blk;
using test_support::eval_molded;
using test_support::formed;
using test_support::molded;

namespace {

// Prepares the globals that the code snippets rely on. The base SetUp runs first; make and copy
// are then defined as actions, with spec blocks that name their arguments and refinements.
class object_eval_test : public test_support::replacing_test {
protected:
    void SetUp() override {
        replacing_test::SetUp();
        test_support::define_basics();
        cell make_spec = blk("type spec");
        test_support::set_global("make", test_support::action_of(ACT_MAKE, make_spec));
        cell copy_spec = blk("value /part length /deep /types kind");
        test_support::set_global("copy", test_support::action_of(ACT_COPY, copy_spec));
    }
};

// Evaluates the code and molds its result. Globals set by one call stay visible to later calls in
// the same test.
std::string run(const char* code) { return eval_molded(blk(code)); }

}  // namespace

TEST_F(object_eval_test, the_spec_is_evaluated_in_the_new_object) {
    EXPECT_EQ(run("o: make object! [a: 1 b: a + 1]"), "make object! [\n    a: 1\n    b: 2\n]");
    EXPECT_EQ(run("make object! [a: \"x\" b: 'w]"), "make object! [\n    a: \"x\"\n    b: 'w\n]");

    // Repeats the make from C++ to keep hold of the spec block. Its words are bound in place, so
    // the a at index 3, after a:, 1 and b:, must point to the new object's context.
    cell spec = blk("a: 1 b: a + 1");
    cell proto{TYPE_DATATYPE, TYPE_OBJECT, 0, 0};
    stack::mark_native(interpreter::in.body_word);
    cell o = *actions::dispatch_make(&proto, &spec);
    const cell* a_in_spec = block::zs_head(&spec) + 3;  // the a of a + 1
    EXPECT_EQ(word_context(a_in_spec), object_context(&o));
}

// The value of the code's last expression.
cell value_of(const char* code) {
    // The result is left in a shared variable that the next evaluation may overwrite, so it is
    // returned as a copy.
    test_support::eval_typed(blk(code));
    return test_support::last_result;
}

// Objects made from p that just give new values to its fields share its class, while adding the
// field z yields a new one. Two separate objects with identical fields do not share a class.
TEST_F(object_eval_test, classes_of_made_objects) {
    cell p = value_of("p: make object! [a: 1]");
    cell x = value_of("make p [a: 5]");
    cell y = value_of("make p [a: 6]");
    cell z = value_of("make p [z: 1]");
    cell fresh1 = value_of("make object! [a: 1]");
    cell fresh2 = value_of("make object! [a: 1]");
    EXPECT_EQ(object_class(&x), object_class(&p));
    EXPECT_EQ(object_class(&y), object_class(&p));
    EXPECT_NE(object_class(&z), object_class(&p));
    EXPECT_NE(object_class(&fresh1), object_class(&fresh2));
    cell a_word = value_of("'a");
    // Sharing a class does not share values: x still holds its own 5.
    EXPECT_EQ(molded(*object::select_word(&x, &a_word)), "5");
}

// Runs the code bound to the object (as a method call through a path would).
std::string run_in(const cell& o, const char* code) {
    cell b = blk(code);
    // Binding happens before evaluation, so words that name fields of the object resolve to that
    // object and not to globals.
    _context::bind_block(&b, object_context(&o), false);
    return eval_molded(b);
}

// The body of f reads x, so the number it returns shows which object it is bound to: 5 in the
// copy, 1 in the original and 7 in the object made from it.
TEST_F(object_eval_test, function_fields_of_copies_are_their_own) {
    cell o = value_of("o: make object! [x: 1 f: make function! [[] [x]]]");
    cell c = value_of("copy o");
    cell d = value_of("make o [x: 7]");
    cell x_word = value_of("'x");
    cell five = test_support::int_of(5);
    *const_cast<cell*>(object::select_word(&c, &x_word)) = five;

    EXPECT_EQ(run_in(c, "f"), "5");
    EXPECT_EQ(run_in(o, "f"), "1");
    EXPECT_EQ(run_in(d, "f"), "7");
    cell f_word = value_of("'f");
    // The copy must have its own function data; sharing it would tie both methods to one object.
    EXPECT_NE(function_more(object::select_word(&o, &f_word)),
              function_more(object::select_word(&c, &f_word)));
}

TEST_F(object_eval_test, handler_fields_must_hold_functions) {
    EXPECT_THROW(run("make object! [on-change*: 1]"), unwind);
    EXPECT_EQ(last_error.id, err::script_bad_field_set);
    // The exception leaves the evaluation half done, so the stacks have to be reset before more
    // code runs.
    test_support::reset_stacks();
}

// The type and id select the message and the code, and arg1 fills the message. An unknown id and
// an unknown type raise the same spec-field error.
TEST_F(object_eval_test, errors_made_from_fields) {
    cell e = value_of("make error! [type: 'access id: 'cannot-open arg1: \"x\"]");
    ASSERT_EQ(type_of(&e), uint32_t(TYPE_ERROR));
    std::string report = formed(e);
    // Just the first line is compared, because the location lines follow it.
    EXPECT_EQ(report.substr(0, report.find('\n')), "*** Access Error: cannot open: \"x\"");
    EXPECT_EQ(cell_ops::get_int(error::field_of(&e, error::FIELD_CODE)), 500);

    EXPECT_THROW(value_of("make error! [type: 'access id: 'nonsense]"), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_spec_field);
    test_support::reset_stacks();
    EXPECT_THROW(value_of("make error! [type: 'bogus id: 'cannot-open]"), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_spec_field);
    test_support::reset_stacks();
}

// The Near text starts at the expression that made the error; the finished 1 + 1 before it is left
// out.
TEST_F(object_eval_test, errors_carry_the_expression_as_near) {
    cell e = value_of("1 + 1 make error! \"boom\"");
    std::string report = formed(e);
    EXPECT_EQ(report, "*** User Error: boom\n*** Where: ???\n*** Near : make error! \"boom\"");
}

TEST_F(object_eval_test, a_tracer_sees_errors_as_they_are_raised) {
    value_of("trace-log: copy []");
    cell spec = blk("event code offset value ref frame");
    // Only the error event is asked for: the others carry no value.
    cell body = blk("[error] append trace-log event append trace-log value");
    function::build(&spec, &body, 0, 0, 0, 0);
    // Building the function leaves it on the stack, just below the top, from where it is copied.
    cell tracer = *(stack::top() - 1);
    ASSERT_TRUE(trace::install(&tracer));
    // Tracing is on just around the raise, so evaluating trace-log afterwards adds nothing to the
    // log.
    trace::tr.tracing = true;
    cell n = test_support::int_of(3);
    EXPECT_THROW(fire(err::script_out_of_range, &n), unwind);
    trace::tr.tracing = false;
    trace::remove();
    std::string log = molded(value_of("trace-log"));
    EXPECT_NE(log.find("error make error! ["), std::string::npos) << log;
    EXPECT_NE(log.find("id: 'out-of-range"), std::string::npos) << log;
}

// The method f copies the object while f itself is running. The copied f must not refer to the
// values of that running call, so its context is expected to hold 0 there, and the copy's other
// method must still work.
TEST_F(object_eval_test, a_method_may_copy_its_own_object) {
    cell o = value_of("o: make object! [x: 1 f: make function! [[] [copy self]] g: make function! [[] [x]]]");
    run_in(o, "copied: f");
    cell c = value_of("copied");
    ASSERT_EQ(type_of(&c), uint32_t(TYPE_OBJECT));
    EXPECT_NE(object_context(&c), object_context(&o));
    cell f_word = value_of("'f");
    const cell* f = object::select_word(&c, &f_word);
    EXPECT_EQ(context_values(_context::context_cell(function_context(f))), 0u);
    EXPECT_EQ(run_in(c, "g"), "1");
}

TEST_F(object_eval_test, error_paths) {
    EXPECT_EQ(run("e: make error! 302 e/id"), "not-defined");
    // Relies on e still being set by the evaluation above.
    EXPECT_EQ(run("e/code"), "302");
    EXPECT_THROW(run("e/stack"), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_path_set);
    test_support::reset_stacks();
    EXPECT_EQ(run("o: make object! [a: 1 b: a + 1] o/b"), "2");
}

// The Near text covers the whole failing expression from its set-word y: onward, not merely the
// addition, and omits the completed x: 1.
TEST_F(object_eval_test, raised_errors_carry_the_expression_as_near) {
    EXPECT_THROW(run("x: 1 y: 1 + none"), unwind);
    std::string report = formed(*error::thrown());
    EXPECT_EQ(report.substr(report.find("*** Near : ")), "*** Near : y: 1 + none") << report;
    test_support::reset_stacks();
}
