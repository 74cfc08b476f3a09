// transcode over the lexer: its refinements and what each gives.
#include <gtest/gtest.h>

#include "runtime/core/block.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/natives_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using transcode_test = eval_test;

// These go to call_refined as plain numbers, so reordering the list changes which refinement a
// call gives.
enum { NEXT, ONE, PRESCAN, SCAN, PART, INTO, TRACE };

// transcode of the source with the refinements given; /part, /into and
// /trace take their argument cells in that order.
cell transcode(cell source, std::initializer_list<int> given, const cell* part = nullptr,
               const cell* into = nullptr, const cell* callback = nullptr, bool check = false) {
    // A pointer is enough to give its refinement: the /into and /trace calls below leave the list
    // empty. The order of these pushes is the order of the argument cells.
    std::vector<refined> with;
    if (part) with.push_back({PART, part});
    if (into) with.push_back({INTO, into});
    if (callback) with.push_back({TRACE, callback});
    return call_refined(natives::transcode_star, source, given, with, check);
}

// The form in which describe shows a datatype value, used for the /scan and /prescan results,
// which name a type instead of loading the token.
std::string dt(uint32_t type) { return "datatype:" + std::to_string(type); }

TEST_F(transcode_test, each_refinement_shapes_the_result) {
    struct row {
        const char* text;
        std::initializer_list<int> refinements;
        std::string expected;
    };
    // /next pairs the value with the rest of the source, but /one wins when both are given and
    // leaves the value alone. With /scan the pair holds the type instead. Malformed text such as
    // an unclosed block gives the error type as a result and does not throw, while source with no
    // token gives none.
    const row rows[] = {
        {"1 2", {}, "[int:1 int:2]"},
        {"", {}, "[]"},
        {"1 2", {ONE}, "int:1"},
        {"1 2", {NEXT}, "[int:1 \" 2\"]"},
        {"1 2", {NEXT, ONE}, "int:1"},
        {"[a b] c", {NEXT, SCAN}, std::string("[").append(dt(TYPE_BLOCK)).append(" \" c\"]")},
        {"[a", {PRESCAN}, dt(TYPE_ERROR)},
        {"[a b]", {PRESCAN}, dt(TYPE_BLOCK)},
        {"12ab", {SCAN}, dt(TYPE_ERROR)},
        {"x: 1", {SCAN}, dt(TYPE_SET_WORD)},
        {"", {SCAN}, "none"},
        {"", {PRESCAN}, "none"},
        {"  ", {SCAN}, "none"},
    };
    for (const row& r : rows)
        EXPECT_EQ(describe(transcode(make_string(r.text), r.refinements)), r.expected) << r.text;
}

TEST_F(transcode_test, part_limits_the_source_by_count_or_position) {
    cell one = integer_cell(1);
    EXPECT_EQ(describe(transcode(make_string("1 2"), {PART}, &one)), "[int:1]");
    cell source = make_string("ab cd ef");
    // The source now starts at "cd ef". A position is measured from there, so an end at 5 leaves 5
    // - 3 = 2 characters, "cd".
    set_series_head(&source, 3);
    cell end = source;
    set_series_head(&end, 5);
    EXPECT_EQ(describe(transcode(source, {PART}, &end)), "[word:cd]");
    set_series_head(&end, 1);  // before the source: nothing
    EXPECT_EQ(describe(transcode(source, {PART}, &end)), "[]");
    // A count past the end takes what is left.
    cell big = integer_cell(1000);
    EXPECT_EQ(describe(transcode(source, {PART}, &big)), "[word:cd word:ef]");
    // A position must be in a series of the source's type: a binary cannot limit a string, and the
    // call throws.
    cell other = make_binary("x");
    EXPECT_THROW(transcode(source, {PART}, &other), unwind);
    EXPECT_EQ(last_error.id, err::script_not_same_type);
}

TEST_F(transcode_test, binaries_are_scanned_without_their_byte_order_mark) {
    EXPECT_EQ(describe(transcode(make_binary("\xEF\xBB\xBF" "1 a"), {})), "[int:1 word:a]");
    // The rest is a position in the same binary, counted from its start, so the skipped mark is
    // included in it.
    cell r = transcode(make_binary("\xEF\xBB\xBF" "1 a"), {NEXT});
    ASSERT_EQ(type_of(&r), uint32_t(TYPE_BLOCK));
    EXPECT_EQ(describe(*block::zs_abs_at(&r, 0)), "int:1");
    EXPECT_EQ(series_head(block::zs_abs_at(&r, 1)), 4);  // the mark and "1"
    // Two bytes cover "1" and the space, so the second number is never reached.
    cell two = integer_cell(2);
    EXPECT_EQ(describe(transcode(make_binary("1 2"), {PART}, &two)), "[int:1]");
}

TEST_F(transcode_test, into_appends_to_the_given_block_and_returns_it) {
    cell target;
    block::make_at(&target, 4);
    cell x = integer_cell(9);
    block::append_copy(&target, &x);
    cell r = transcode(make_string("a 1"), {}, nullptr, &target);
    EXPECT_EQ(describe(r), "[int:9 word:a int:1]");
    // The same node means that the caller's block itself was filled, not a copy.
    EXPECT_EQ(series_node(&r), series_node(&target));
    // /one limits what is appended to one value; the result is still the whole block, not that
    // value.
    r = transcode(make_string("b 2"), {ONE}, nullptr, &target);
    EXPECT_EQ(describe(r), "[int:9 word:a int:1 word:b]");
}

// The runner is a plain function with no parameter for a log, so it finds the log through this
// pointer. The pointer must be set before a traced call.
struct trace_log {
    std::string events;
    static trace_log* current;
};
trace_log* trace_log::current = nullptr;

// Records every event and refuses to load integers.
bool refuse_integers(const cell*, cell* args) {
    std::string name = symbol::c_text(word_symbol(&args[lexer::ARG_EVENT]));
    trace_log::current->events += (trace_log::current->events.empty() ? "" : " ") + name;
    // False vetoes the event. Only the load of an integer is refused; its prescan and scan pass,
    // so the lexer still moves over the token.
    return !(name == "load" && type_of(&args[lexer::ARG_TOKEN]) == TYPE_INTEGER);
}

TEST_F(transcode_test, trace_hands_the_events_to_the_callback_which_can_veto_them) {
    trace_log log;
    trace_log::current = &log;
    // The interpreter's own runner is put back for later tests.
    lexer::callback_runner saved = lexer::callbacks.run_callback;
    lexer::callbacks.run_callback = refuse_integers;
    // The runner above ignores its first argument, so this cell only serves to turn /trace on.
    cell callback = TRUE_CELL;
    cell r = transcode(make_string("a 1 b"), {}, nullptr, nullptr, &callback);
    lexer::callbacks.run_callback = saved;
    EXPECT_EQ(describe(r), "[word:a word:b]");
    // Three tokens give three events each. The refused load of 1 is logged as well, since the name
    // is recorded before the answer.
    EXPECT_EQ(log.events, "prescan scan load prescan scan load prescan scan load");
}

TEST_F(transcode_test, checked_calls_refuse_other_types) {
    cell block_part;
    block::make_at(&block_part, 1);
    // With check on, argument types are tested: a block is no limit for /part, and further down an
    // integer is no source.
    EXPECT_THROW(transcode(make_string("1"), {}, &block_part, nullptr, nullptr, true), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
    EXPECT_THROW(transcode(integer_cell(1), {}, nullptr, nullptr, nullptr, true), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

}  // namespace
