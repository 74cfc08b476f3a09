// The text and value-construction natives: case change in place, views of
// a series as another type, pairs and points from numbers, new-line marks.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/numbers/logic.h"
#include "tests/unit/block_support.h"
#include "tests/unit/scalar_values.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using natives_values_test = eval_test;

// Checks the text and value-construction natives by calling them from C++ and looking at the cells
// they leave. For strings and blocks it also compares series nodes, since a native that copied its
// argument could show the right content and still be wrong. datatype_value supplies the datatype
// arguments for as, and marks turns the new-line flags of a block into a string of 0 and 1 for
// comparison. Refused arguments arrive as a thrown unwind, and last_error tells which rule was
// broken.
cell datatype_value(uint32_t type) {
    cell c;
    datatype::make_at(&c, type);
    return c;
}

// A part of -1 means that /part is left out. A part longer than the text is cut to its length, so
// 9 on abc changes all three characters.
TEST_F(natives_values_test, case_change_is_in_place) {
    struct row { bool upper; const char* text; int32_t part; const char* expected; };
    const row rows[] = {
        {true, "abc", -1, "ABC"},
        {true, "abc", 1, "Abc"},
        {true, "abc", 9, "ABC"},
        {false, "ÀB\xC3\xBF", -1, "àb\xC3\xBF"},
        {true, "\xC3\xBF", -1, "\xC5\xB8"},  // ÿ widens to Ÿ
    };
    for (const row& r : rows) {
        cell s = make_string(r.text);
        natives::entry_fn fn = r.upper ? natives::uppercase_star : natives::lowercase_star;
        cell result = r.part < 0 ? call_checked(fn, {s}, {-1})
                                 : call_checked(fn, {s, integer_cell(r.part)}, {1});
        EXPECT_EQ(series_node(&result), series_node(&s)) << &r - rows;  // the same string
        // Reads s and not the result, because the caller's own string must have changed. This
        // holds even where ÿ, U+00FF, becomes U+0178 and no longer fits in one byte.
        EXPECT_EQ(utf8_of(s), r.expected) << &r - rows;
    }
    // A character has no series to change, so the converted one is simply the result.
    cell c = call_checked(natives::lowercase_star, {cell{TYPE_CHAR, 0, 'A', 0}}, {-1});
    EXPECT_TRUE(same_cell(c, cell{TYPE_CHAR, 0, 'a', 0}));
    EXPECT_THROW(call_checked(natives::uppercase_star, {integer_cell(1)}, {-1}), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

TEST_F(natives_values_test, as_shares_the_series) {
    cell file = make_string("file", TYPE_FILE);
    // Moves the position to 1, to show that the view keeps the index as well as the node.
    set_series_head(&file, 1);
    cell s = call_checked(natives::as_star, {datatype_value(TYPE_STRING), file});
    EXPECT_EQ(type_of(&s), uint32_t(TYPE_STRING));
    EXPECT_EQ(series_head(&s), 1);
    EXPECT_EQ(series_node(&s), series_node(&file));
    cell b = blk("1 2");
    // The target type may also be given by an example value. Just its type counts, so an empty
    // paren will do.
    cell p = call_checked(natives::as_star, {blk("", TYPE_PAREN), b});
    EXPECT_EQ(type_of(&p), uint32_t(TYPE_PAREN));
    EXPECT_EQ(series_node(&p), series_node(&b));

    struct row { cell type, spec; };
    // Text and blocks cannot be viewed as each other, and a block cannot be viewed as a hash
    // although paren works. The calls below turn the argument check off, so these errors come from
    // the native.
    const row bad[] = {
        {datatype_value(TYPE_BLOCK), make_string("x")},
        {make_string("x"), blk("1")},
        {datatype_value(TYPE_HASH), blk("1")},
    };
    for (const row& r : bad) {
        last_error.id = err::internal_not_done;
        EXPECT_THROW(call_checked(natives::as_star, {r.type, r.spec}, {}, false), unwind);
        EXPECT_EQ(last_error.id, err::script_not_same_class) << &r - bad;
    }
}

TEST_F(natives_values_test, pairs_and_points_from_numbers) {
    // Fractions are cut towards zero: -1.9 becomes -1, where rounding down would give -2.
    cell p = call_checked(natives::as_pair_star, {float_value(1.9), float_value(-1.9)});
    EXPECT_TRUE(same_cell(p, pair_value(1, -1)));
    cell q = call_checked(natives::as_pair_star, {integer_cell(3), float_value(2147483647.0)});
    EXPECT_TRUE(same_cell(q, pair_value(3, INT32_MAX)));
    const double inf = std::numeric_limits<double>::infinity();
    // None of these fits a 32-bit integer, and converting such a double is undefined in C++, so
    // they must be refused before the conversion. The largest value that fits, 2147483647.0, is
    // accepted above.
    for (double bad : {inf, std::numeric_limits<double>::quiet_NaN(), 3e9}) {
        last_error.id = err::internal_not_done;
        EXPECT_THROW(call_checked(natives::as_pair_star, {integer_cell(1), float_value(bad)}), unwind);
        EXPECT_EQ(last_error.id, err::script_invalid_arg) << bad;
    }
    cell two = call_checked(natives::as_point2D_star, {integer_cell(1), integer_cell(2)});
    EXPECT_TRUE(same_cell(two, point_value({1.0f, 2.0f})));
    // Points hold single floats and do not refuse large numbers as pairs do: 1e300 becomes
    // infinity.
    cell three = call_checked(natives::as_point3D_star,
                             {float_value(0.1), integer_cell(-2), float_value(1e300)});
    EXPECT_TRUE(same_cell(three, point_value({0.1f, -2.0f, float(inf)})));
}

// Counts from the start of the series whatever the position of b, so that marks set before the
// position by mistake would show up too.
std::string marks(cell b) {
    std::string out;
    for (cell* c = block::zs_abs_at(&b, 0); c < block::zs_tail(&b); c++)
        out += cell_ops::new_line_q(c) ? '1' : '0';
    return out;
}

// With /skip 2, every second value from the position gets the flag and those between get its
// opposite. That is why false from index 0 gives 0101 on a block that had no marks, the same as
// true from index 1. Values before the position are left alone.
TEST_F(natives_values_test, new_line_marks) {
    struct row { int32_t index; bool on; bool all; int32_t skip; const char* expected; };
    const row rows[] = {
        {0, true, false, 0, "1000"},
        {1, true, false, 0, "0100"},
        {4, true, false, 0, "0000"},  // at the tail: nothing
        {0, true, false, 2, "1010"},
        {1, true, true, 0, "0111"},
        {0, false, false, 2, "0101"},
        {1, true, false, 2, "0101"},
    };
    for (const row& r : rows) {
        cell b = blk("1 2 3 4");
        cell position = at(b, r.index);
        cell flag = logic_value(r.on);
        // The 2 is the index of the skip argument, after the position and the flag. A skip of 0 in
        // the table means that /skip is absent.
        std::vector<int32_t> refs{r.all ? 0 : -1, r.skip ? 2 : -1};
        cell result = r.skip ? call_checked(natives::new_line_star,
                                           {position, flag, integer_cell(r.skip)}, refs)
                             : call_checked(natives::new_line_star, {position, flag}, refs);
        EXPECT_EQ(series_head(&result), r.index) << &r - rows;
        EXPECT_EQ(marks(b), r.expected) << &r - rows;
        cell q = call_checked(natives::new_line_q_star, {position});
        // For the row at the tail, index 4 reads the string's closing null, which is not 1, so
        // new-line? must answer false there.
        EXPECT_EQ(logic_value(&q), uint32_t(r.expected[r.index] == '1')) << &r - rows;
    }
    // A real skip of zero is an error, not a request to mark nothing.
    EXPECT_THROW(call_checked(natives::new_line_star,
                             {blk("1"), logic_value(true), integer_cell(0)}, {-1, 2}),
                 unwind);
    EXPECT_EQ(last_error.id, err::script_out_of_range);
}

}  // namespace
