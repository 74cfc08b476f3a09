// The set operation natives: the pairing of datatypes, the refinements
// passed on, and the results of the block algorithm.
#include <gtest/gtest.h>

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/actions.h"
#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "tests/unit/block_support.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/scalar_values.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using natives_sets_test = replacing_test;

// Runs the set natives over blocks, hashes, bitsets, typesets, strings and dates, and compares
// mostly the molded results. Operands are built from text: blk loads a block, first_of takes a
// single value from one, and made passes a datatype and a spec through the make action. The two
// refinement integers are /case and then /skip, and PLAIN gives neither. The refusal test can also
// turn the argument check off, so that the natives' own type tests are reached.
const std::vector<int32_t> PLAIN{-1, -1};

cell datatype_value(uint32_t type) {
    cell c;
    datatype::make_at(&c, type);
    return c;
}

// The one value the text loads as.
cell first_of(const char* text) {
    // The text must hold at least one value, since an empty block has no first cell to copy.
    cell b = blk(text);
    return *block::zs_head(&b);
}

// Results keep the order in which values are first met. Words that differ only in case count as
// equal and the first spelling stays, unless /case is given. With /skip 2 the values are taken as
// pairs compared by their first member: a 3 is dropped because a 1 came earlier, giving [a 1 b 2 c
// 4].
TEST_F(natives_sets_test, block_sets) {
    struct row { natives::entry_fn fn; const char* a; const char* b; std::vector<int32_t> refs;
                 const char* expected; };
    const row rows[] = {
        {natives::union_star, "a b", "b c", PLAIN, "[a b c]"},
        {natives::intersect_star, "a b c", "b c d", PLAIN, "[b c]"},
        {natives::exclude_star, "a b c", "b", PLAIN, "[a c]"},
        {natives::difference_star, "a b c", "b c d", PLAIN, "[a d]"},
        {natives::union_star, "a A", "b", PLAIN, "[a b]"},
        {natives::union_star, "a A", "b", {0, -1}, "[a A b]"},
        {natives::union_star, "a 1 b 2 a 3", "c 4", {-1, 2}, "[a 1 b 2 c 4]"},
    };
    for (const row& r : rows) {
        // The 2 in refs[1] is the index of the cell holding the record size, after the two sets at
        // 0 and 1. It happens to equal the size passed, but the two are unrelated.
        cell result = r.refs[1] == -1
                          ? call_checked(r.fn, {blk(r.a), blk(r.b)}, r.refs)
                          : call_checked(r.fn, {blk(r.a), blk(r.b), integer_cell(2)}, r.refs);
        EXPECT_EQ(molded(result), r.expected) << natives::index_of(r.fn) << " row " << &r - rows;
    }
    cell u = call_checked(natives::unique_star, {blk("a b a c b")}, PLAIN);
    EXPECT_EQ(molded(u), "[a b c]");
    // A block and a hash may be combined. The check leaves open which block type results.
    cell mixed = call_checked(natives::union_star, {blk("a b"), blk("c", TYPE_HASH)}, PLAIN);
    EXPECT_TRUE(block::block_type_q(type_of(&mixed)));
    EXPECT_EQ(block::zs_length(&mixed), 3);
}

cell made(uint32_t type, const char* spec_text) {
    cell proto = datatype_value(type);
    cell spec = first_of(spec_text);
    return *actions::dispatch_make(&proto, &spec);
}

TEST_F(natives_sets_test, bitsets_typesets_and_dates) {
    define_basics();  // the datatype words that typeset specs name
    // Bits are numbered from the top of each byte. The letter a is 97, which is byte 12, bit 1, or
    // 40 in hexadecimal; b is 20 and c is 10. So the sets end in 60 and 30, their union in 70 and
    // their intersection in 20.
    cell ab = made(TYPE_BITSET, "\"ab\""), bc = made(TYPE_BITSET, "\"bc\"");
    struct row { natives::entry_fn fn; cell a, b; const char* expected; };
    // Typesets mold in their own order, not that of the operands, so char! comes first. Dates give
    // the signed time between them: from 6:00 to 7:30 the next day is 25:30, negative because the
    // earlier date is the first operand.
    const row rows[] = {
        {natives::union_star, ab, bc, "make bitset! #{00000000000000000000000070}"},
        {natives::intersect_star, ab, bc, "make bitset! #{00000000000000000000000020}"},
        {natives::exclude_star, ab, bc, "make bitset! #{00000000000000000000000040}"},
        {natives::union_star, made(TYPE_TYPESET, "[integer!]"), made(TYPE_TYPESET, "[char!]"),
         "make typeset! [char! integer!]"},
        {natives::difference_star, make_string("abc"), make_string("cde"), "\"abde\""},
        {natives::difference_star, first_of("2-Jan-2000"), first_of("1-Jan-2000"), "24:00:00"},
        {natives::difference_star, first_of("1-Jan-2000/6:00"), first_of("2-Jan-2000/7:30"),
         "-25:30:00"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(molded(call_checked(r.fn, {r.a, r.b}, PLAIN)), r.expected) << &r - rows;
    }
    cell plain = call_checked(natives::complement_q_star, {ab});
    EXPECT_EQ(logic_value(&plain), 0u);
    cell inverted = *actions::dispatch_complement(&ab);
    cell complemented = call_checked(natives::complement_q_star, {inverted});
    EXPECT_EQ(logic_value(&complemented), 1u);
}

TEST_F(natives_sets_test, sets_that_cannot_meet) {
    // Two types that are each allowed but cannot be paired give expect_val, while a type that the
    // operation does not take gives expect_arg. Dates work for difference but not for union, and
    // with check off it is the native itself that must refuse them.
    struct row { natives::entry_fn fn; cell a, b; bool check; err id; };
    const row rows[] = {
        {natives::union_star, make_string("ab"), blk("c"), true, err::script_expect_val},
        {natives::exclude_star, blk("c"), make_string("ab"), true, err::script_expect_val},
        {natives::union_star, integer_cell(1), integer_cell(2), true, err::script_expect_arg},
        {natives::union_star, first_of("1-Jan-2000"), first_of("2-Jan-2000"), false,
         err::script_expect_arg},
    };
    for (const row& r : rows) {
        last_error.id = err::internal_not_done;
        EXPECT_THROW(call_checked(r.fn, {r.a, r.b}, PLAIN, r.check), unwind) << &r - rows;
        EXPECT_EQ(last_error.id, r.id) << &r - rows;
    }
    EXPECT_THROW(call_checked(natives::complement_q_star, {blk("1")}, {}, false), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

}  // namespace
