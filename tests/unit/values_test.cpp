/*
 * Checks how basic values form and mold, which of them count as true, how blocks compare, and how
 * certain runtime faults end the process. The form and mold helpers hand a fresh string buffer to
 * the dispatcher and read it back as a std::string. The fault checks run in child processes, since
 * the runtime exits there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"
#include "runtime/os/process.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

namespace {

// Each character is narrowed to a char, so the result is faithful only for text of single-byte
// characters, such as the ASCII expected here.
std::string text_of(cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    std::string out;
    for (uint32_t i = 0; i < b->length(); i++) out += char(string::char_at(b, i));
    return out;
}

std::string formed(cell value) {
    cell buffer;
    string::make_at(&buffer, 16);
    actions::dispatch_form(&value, &buffer, nullptr, NO_PART_LIMIT);
    return text_of(&buffer);
}

// With all set, values whose plain text reads like a word take the construction form: true becomes
// #(true) and logic! becomes #(logic!).
std::string molded(cell value, bool all = false) {
    cell buffer;
    string::make_at(&buffer, 16);
    actions::dispatch_mold(&value, &buffer, false, all, false, nullptr, NO_PART_LIMIT, 0);
    return text_of(&buffer);
}

class values_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

}  // namespace

TEST_F(values_test, constant_values_form_and_mold) {
    EXPECT_EQ(formed(TRUE_CELL), "true");
    EXPECT_EQ(formed(FALSE_CELL), "false");
    EXPECT_EQ(formed(NONE_CELL), "none");
    EXPECT_EQ(molded(NONE_CELL), "none");
    EXPECT_EQ(molded(TRUE_CELL, true), "#(true)");
    // An unset value forms to nothing at all, unlike none, which forms to its name.
    EXPECT_EQ(formed(UNSET_CELL), "");
}

TEST_F(values_test, datatypes_form_with_their_name) {
    cell t;
    datatype::make_at(&t, TYPE_LOGIC);
    EXPECT_EQ(formed(t), "logic");
    EXPECT_EQ(molded(t), "logic!");
    EXPECT_EQ(molded(t, true), "#(logic!)");
}

TEST_F(values_test, truthiness) {
    EXPECT_FALSE(truthy(&NONE_CELL));
    EXPECT_FALSE(truthy(&FALSE_CELL));
    EXPECT_TRUE(truthy(&TRUE_CELL));
    // Of the four constants, just none and false count as false. Unset counts as true.
    EXPECT_TRUE(truthy(&UNSET_CELL));
}

TEST_F(values_test, blocks_mold_their_cells_and_compare_by_content) {
    cell* b = block::make_in(&root_cell, 4);
    block::append_copy(b, &TRUE_CELL);
    block::append_copy(b, &NONE_CELL);
    cell buffer;
    string::make_at(&buffer, 16);
    // Molds the cells alone, so the text has no brackets around it.
    block::mold_cells(b, &buffer, false, false, false, nullptr, NO_PART_LIMIT, 0);
    EXPECT_EQ(text_of(&buffer), "true none");

    cell* same = block::clone(b, true, false);
    EXPECT_EQ(block::compare_cells(b, same, COMP_EQUAL), 0);
    // One extra cell at the end is enough to make blocks with an equal beginning unequal.
    block::append_copy(same, &FALSE_CELL);
    EXPECT_NE(block::compare_cells(b, same, COMP_EQUAL), 0);
    stack::pop(1);
}

// The faults that stop with a report of their own leave through the runtime's
// exit routine: status 0, and the exit hooks (the terminal's restore) run.
TEST(registry_death_test, faults_with_their_own_report_end_through_the_exit_routine) {
    void (*const faults[])() = {
        [] {
            const datatype::action_entry two[] = {nullptr, nullptr};
            datatype::register_entries(TYPE_NONE, 0, "none!", two, 2);
        },
        [] {
            cell target;
            string::load(reinterpret_cast<const uint8_t*>("a"), 1, &target, 7);
        },
    };
    for (auto fault : faults) {
        // The statement runs in a child process, so the exit hook and whatever the fault changes
        // do not reach the parent. Finding "restored" on its error output proves that the hook ran
        // before the exit.
        EXPECT_EXIT(
            {
                platform::on_exit([] { std::fprintf(stderr, "restored\n"); });
                fault();
            },
            ::testing::ExitedWithCode(0), "restored");
    }
}
