/*
 * Exercises hash! through its make, find, copy, append and sort actions, fetched from the datatype
 * table by type and action number. Each case builds a hash with make_hash, may change it, then
 * looks a key up with found to see whether the lookup still agrees with the cells.
 */
#include <gtest/gtest.h>

#include "runtime/core/block.h"
#include "runtime/eval/actions.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class hash_test : public eval_test {
protected:
    cell make_hash(cell spec) {
        cell proto;
        datatype::make_at(&proto, TYPE_HASH);
        auto make = datatype::implementation<action_sig::make>(TYPE_HASH, ACT_MAKE);
        return *make(&proto, &spec, TYPE_HASH);
    }
    // A hit molds from the match to the tail, so b in [a b c] gives [b c]; a miss molds as none.
    std::string found(cell h, cell key) {
        auto find = datatype::implementation<action_sig::find>(TYPE_HASH, ACT_FIND);
        return molded(*find(&h, &key, {}));
    }
};

}  // namespace

TEST_F(hash_test, made_from_a_block_or_a_size) {
    cell h = make_hash(first_of("[a b c]"));
    EXPECT_EQ(molded(h), "make hash! [a b c]");
    EXPECT_EQ(molded(h, false, true), "a b c");
    // A negative size is accepted and gives an empty hash.
    EXPECT_EQ(molded(make_hash(cell{TYPE_INTEGER, 0, uint32_t(-5), 0})), "make hash! []");
    EXPECT_EQ(found(h, first_of("[b]")), "make hash! [b c]");
}

TEST_F(hash_test, a_copy_at_the_head_has_a_table_of_its_own) {
    cell h = make_hash(first_of("[1 2 3]"));
    auto copy = datatype::implementation<action_sig::copy>(TYPE_HASH, ACT_COPY);
    cell c = *copy(&h, stack::push_star(), nullptr, false, nullptr);
    cell four{TYPE_INTEGER, 0, 4, 0};
    auto append = datatype::implementation<action_sig::append>(TYPE_HASH, ACT_APPEND);
    append(&c, &four, -1, false, 1, true);
    // Only the copy received 4, so the original must still miss it.
    EXPECT_EQ(found(h, four), "none");
    EXPECT_EQ(found(c, four), "make hash! [4]");
}

TEST_F(hash_test, sorted_hashes_find_in_the_new_order) {
    cell h = make_hash(first_of("[3 1 2]"));
    auto sort = datatype::implementation<action_sig::sort>(TYPE_HASH, ACT_SORT);
    sort(&h, false, nullptr, nullptr, nullptr, false, false, false);
    // Sorting moves 2 from index 2 to index 1; a position left from before would land on 3.
    EXPECT_EQ(found(h, cell{TYPE_INTEGER, 0, 2, 0}), "make hash! [2 3]");
}
