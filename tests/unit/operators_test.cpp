// The boot code's operator definitions run by the interpreter over their
// sources, then the 21 operators used infix. The library function modulo
// and the three shift routines come with the library; here they are small
// functions over remainder and the shift native.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/lexer/lexer.h"
#include "tests/unit/block_support.h"
#include "tests/unit/eval_driver.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Finds the source tree from the path the compiler recorded for this test, by cutting at the last
// /tests/unit/. This needs a __FILE__ that includes that part and can still be reached when the
// test runs. If the source can't be opened, the result is an empty string.
std::string boot_source(const char* name) {
    std::string here = __FILE__;
    std::string root = here.substr(0, here.rfind("/tests/unit/"));
    std::ifstream in(root + "/boot/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The word native of the control group, as the boot code finds it.
constexpr uint32_t SET_SLOT = 117;
// Stores the second argument in the value cell of the word given as the first. It looks at no
// types and no refinements, so the sources it runs must pass a word.
uint32_t set_stand_in(bool, const int32_t*) {
    *word::value_cell(stack::arg(0)) = *stack::arg(1);
    return 0;
}

// The words carry no type blocks, so the actions and natives given this spec are reached with any
// two values.
cell two_args() { return block_of({word_of("value1"), word_of("value2")}); }

// Each function that the operator definitions take as a source must exist before those definitions
// run, because make op! is given the function's value and not its name.
void define_sources() {
    define_basics();
    set_native_slot(SET_SLOT, set_stand_in);
    set_global("set", native_of(SET_SLOT, block_of({word_of("word"), word_of("value")})));
    set_global("make", action_of(ACT_MAKE, block_of({word_of("type"), word_of("spec")})));
    const struct { const char* name; uint32_t number; } actions_list[] = {
        {"divide", ACT_DIVIDE}, {"remainder", ACT_REMAINDER}, {"power", ACT_POWER},
        {"and~", ACT_AND_T}, {"or~", ACT_OR_T}, {"xor~", ACT_XOR_T},
    };
    for (const auto& a : actions_list) set_global(a.name, action_of(a.number, two_args()));
    const struct { const char* name; uint32_t index; } natives_list[] = {
        {"equal?", natives::INDEX_EQUAL_Q}, {"not-equal?", natives::INDEX_NOT_EQUAL_Q},
        {"strict-equal?", natives::INDEX_STRICT_EQUAL_Q}, {"lesser?", natives::INDEX_LESSER_Q},
        {"greater?", natives::INDEX_GREATER_Q},
        {"lesser-or-equal?", natives::INDEX_LESSER_OR_EQUAL_Q},
        {"greater-or-equal?", natives::INDEX_GREATER_OR_EQUAL_Q}, {"same?", natives::INDEX_SAME_Q},
    };
    for (const auto& n : natives_list) set_global(n.name, native_of(n.index, two_args()));
    set_global("shift", native_of(natives::INDEX_SHIFT,
                                  block_of({word_of("data"), word_of("bits"),
                                            refinement_of("left"), refinement_of("logical")})));
    // The bodies use the parameter names data and bits, which the loop below gives to each
    // function. They look up shift and remainder when called.
    const struct { const char* name; const char* body; } functions_list[] = {
        {"shift-left", "shift/left data bits"},
        {"shift-right", "shift data bits"},
        {"shift-logical", "shift/logical data bits"},
        {"modulo", "remainder data bits"},
    };
    // A fresh spec and body block are built for each function, so none of them share storage.
    for (const auto& f : functions_list) {
        set_global(f.name, function_of(block_of({word_of("data"), word_of("bits")}),
                                       blk(f.body)));
    }
}

// The operators are defined again for each test and what they replace is
// put back after it: the sources here are stand-ins without type checks.
class operators_test : public replacing_test {
protected:
    // The order matters: the sources are defined, the operator code is scanned, the old values of
    // the words it sets are saved, and only then is it evaluated. Saving after the evaluation
    // would record the new operators as the old values.
    void SetUp() override {
        replacing_test::SetUp();
        define_sources();
        std::string text = boot_source("operators.zef");
        cell code;
        lexer::scan(&code, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // The header takes up the first two values of the scanned block, so moving the head to
        // index 2 leaves just the definitions to evaluate.
        set_series_head(&code, 2);  // after the header
        keep_set_words(code);
        keep_replaced("=");  // set through its lit-word
        eval_molded(code);
    }
};

// An op cell keeps the type of its source function in bits 16 to 23 of its header. This tells an
// operator made from an action, such as +, from one made from a native, such as =, or from a
// function, such as //.
TEST_F(operators_test, every_operator_is_an_op_of_its_source) {
    struct row { const char* word; uint32_t source_type; };
    const row rows[] = {
        {"+", TYPE_ACTION}, {"-", TYPE_ACTION}, {"*", TYPE_ACTION}, {"/", TYPE_ACTION},
        {"//", TYPE_FUNCTION}, {"%", TYPE_ACTION}, {"=", TYPE_NATIVE}, {"<>", TYPE_NATIVE},
        {"==", TYPE_NATIVE}, {"=?", TYPE_NATIVE}, {"<", TYPE_NATIVE}, {">", TYPE_NATIVE},
        {"<=", TYPE_NATIVE}, {">=", TYPE_NATIVE}, {"<<", TYPE_FUNCTION}, {">>", TYPE_FUNCTION},
        {">>>", TYPE_FUNCTION}, {"**", TYPE_ACTION}, {"and", TYPE_ACTION}, {"or", TYPE_ACTION},
        {"xor", TYPE_ACTION},
    };
    for (const row& r : rows) {
        cell op = global_value(r.word);
        EXPECT_EQ(type_of(&op), uint32_t(TYPE_OP)) << r.word;
        EXPECT_EQ((op.header >> 16) & 0xFF, r.source_type) << r.word;
    }
}

// Operators run from left to right without precedence, so 7 - 2 * 3 is 5 * 3 = 15. The remainder
// takes the sign of the left side, hence -7 % 2 is -1. Integers have 32 bits: 1 << 31 reaches the
// sign bit and gives -2147483648. With >>> zeros come in from the left, so -16, or 0xFFFFFFF0,
// shifted by 28 leaves 0xF, which is 15. Two literal blocks with equal contents are not the same
// block, but b is the same as itself.
TEST_F(operators_test, infix_results) {
    struct row { const char* code; const char* expected; };
    const row rows[] = {
        {"1 + 2", "3"}, {"7 - 2 * 3", "15"}, {"7 / 2", "3.5"}, {"7 // 2", "1"}, {"7 % 2", "1"},
        {"-7 % 2", "-1"}, {"2 ** 3", "8"}, {"6 and 3", "2"}, {"6 or 3", "7"}, {"6 xor 3", "5"},
        {"1 << 4", "16"}, {"1 << 31", "-2147483648"}, {"-16 >> 2", "-4"}, {"-16 >>> 28", "15"},
        {"1 = 1.0", "true"}, {"1 == 1.0", "false"}, {"1 <> 2", "true"}, {"2 <= 2", "true"},
        {"3 >= 4", "false"}, {"3 > 2", "true"}, {"1 < 2", "true"}, {"b: [1] b =? b", "true"},
        {"[1] =? [1]", "false"},
    };
    for (const row& r : rows) EXPECT_EQ(eval_molded(blk(r.code)), r.expected) << r.code;
}

// Ordering an integer against a string is an error, while testing them for equality simply gives
// false. The stacks are reset in between because the throw leaves the interrupted evaluation
// without its normal clean-up.
TEST_F(operators_test, ordering_what_cannot_be_compared_raises) {
    EXPECT_THROW(eval_molded(blk("1 < \"a\"")), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_compare);
    reset_stacks();
    EXPECT_EQ(eval_molded(blk("1 = \"a\"")), "false");
}

TEST_F(operators_test, an_operator_keeps_its_own_copy_of_the_source) {
    // The script overwrites add with 0, yet 1 + 2 still gives 3, so the operator does not look its
    // source up by name. The saved value goes back at the end so that later tests find add intact.
    cell add = global_value("add");
    EXPECT_EQ(eval_molded(blk("add: 0 1 + 2")), "3");
    set_global("add", add);
}

}  // namespace
