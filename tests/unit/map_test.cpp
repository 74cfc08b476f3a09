/*
 * Checks maps by calling the actions registered for the map type directly, without running a
 * script. The fixture parses short source texts into cells, makes maps from them, and reads,
 * writes or removes entries; results are compared as counts or molded text. Map cells are passed
 * by value, yet a change made through one copy shows in the caller's, because the copies share one
 * underlying map.
 */
#include <gtest/gtest.h>

#include "runtime/core/block.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/eval/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/error_state.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class map_test : public eval_test {
protected:
    cell make_map(const std::string& spec_text) {
        cell spec = first_of(spec_text);
        cell proto;
        datatype::make_at(&proto, TYPE_MAP);
        cell m = *datatype::implementation<action_sig::make>(TYPE_MAP, ACT_MAKE)(&proto, &spec, TYPE_MAP);
        // The slot hangs off the root, so a collection during the test cannot take the map's data.
        cell* slot = block::make_in(&root_cell, 1);  // kept for the test's length
        *slot = m;
        return m;
    }
    std::string get(cell m, const char* key) {
        cell k = first_of(key);
        cell path = NONE_CELL;
        auto path_step = datatype::implementation<action_sig::eval_path>(TYPE_MAP, ACT_EVAL_PATH);
        // A null value argument makes the path step a read; `set` passes a value to the same
        // action to write.
        return molded(*path_step(&m, &k, nullptr, &path, nullptr, nullptr, 0, false, false, true, false));
    }
    void set(cell m, const char* key, cell value) {
        cell k = first_of(key);
        cell path = NONE_CELL;
        auto path_step = datatype::implementation<action_sig::eval_path>(TYPE_MAP, ACT_EVAL_PATH);
        path_step(&m, &k, &value, &path, nullptr, nullptr, 0, false, false, true, false);
    }
    void remove_key(cell m, const char* key) {
        cell k = first_of(key);
        datatype::implementation<action_sig::remove>(TYPE_MAP, ACT_REMOVE)(&m, nullptr, &k);
    }
};

}  // namespace

TEST_F(map_test, repeated_keys_update_the_first_entry_and_words_match_any_case) {
    cell m = make_map("[a 1 b 2 a 3]");
    EXPECT_EQ(map::count(&m), 2);
    // The second "a" changes the value but not the position, so "a" still comes before "b".
    EXPECT_EQ(molded(m), "#[\n    a: 3\n    b: 2\n]");
    EXPECT_EQ(get(m, "A"), "3");
    EXPECT_EQ(get(m, "c"), "none");
    EXPECT_EQ(molded(make_map("[]")), "#[]");
}

TEST_F(map_test, removed_entries_keep_their_place_and_come_back) {
    cell m = make_map("[a 1 b 2]");
    remove_key(m, "a");
    // The count leaves out the removed entry although its place is kept, which is why "a" molds
    // first again once it is set.
    EXPECT_EQ(map::count(&m), 1);
    EXPECT_EQ(get(m, "a"), "none");
    set(m, "a", cell{TYPE_INTEGER, 0, 5, 0});
    EXPECT_EQ(map::count(&m), 2);
    EXPECT_EQ(molded(m), "#[\n    a: 5\n    b: 2\n]");
}

TEST_F(map_test, equality_ignores_order_and_odd_blocks_are_refused) {
    cell a = make_map("[x 1 y 2]");
    cell b = make_map("[y 2 X 1]");
    EXPECT_TRUE(actions::compare(&a, &b, COMP_EQUAL));
    cell c = make_map("[x 1 y 3]");
    EXPECT_FALSE(actions::compare(&a, &c, COMP_EQUAL));
    // Three values leave "b" without a partner.
    EXPECT_THROW(make_map("[a 1 b]"), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_arg);
    reset_stacks();
}

TEST_F(map_test, map_literals_load_with_their_table) {
    cell m = first_of("#[a 1 b 2 a 3]");
    ASSERT_EQ(type_of(&m), uint32_t(TYPE_MAP));
    // The literal is loaded without the make action, so this shows that loading merges repeated
    // keys too.
    EXPECT_EQ(map::count(&m), 2);
    EXPECT_EQ(get(m, "b"), "2");
}
