// The set operation natives: the pairing of datatypes, the refinements
// passed on, and the results of the block algorithm.
#include <gtest/gtest.h>

#include "runtime/block.h"
#include "runtime/error_state.h"
#include "runtime/unwind.h"
#include "tests/unit/block_support.h"
#include "tests/unit/scalar_values.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using natives_sets_test = eval_test;

const std::vector<int32_t> PLAIN{-1, -1};

// The one value the text loads as.
cell first_of(const char* text) {
    cell b = blk(text);
    return *block::zs_head(&b);
}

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
        cell result = r.refs[1] == -1
                          ? call_checked(r.fn, {blk(r.a), blk(r.b)}, r.refs)
                          : call_checked(r.fn, {blk(r.a), blk(r.b), integer_cell(2)}, r.refs);
        EXPECT_EQ(molded(result), r.expected) << natives::index_of(r.fn) << " row " << &r - rows;
    }
    cell u = call_checked(natives::unique_star, {blk("a b a c b")}, PLAIN);
    EXPECT_EQ(molded(u), "[a b c]");
    cell mixed = call_checked(natives::union_star, {blk("a b"), blk("c", TYPE_HASH)}, PLAIN);
    EXPECT_TRUE(block::block_type_q(type_of(&mixed)));
    EXPECT_EQ(block::zs_length(&mixed), 3);
}

TEST_F(natives_sets_test, sets_that_cannot_meet) {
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
