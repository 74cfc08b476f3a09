// print, prin, stats, recycle, wait, now and the environment natives,
// called the way the interpreter calls them.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "runtime/base/error_state.h"
#include "runtime/base/fire.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/symbol.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/natives/natives_memory.h"
#include "runtime/natives/natives_print.h"
#include "tests/unit/natives_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using system_natives_test = eval_test;

// The values are copied into a new block, so the cells passed in may be temporaries.
cell block_of(std::initializer_list<cell> values) {
    cell b;
    block::make_at(&b, 4);
    for (const cell& v : values) block::append_copy(&b, &v);
    return b;
}

// A reduce without an interpreter: values are taken as they are, a paren
// is printed as a block of its own (a print nested inside the reduction),
// none fails as an error inside the reduction would.
uint32_t literal_reduce(bool, const int32_t* refs) {
    // The first refinement entry is the argument slot of the block to append to. Appending through
    // a copy of that cell still reaches the caller's block, because the copy refers to the same
    // series.
    cell source = *stack::arg(0);
    cell out = *stack::arg(refs[0]);
    for (int32_t i = series_head(&source); i < block::zs_length(&source); i++) {
        cell v = *block::zs_abs_at(&source, uint32_t(i));
        // Values before the none have already been appended, so the caller is left with a
        // half-filled target to clear.
        if (type_of(&v) == TYPE_NONE) fire(err::math_zero_divide);
        if (type_of(&v) == TYPE_PAREN) {
            // Only the copy changes type; the source keeps its paren. The inner print runs while
            // the outer one is still collecting values, and nothing is appended for the paren
            // itself.
            cell_ops::set_type(&v, TYPE_BLOCK);
            call_native(natives::print_star, {v});
            continue;
        }
        block::append_copy(&out, &v);
    }
    stack::set_last(&out);
    return 0;
}

// Puts literal_reduce into slot 35 of the native table, where print finds its reduce, for as long
// as the object lives. The destructor restores the old entry even when a test throws or leaves
// early through an ASSERT.
class literal_reduce_installed {
public:
    literal_reduce_installed() : saved(natives::nt.table[35]) { natives::nt.table[35] = literal_reduce; }
    ~literal_reduce_installed() { natives::nt.table[35] = saved; }

private:
    natives::entry_fn saved;
};

uint32_t print_buffer_length() { return series_buffer_of(&natives::nt.print_buffer)->length(); }

TEST_F(system_natives_test, print_and_prin_write_forms_and_track_the_line_end) {
    print_capture out;
    call_native(natives::prin_star, {make_string("a")});
    EXPECT_EQ(natives::last_lf_q, 0u);
    call_native(natives::prin_star, {make_string("b")});
    cell s = make_string("xyz");
    // Printing starts at the series position, so xyz from position 1 gives yz.
    set_series_head(&s, 1);
    call_native(natives::print_star, {s});
    EXPECT_EQ(natives::last_lf_q, 1u);
    set_series_head(&s, 9);  // a position past the tail prints nothing
    call_native(natives::print_star, {s});
    cell r = call_native(natives::print_star, {integer_cell(42)});
    EXPECT_EQ(type_of(&r), uint32_t(TYPE_UNSET));
    // The two prin calls give ab on one line, the first print adds yz and a line end, and the
    // print past the tail adds just its line end.
    EXPECT_EQ(print_capture::text(), "abyz\n\n42\n");
}

TEST_F(system_natives_test, print_of_a_block_forms_its_values_with_spaces_and_nests) {
    literal_reduce_installed reduce;
    print_capture out;
    // Values are formed, not molded, so the string appears without quotes.
    call_native(natives::print_star, {block_of({integer_cell(2), make_string("a")})});
    cell inner = block_of({integer_cell(2), integer_cell(3)});
    cell_ops::set_type(&inner, TYPE_PAREN);
    // The inner print finishes its line before the outer one writes, so 2 3 comes first, and the
    // outer line holds only 1 and 4.
    call_native(natives::print_star, {block_of({integer_cell(1), inner, integer_cell(4)})});
    EXPECT_EQ(print_capture::text(), "2 a\n2 3\n1 4\n");
    // Length and head are both back at zero, so the nested print has left no values behind and no
    // moved start position.
    EXPECT_EQ(print_buffer_length(), 0u);
    EXPECT_EQ(series_head(&natives::nt.print_buffer), 0);
}

TEST_F(system_natives_test, an_error_while_reducing_leaves_the_print_buffer_as_it_was) {
    literal_reduce_installed reduce;
    print_capture out;
    // The 1 reaches the print buffer before the none raises the error. If it stayed there, the
    // later print of 1 and 2 would show it too.
    cell failing = block_of({integer_cell(1), none_value[0]});
    EXPECT_THROW(call_native(natives::print_star, {failing}), unwind);
    EXPECT_EQ(last_error.id, err::math_zero_divide);
    // Clears the stacks after the unwound call before natives are called again.
    reset_stacks();
    EXPECT_EQ(print_buffer_length(), 0u);
    EXPECT_EQ(series_head(&natives::nt.print_buffer), 0);
    call_native(natives::print_star, {block_of({integer_cell(1), integer_cell(2)})});
    EXPECT_EQ(print_capture::text(), "1 2\n");
}

TEST_F(system_natives_test, stats_gives_the_bytes_in_use_and_the_figures) {
    cell bytes = call_native(natives::stats_star, {});
    EXPECT_EQ(type_of(&bytes), uint32_t(TYPE_INTEGER));
    EXPECT_GT(cell_ops::get_int(&bytes), 0);

    // In a refinement list -1 means not given and 0 or more means given. The second entry asks for
    // the figures as a block.
    cell info = call_native(natives::stats_star, {}, {-1, 0});
    ASSERT_EQ(type_of(&info), uint32_t(TYPE_BLOCK));
    ASSERT_EQ(block::zs_length(&info), 5);  // nodes, series, big series, total, heap
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(type_of(block::zs_abs_at(&info, i)), uint32_t(TYPE_BLOCK));

    // Static, because a lambda without captures cannot reach an automatic variable that it
    // changes.
    static int shown = 0;
    natives::show_memory_stats = [](cell* figures) { shown = block::zs_length(figures); };
    cell r = call_native(natives::stats_star, {}, {0, 0});
    EXPECT_EQ(type_of(&r), uint32_t(TYPE_UNSET));
    EXPECT_EQ(shown, 5);
    natives::show_memory_stats = nullptr;
    // With no display function installed, asking for the display raises not-done.
    EXPECT_THROW(call_native(natives::stats_star, {}, {0, -1}), unwind);
    EXPECT_EQ(last_error.id, err::internal_not_done);
}

TEST_F(system_natives_test, recycle_switches_the_collector_and_collects_even_when_it_is_off) {
    bool was = collector::gc.active;
    // The second entry is the off refinement; the plain call below must still add one collection
    // cycle.
    call_native(natives::recycle_star, {}, {-1, 0});
    EXPECT_FALSE(collector::gc.active);
    uint32_t cycles = collector::gc.cycles;
    cell bytes = call_native(natives::recycle_star, {});
    EXPECT_EQ(collector::gc.cycles, cycles + 1);
    EXPECT_EQ(type_of(&bytes), uint32_t(TYPE_INTEGER));
    // The equality holds only while nothing is allocated between the two calls: recycle returns
    // the bytes in use after collecting, and stats has to find the same number.
    cell after = call_native(natives::stats_star, {});
    EXPECT_EQ(cell_ops::get_int(&after), cell_ops::get_int(&bytes));
    call_native(natives::recycle_star, {}, {0, 0});  // /on is tested first
    EXPECT_TRUE(collector::gc.active);
    // The collector switch is global, so the setting found at the start is put back for later
    // tests.
    collector::gc.active = was;
}

TEST_F(system_natives_test, wait_takes_seconds_and_refuses_other_values) {
    auto start = std::chrono::steady_clock::now();
    cell r = call_native(natives::wait_star, {integer_cell(0)});
    EXPECT_EQ(type_of(&r), uint32_t(TYPE_NONE));
    call_native(natives::wait_star, {double_cell(TYPE_TIME, 0.02)});
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clock started before the zero wait, so both calls count. Together they must take at
    // least 1 ms more than the 20 ms asked for.
    EXPECT_GE(took, 0.021);
    EXPECT_LT(took, 1.0);
    // A percent is refused even though it holds a number like a time does.
    const cell refused[] = {double_cell(TYPE_PERCENT, 0.1), block_of({integer_cell(1)}), none_value[0]};
    for (const cell& v : refused) {
        EXPECT_THROW(call_native(natives::wait_star, {v}), unwind);
        EXPECT_EQ(last_error.id, err::script_invalid_arg);
    }
}

// The order is that of the refinement list now_star reads, so each name is an index into it. The
// list in now_with has ten entries to match.
enum { YEAR, MONTH, DAY, TIME, ZONE, DATE, WEEKDAY, YEARDAY, PRECISE, UTC };

cell now_with(std::initializer_list<int> given) {
    std::vector<int32_t> refs(10, -1);
    for (int r : given) refs[size_t(r)] = 0;
    return call_native(natives::now_star, {}, refs);
}

TEST_F(system_natives_test, now_refuses_two_fields_unless_time_and_precise_are_among_them) {
    // The last case fails because of zone and weekday; utc by itself does not count as a second
    // field, as the day with utc below shows.
    const std::initializer_list<int> refused[] = {{YEAR, MONTH}, {DATE, TIME}, {PRECISE, YEARDAY},
                                                  {ZONE, WEEKDAY, UTC}};
    for (auto combination : refused) {
        EXPECT_THROW(now_with(combination), unwind);
        EXPECT_EQ(last_error.id, err::script_bad_refines);
    }
    // Time and precise together lift the refusal even for a third field, and the result is then
    // the year, an integer.
    cell t = now_with({TIME, PRECISE, YEAR});
    EXPECT_EQ(type_of(&t), uint32_t(TYPE_INTEGER));  // the year is read first
    // Nothing is compared here: an unwind thrown by the call would fail the test.
    now_with({DAY, UTC});
}

TEST_F(system_natives_test, now_reads_one_clock_for_date_time_and_zone) {
    time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    cell year = now_with({YEAR});
    // The two clock readings happen at different moments and may fall on either side of a new
    // year, hence the tolerance of one.
    EXPECT_NEAR(cell_ops::get_int(&year), local.tm_year + 1900, 1);
    cell weekday = now_with({WEEKDAY});
    EXPECT_GE(cell_ops::get_int(&weekday), 1);
    EXPECT_LE(cell_ops::get_int(&weekday), 7);

    cell date = now_with({});
    ASSERT_EQ(type_of(&date), uint32_t(TYPE_DATE));
    // Bit 16 is set in a date that carries a time and clear in a date alone, as the test of the
    // date with utc below shows.
    EXPECT_TRUE(date_bits(&date) & (1u << 16));
    cell zone = now_with({ZONE});
    // The date's time excludes the zone offset, so adding the zone has to land inside one local
    // day. At 00:30 in zone +01:00 the stored time is -1800, and adding 3600 gives 1800.
    double local_seconds = cell_ops::get_double(&date) + cell_ops::get_double(&zone);
    EXPECT_GE(local_seconds, 0.0);
    EXPECT_LT(local_seconds, 86400.0);

    cell day = now_with({DATE, UTC});
    // One mask checks two things: no time flag, and zero in the low seven bits, which are also
    // zero for the full date in UTC.
    EXPECT_EQ(date_bits(&day) & ((1u << 16) | 0x7Fu), 0u);
    EXPECT_EQ(cell_ops::get_double(&day), 0.0);
    cell utc = now_with({UTC});
    EXPECT_EQ(date_bits(&utc) & 0x7Fu, 0u);

    cell whole = now_with({TIME});
    cell precise = now_with({TIME, PRECISE});
    EXPECT_EQ(type_of(&precise), uint32_t(TYPE_TIME));
    double s = cell_ops::get_double(&whole);
    // Without precise the time has no fraction, so cutting it to an integer changes nothing.
    EXPECT_EQ(s, double(int64_t(s)));
    double p = cell_ops::get_double(&precise);
    EXPECT_LT(p, 86400.0);
    // 100-nanosecond steps: ten million of them a second.
    double units = p * 1e7;
    // Adding 0.5 before the cut rounds to the nearest step. The tolerance absorbs floating-point
    // error: near 86400 seconds, neighbouring doubles are about 0.00015 of a step apart.
    EXPECT_NEAR(units, double(int64_t(units + 0.5)), 0.01);
}

cell word_cell(const char* name) { return cell{TYPE_WORD, 0, symbol::make(name), 0}; }

TEST_F(system_natives_test, environment_variables_are_set_read_removed_and_listed) {
    cell r = call_native(natives::set_env_star, {make_string("ZEF_T"), make_string("1")});
    EXPECT_EQ(utf8_of(r), "1");
    cell got = call_native(natives::get_env_star, {word_cell("ZEF_T")});
    ASSERT_EQ(type_of(&got), uint32_t(TYPE_STRING));
    EXPECT_EQ(utf8_of(got), "1");
    // Names are case-sensitive: ZEF_T is set, yet zef_t gives none.
    cell other_case = call_native(natives::get_env_star, {make_string("zef_t")});
    EXPECT_EQ(type_of(&other_case), uint32_t(TYPE_NONE));

    // An empty string sets a variable with an empty value, which reads back as a string; a none
    // value removes the variable, which then reads as none.
    call_native(natives::set_env_star, {make_string("ZEF_EMPTY"), make_string("")});
    cell empty = call_native(natives::get_env_star, {make_string("ZEF_EMPTY")});
    EXPECT_EQ(utf8_of(empty), "");
    call_native(natives::set_env_star, {make_string("ZEF_T"), none_value[0]});
    got = call_native(natives::get_env_star, {make_string("ZEF_T")});
    EXPECT_EQ(type_of(&got), uint32_t(TYPE_NONE));
    // A NUL would cut the name short and reach another variable.
    call_native(natives::set_env_star, {make_string(std::string("ZEF_EMPTY\0x", 11)), make_string("2")});
    // The name given was 11 bytes: the nine of ZEF_EMPTY, a NUL and an x. The variable with the
    // short name must still be empty, not 2.
    EXPECT_EQ(utf8_of(call_native(natives::get_env_star, {make_string("ZEF_EMPTY")})), "");

    cell map = call_native(natives::list_env_star, {});
    ASSERT_EQ(type_of(&map), uint32_t(TYPE_MAP));
    bool home = false;
    // The map is read as a flat run of cells with each key followed by its value, hence the step
    // of two.
    for (int32_t i = 0; i < block::zs_length(&map); i += 2) {
        if (utf8_of(*block::zs_abs_at(&map, uint32_t(i))) != "HOME") continue;
        home = true;
        EXPECT_EQ(utf8_of(*block::zs_abs_at(&map, uint32_t(i + 1))), getenv("HOME"));
    }
    // HOME has to be set in the environment the tests run in.
    EXPECT_TRUE(home);
}

TEST_F(system_natives_test, checked_calls_refuse_arguments_of_other_types) {
    // The final true turns on the argument type checks. The calls in the other tests leave it out.
    EXPECT_THROW(call_native(natives::get_env_star, {integer_cell(1)}, {}, true), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
    // The name is a valid string here, so the refusal comes from the second argument.
    EXPECT_THROW(call_native(natives::set_env_star, {make_string("A"), integer_cell(1)}, {}, true),
                 unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

}  // namespace
