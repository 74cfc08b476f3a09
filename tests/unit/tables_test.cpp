/*
 * Runs two runtime tables past their first capacity and checks that growth keeps them usable. The
 * tables outlive a single test, so the tests give back the slots and records they take. The second
 * test also needs the record table still at its first capacity when it starts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/base/externals.h"
#include "runtime/base/series.h"
#include "runtime/core/slots.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

class tables_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

TEST_F(tables_test, slot_handles_are_reused_and_the_table_doubles_when_full) {
    cell v{TYPE_INTEGER, 0, 42, 0};
    uint32_t a = slots::store(&v);
    slots::free(a);
    EXPECT_EQ(slots::store(&v), a);

    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < slots::FIRST_CAPACITY; i++) {
        cell n{TYPE_INTEGER, 0, i, 0};
        handles.push_back(slots::store(&n));
    }
    // The slot in a is still taken, so FIRST_CAPACITY more stores cannot fit and must double the
    // table. Dividing by 16 turns its size into a number of cells.
    EXPECT_GE(series_buffer_of(&slots::sl.table)->size / 16, 2 * slots::FIRST_CAPACITY);
    for (uint32_t i = 0; i < handles.size(); i++)
        EXPECT_EQ(uint32_t(integer_value(slots::get(handles[i]))), i);
    for (uint32_t h : handles) slots::free(h);
    slots::free(a);
}

TEST_F(tables_test, external_records_grow_when_the_last_free_record_is_taken) {
    static int released = 0;
    uint32_t kind = externals::register_kind("test", [](node) { released++; });
    // If the table had grown earlier, the loop would add nothing and the count below would fail.
    std::vector<int32_t> records;
    while (externals::ext.capacity == externals::FIRST_CAPACITY) records.push_back(externals::add(1, kind));
    EXPECT_EQ(records.size(), externals::FIRST_CAPACITY);  // the 1000th record grows the array
    EXPECT_EQ(externals::ext.capacity, 2 * externals::FIRST_CAPACITY);
    for (int32_t r : records) externals::remove(r, true);
    EXPECT_EQ(released, int(records.size()));
}
