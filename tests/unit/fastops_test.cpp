// The inline arithmetic, comparison, picking and navigation, and their
// general paths through the generic actions.
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/fastops.h"
#include "tests/unit/eval_fixture.h"

using namespace zef;
using namespace zef::fastops;

namespace {

// One word cell is passed to arithmetic, comparison, picking and navigation alike, so no expected
// value below may depend on which word it is.
const cell PLUS{TYPE_WORD, 0, 1, 0};

using fastops_test = test_support::eval_test;

cell flt(double d) {
    cell c;
    float_::set(&c, d);
    return c;
}

TEST_F(fastops_test, integer_arithmetic_overflows_into_float) {
    struct row { int code; int32_t a, b; uint32_t type; double value; };
    // The edges of the 32-bit range: 65536 * 65536 is 4294967296 and must come back as a float,
    // while -65536 * 32768 is exactly -2147483648, which still fits and must stay an integer.
    const row rows[] = {
        {ARITH_ADD, 2147483647, 1, TYPE_FLOAT, 2147483648.0},
        {ARITH_SUB, -2147483647 - 1, 1, TYPE_FLOAT, -2147483649.0},
        {ARITH_MUL, 65536, 65536, TYPE_FLOAT, 4294967296.0},
        {ARITH_MUL, -65536, 32768, TYPE_INTEGER, -2147483648.0},
        {ARITH_ADD, 1, 2, TYPE_INTEGER, 3},
        {ARITH_XOR, -1, 1, TYPE_INTEGER, -2},
        {ARITH_AND, 12, 10, TYPE_INTEGER, 8},
        {ARITH_OR, 12, 10, TYPE_INTEGER, 14},
    };
    for (const row& r : rows) {
        cell a = integer_cell(r.a);
        cell* c = arith_cell_int(r.code, &PLUS, &a, r.b);
        // The type has to be settled before the value is read, since the next line chooses its
        // accessor by it.
        ASSERT_EQ(type_of(c), r.type) << r.a << " " << r.code << " " << r.b;
        // An int32 converts to double exactly, so one comparison serves both kinds of result.
        double got = r.type == TYPE_FLOAT ? float_::get(c) : cell_ops::get_int(c);
        EXPECT_EQ(got, r.value);
    }
}

TEST_F(fastops_test, mixed_operands_take_the_general_path_under_a_frame) {
    cell a = flt(1.5), b = integer_cell(2);
    uint32_t depth = stack::frame_depth();
    cell* c = arith_cells(ARITH_ADD, &PLUS, &a, &b);
    // A frame opened for the general path must be closed again on return, leaving just the result
    // cell above the bottom.
    EXPECT_EQ(stack::frame_depth(), depth);
    ASSERT_EQ(type_of(c), TYPE_FLOAT);
    EXPECT_EQ(float_::get(c), 3.5);
    EXPECT_EQ(stack::top(), stack::bottom() + 1);

    // The left operand 2 becomes the second cell. 2 * 1.5 gives 3.0 in that same cell, so the top
    // stays at bottom + 2 instead of growing.
    stack::push(&b);                       // the top variant replaces its left operand
    cell* t = arith_top(ARITH_MUL, &PLUS, &a);
    EXPECT_EQ(t, stack::bottom() + 1);
    EXPECT_EQ(float_::get(t), 3.0);
    EXPECT_EQ(stack::top(), stack::bottom() + 2);
}

TEST_F(fastops_test, comparisons_fast_and_general) {
    cell one = integer_cell(1), two = integer_cell(2), none = NONE_CELL;
    EXPECT_TRUE(truthy(compare_cells(CMP_LT, &PLUS, &one, &two)));
    EXPECT_FALSE(truthy(compare_cell_int(CMP_STRICT, &PLUS, &one, 2)));
    // With the last argument true the jump forms return the opposite of the comparison: 1 <= 2
    // holds and gives 0, 1 > 2 fails and gives 1.
    EXPECT_EQ(compare_cells_jump(CMP_LE, &PLUS, &one, &two, true), 0);
    EXPECT_EQ(compare_cell_int_jump(CMP_GT, &PLUS, &one, 2, true), 1);
    // Equality across unlike types has an answer, false, whereas ordering an integer against none
    // raises an error.
    EXPECT_FALSE(truthy(compare_cells(CMP_EQ, &PLUS, &one, &none)));
    EXPECT_THROW(compare_cells(CMP_LT, &PLUS, &one, &none), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_compare);

    // The throw and the results pushed so far leave the stack at no particular height, and the
    // checks below count cells from the bottom.
    test_support::reset_stacks();
    stack::push(&none);                    // the result slot
    stack::push(&one);
    // The raw form returns the answer and also writes it as a logic to the arguments slot, here
    // the none pushed first. Nothing is pushed or popped.
    EXPECT_EQ(compare_cells_raw(CMP_NE, &PLUS, &one, &two), 1);
    EXPECT_TRUE(truthy(stack::arguments()));
    EXPECT_EQ(stack::top(), stack::bottom() + 2);
    // The cell holding 1 is still on top, so it is the left operand here and its place takes the
    // logic.
    compare_top_int(CMP_GE, &PLUS, 1);
    EXPECT_EQ(type_of(stack::last_pushed()), TYPE_LOGIC);
}

TEST_F(fastops_test, block_picking_and_navigation) {
    cell b{TYPE_UNSET, 0, 0, 0};
    block::make_at(&b, 4);
    for (int32_t i = 10; i <= 30; i += 10) {
        cell v = integer_cell(i);
        block::append_copy(&b, &v);
    }
    struct pick_row { int32_t index; uint32_t type; int32_t value; };
    // Picking counts from 1, so 3 reaches the last value. Index 0, a negative index and one past
    // the tail give none, not an error.
    const pick_row picks[] = {{1, TYPE_INTEGER, 10}, {3, TYPE_INTEGER, 30}, {0, TYPE_NONE, 0},
                              {-1, TYPE_NONE, 0}, {4, TYPE_NONE, 0}};
    for (const pick_row& r : picks) {
        cell* c = pick_by_index(&b, r.index, &PLUS);
        ASSERT_EQ(type_of(c), r.type) << r.index;
        if (r.type != TYPE_INTEGER) continue;
        EXPECT_EQ(cell_ops::get_int(c), r.value);
    }

    struct nav_row { int32_t at; int code; uint32_t type; int32_t value; };
    // The first column is a head offset from 0, but NAV_INDEX answers from 1, so offset 1 gives 2.
    // Moving stops at the ends: next at the tail stays at 3, back at the head stays at 0.
    const nav_row navs[] = {
        {0, NAV_LENGTH, TYPE_INTEGER, 3}, {1, NAV_INDEX, TYPE_INTEGER, 2},
        {0, NAV_HEAD_Q, TYPE_LOGIC, 1}, {3, NAV_TAIL_Q, TYPE_LOGIC, 1},
        {3, NAV_NEXT, TYPE_BLOCK, 3}, {0, NAV_BACK, TYPE_BLOCK, 0}, {2, NAV_BACK, TYPE_BLOCK, 1},
        {2, NAV_HEAD, TYPE_BLOCK, 0}, {1, NAV_TAIL, TYPE_BLOCK, 3},
    };
    for (const nav_row& r : navs) {
        // Moving the head of a copy of the cell leaves b at its start for the following rows.
        cell at = b;
        set_series_head(&at, uint32_t(r.at));
        cell* c = series_navigate(&at, r.code, &PLUS);
        ASSERT_EQ(type_of(c), r.type) << r.code;
        // A block result is judged by its head offset, since navigation changes the position and
        // not the contents.
        int32_t got = r.type == TYPE_INTEGER ? cell_ops::get_int(c)
                    : r.type == TYPE_LOGIC   ? int32_t(logic_value(c))
                                             : series_head(c);
        EXPECT_EQ(got, r.value) << r.code;
    }
}

}  // namespace
