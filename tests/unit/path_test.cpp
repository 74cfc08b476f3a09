/*
 * Checks the path types and parens, which are stored like blocks and differ by the type in their
 * header. Values are built as blocks from C++ lists, then converted through the make or to
 * dispatch, or given a new header directly. What follows from the type is then compared: the
 * molded notation, the room reserved, and which block actions the type accepts. Selecting a value
 * by word in a plain block is covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "runtime/base/actions.h"
#include "runtime/base/error_state.h"
#include "runtime/base/fire.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/path.h"
#include "runtime/eval/actions.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using test_support::formed;
using test_support::molded;

namespace {

// The runtime's stack lives on between tests, so its top and argument base are saved before each
// test and put back afterwards. That also covers tests that end with cells left on the stack.
class path_test : public ::testing::Test {
protected:
    void SetUp() override {
        zef::test_support::ensure_runtime();
        saved_top = stack::top();
        saved_args = stack::arguments();
        // Push returns the address of the new cell, which gives the dispatched actions a valid
        // argument base holding none.
        stack::st.arguments = stack::push(none_value);
    }
    void TearDown() override {
        stack::st.top = saved_top;
        stack::st.arguments = saved_args;
        // A mold that stops with an error can leave entries in the record of blocks being molded,
        // which a later test would otherwise inherit.
        mold::cycle_reset();
    }
    cell* saved_top;
    cell* saved_args;
};

using item = std::variant<const char*, int, std::string>;

// A block of words (const char*), integers and strings (std::string).
cell block_of(std::vector<item> items) {
    cell b;
    block::make_at(&b, int32_t(items.size()));
    for (const item& i : items) {
        cell c;
        // The C++ type picks the kind of cell: a plain literal becomes a word, and a string has to
        // be written as std::string to stay one.
        if (auto w = std::get_if<const char*>(&i)) word::make_global(symbol::make(*w), &c);
        else if (auto n = std::get_if<int>(&i)) c = cell{TYPE_INTEGER, 0, uint32_t(*n), 0};
        else c = test_support::make_string(std::get<std::string>(i));
        block::append_copy(&b, &c);
    }
    return b;
}

cell type_cell(uint32_t t) {
    cell c;
    datatype::make_at(&c, t);
    return c;
}

// Any action other than ACT_MAKE is treated as a to conversion. The argument order is target
// first, as in the script forms make and to.
cell convert(uint32_t action, uint32_t target, cell spec) {
    cell proto = type_cell(target);
    return *(action == ACT_MAKE ? actions::dispatch_make(&proto, &spec) : actions::dispatch_to(&proto, &spec));
}

// The buffer size is in bytes and a cell takes 16, so this counts the cells there is room for, not
// those in use.
uint32_t capacity(const cell& b) { return series_buffer_of(&b)->size / 16; }

}  // namespace

TEST_F(path_test, paths_mold_with_their_notation) {
    struct { uint32_t type; std::vector<item> items; const char* mold; } cases[] = {
        {TYPE_PATH, {"a", "b", "c"}, "a/b/c"},
        {TYPE_LIT_PATH, {"a", "b"}, "'a/b"},
        {TYPE_SET_PATH, {"a", 1}, "a/1:"},
        {TYPE_GET_PATH, {"a", "b"}, ":a/b"},
        {TYPE_PATH, {std::string("x"), 1}, "\"x\"/1"},
    };
    for (const auto& c : cases) {
        cell p = convert(ACT_TO, c.type, block_of(c.items));
        EXPECT_EQ(type_of(&p), c.type);
        EXPECT_EQ(molded(p), c.mold);
    }
    // Form drops the quotes around a string element, while mold keeps them.
    EXPECT_EQ(formed(convert(ACT_TO, TYPE_PATH, block_of({std::string("x"), 1}))), "x/1");
}

TEST_F(path_test, making_paths) {
    // An integer spec reserves room and adds no elements. Zero and negative sizes are raised to 1,
    // so -5 gives the same room as 0.
    struct { cell spec; uint32_t room; } cases[] = {
        {cell{TYPE_INTEGER, 0, 3, 0}, 3},
        {cell{TYPE_INTEGER, 0, 0, 0}, 1},
        {cell{TYPE_INTEGER, 0, uint32_t(-5), 0}, 1},
    };
    for (const auto& c : cases) {
        cell p = convert(ACT_MAKE, TYPE_PATH, c.spec);
        EXPECT_EQ(block::zs_length(&p), 0);
        EXPECT_GE(capacity(p), c.room);
        EXPECT_LE(capacity(p), c.room + 1);  // buffers round to 16 bytes
    }
    cell f{TYPE_FLOAT, 0, 0, 0};
    // A float size is cut to an integer: 2.9 reserves two cells, not three.
    cell_ops::set_double(&f, 2.9);
    cell p = convert(ACT_MAKE, TYPE_SET_PATH, f);
    EXPECT_EQ(type_of(&p), uint32_t(TYPE_SET_PATH));
    EXPECT_EQ(capacity(p), 2u);

    try {
        // A string can't be used to make a path. If no error comes, ADD_FAILURE marks the test as
        // failed, since the catch block would simply be skipped.
        convert(ACT_MAKE, TYPE_PATH, test_support::make_string("a"));
        ADD_FAILURE() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::script_bad_make_arg);
    }
}

TEST_F(path_test, a_part_limit_stops_after_the_element_that_uses_it_up) {
    cell p = convert(ACT_TO, TYPE_PATH, block_of({"alpha", "beta", "gamma", "delta"}));
    cell buffer, arg{TYPE_INTEGER, 0, 8, 0};
    string::make_at(&buffer, 16);
    // With a limit of 8, alpha and its slash use 6 characters and leave 2. The element beta uses
    // those up but is still written whole, so the text has 10 characters; the limit is checked
    // between elements and does not cut inside one.
    actions::dispatch_mold(&p, &buffer, false, false, false, &arg, 8, 0);
    EXPECT_EQ(test_support::text_of(&buffer), "alpha/beta");
}

TEST_F(path_test, parens) {
    cell p = block_of({1, "+", 2});
    // Only the header changes, so the cells are now read as a paren. With the third argument of
    // molded set to true, the outer brackets are left out.
    p.header = TYPE_PAREN;
    EXPECT_EQ(molded(p), "(1 + 2)");
    EXPECT_EQ(molded(p, false, true), "1 + 2");

    // The copied cell refers to the same series, so the paren now contains itself. Molding must
    // end with the too-deep error and not recurse without limit.
    block::append_copy(&p, &p);
    try {
        molded(p);
        ADD_FAILURE() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::internal_too_deep);
    }
}

TEST_F(path_test, which_block_actions_the_family_takes) {
    // A null entry in the action table means that the type doesn't take the action. Paths can be
    // copied and searched but not sorted, shuffled or trimmed, while parens use the very same sort
    // function as blocks.
    for (uint32_t t : {TYPE_PATH, TYPE_LIT_PATH, TYPE_SET_PATH, TYPE_GET_PATH}) {
        EXPECT_EQ(datatype::implementation<action_sig::sort>(t, ACT_SORT), nullptr);
        EXPECT_EQ(datatype::implementation<action_sig::random>(t, ACT_RANDOM), nullptr);
        EXPECT_EQ(datatype::implementation<action_sig::trim>(t, ACT_TRIM), nullptr);
        EXPECT_NE(datatype::implementation<action_sig::copy>(t, ACT_COPY), nullptr);
        EXPECT_NE(datatype::implementation<action_sig::find>(t, ACT_FIND), nullptr);
    }
    EXPECT_EQ(datatype::implementation<action_sig::sort>(TYPE_PAREN, ACT_SORT),
              datatype::implementation<action_sig::sort>(TYPE_BLOCK, ACT_SORT));
    EXPECT_NE(datatype::implementation<action_sig::sort>(TYPE_PAREN, ACT_SORT), nullptr);
}

TEST_F(path_test, push_rewrites_the_header) {
    cell b = block_of({"a"});
    // The line-break flag is set first so that the exact comparison below shows push replacing the
    // whole header, flags included, and not just the type.
    b.header |= FLAG_NEW_LINE;
    cell* pushed = set_path::push(&b);
    EXPECT_EQ(pushed->header, uint32_t(TYPE_SET_PATH));
    EXPECT_EQ(molded(*pushed), "a:");
    stack::pop(1);
}

TEST_F(path_test, selecting_by_word) {
    cell b = block_of({"k1", 1, "K2", 2, "k3"});
    // K2 becomes a set-word, so finding it with the plain word k2 shows that the kind of word is
    // ignored. The result is the cell after the match, 2. With the case argument true, k2 no
    // longer matches K2.
    block::zs_abs_at(&b, 2)->header = TYPE_SET_WORD;
    cell k2;
    word::make_global(symbol::make("k2"), &k2);
    cell* found = block::select_word(&b, &k2, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(integer_value(found), 2);
    EXPECT_EQ(block::select_word(&b, &k2, true), nullptr);  // K2 is another symbol
    cell k3;
    word::make_global(symbol::make("k3"), &k3);
    // The word k3 does match, but no cell follows it, so the result is null and not a pointer past
    // the end.
    EXPECT_EQ(block::select_word(&b, &k3, false), nullptr);  // the last cell
}
