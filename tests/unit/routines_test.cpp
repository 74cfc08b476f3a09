// The global routines and the type predicates, called at their entries with
// the argument cells of a frame, as a routine call leaves them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <unistd.h>

#include "library/routines.h"
#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "tests/unit/runtime_fixture.h"

namespace zef {
namespace {

cell int_cell(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }

// A routine answers in one of two places, so both are copied out before the frame goes; a test
// reads the one that suits the routine's result type.
struct call_result {
    cell value;     // the frame's first cell after the call
    int32_t machine;  // the machine result, for logic! and integer! routines
};

// Opens a frame named by the routine, pushes the arguments and calls the
// routine's body; the frame is dropped again on every way out.
call_result call(const char* name, std::initializer_list<cell> args) {
    test_support::ensure_runtime();
    const library::routine_def* def = library::find_routine(name);
    EXPECT_NE(def, nullptr) << name;
    stack::mark_native(word::load(name));
    // Declared after the frame is opened, so there is a frame to drop. Its destructor also runs
    // when the routine raises, which lets a test catch the error and go on with a balanced stack.
    struct drop {
        ~drop() { stack::drop_frame(); }
    } dropping;
    // Room for eight arguments; each slot points at the pushed cell, not at the caller's copy.
    routine::machine_value machine[8];
    int i = 0;
    for (const cell& a : args) machine[i++].c = stack::push(&a);
    // A routine without arguments still needs a first cell in its frame, because the result is
    // read from there.
    if (i == 0) stack::push(&UNSET_CELL);
    routine::machine_value r = def->fn(machine);
    // Both results are copied into the return value before the guard drops the frame.
    return {*stack::arguments(), r.i};
}

// Takes at most twelve bytes, the size of the buffer.
cell tuple(std::initializer_list<uint8_t> bytes) {
    uint8_t b[12];
    uint32_t n = 0;
    for (uint8_t x : bytes) b[n++] = x;
    return library::tuple_of(b, n);
}

::testing::AssertionResult same_cell(const cell& a, const cell& b) {
    // Compares the whole cell, header included, so two tuples with equal bytes but different
    // header bits are not the same.
    if (a.header == b.header && payload_word(&a, 1) == payload_word(&b, 1) &&
        payload_word(&a, 2) == payload_word(&b, 2) && payload_word(&a, 3) == payload_word(&b, 3))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << a.header << " " << payload_word(&a, 1)
                                         << " vs " << b.header << " " << payload_word(&b, 1);
}

TEST(routines, every_word_of_the_boot_code_has_a_body) {
    for (const char* name : {"quit-return", "set-quiet", "set-slot-quiet", "shift-right",
                             "shift-left", "shift-logical", "last-lf?", "get-current-dir",
                             "set-current-dir", "create-dir", "exists?", "os-info", "as-color",
                             "as-ipv4", "as-rgba", "count-chars", "stack-size?", "pick-stack",
                             "frame-index?", "collect-calls", "tracing?", "read-clipboard",
                             "write-clipboard", "write-stdout", "active?", "series-cycles",
                             "nodes-cycles", "interpreted?", "float-pretty"}) {
        const library::routine_def* def = library::find_routine(name);
        ASSERT_NE(def, nullptr) << name;
        EXPECT_NE(def->fn, nullptr) << name;
    }
    // An exact count: adding or removing a predicate means changing this number too.
    EXPECT_EQ(library::predicate_routines().count, 62u);
}

TEST(routines, shifts) {
    struct row {
        const char* routine;
        int32_t data, bits, expected;
    };
    // The count is not taken modulo 32: 1 shifted left by 32 gives 0, and -1 shifted right by 40
    // stays -1, or becomes 0 when the shift is logical. A negative count leaves the data as it
    // was. For -8 the logical shift works on 0xFFFFFFF8, and one bit to the right gives
    // 0x7FFFFFFC, which is 2147483644.
    const row rows[] = {
        {"shift-left", 1, 31, INT32_MIN}, {"shift-left", 1, 32, 0},
        {"shift-right", -8, 1, -4},       {"shift-logical", -8, 1, 2147483644},
        {"shift-right", -1, 40, -1},      {"shift-logical", -1, 40, 0},
        {"shift-right", 8, -3, 8},        {"shift-right", 16, 2, 4},
    };
    for (const row& r : rows) {
        call_result c = call(r.routine, {int_cell(r.data), int_cell(r.bits)});
        EXPECT_EQ(type_of(&c.value), uint32_t(TYPE_INTEGER)) << r.routine;
        EXPECT_EQ(cell_ops::get_int(&c.value), r.expected) << r.routine << " " << r.data << " " << r.bits;
    }
}

TEST(routines, colour_and_address_tuples) {
    EXPECT_TRUE(same_cell(call("as-color", {int_cell(256), int_cell(1), int_cell(2)}).value,
                          tuple({0, 1, 2})));
    // Here each component counts by its low byte: 256, 257 and 258 become 0, 1 and 2, with no
    // carry into a neighbour, unlike as-ipv4 below.
    EXPECT_TRUE(same_cell(call("as-color", {int_cell(256), int_cell(257), int_cell(258)}).value,
                          tuple({0, 1, 2})));
    // Components are not cut to a byte: 300 spills into the next one.
    EXPECT_TRUE(same_cell(
        call("as-ipv4", {int_cell(1), int_cell(300), int_cell(0), int_cell(0)}).value,
        tuple({1, 44, 1, 0})));
    // 256 leaves 0 in its own byte and 1 in the next. In the case above 300 is 256 + 44, hence 44
    // followed by 1.
    EXPECT_TRUE(same_cell(
        call("as-ipv4", {int_cell(256), int_cell(0), int_cell(0), int_cell(0)}).value,
        tuple({0, 1, 0, 0})));
    EXPECT_TRUE(same_cell(
        call("as-rgba", {int_cell(10), int_cell(20), int_cell(30), int_cell(40)}).value,
        tuple({10, 20, 30, 40})));
}

TEST(routines, the_first_negative_component_is_refused) {
    try {
        call("as-color", {int_cell(1), int_cell(-2), int_cell(-3)});
        FAIL() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::script_invalid_arg);
        // Both -2 and -3 are out of range; getting -2 back shows that the components are checked
        // from left to right.
        EXPECT_EQ(cell_ops::get_int(&last_error.args[0]), -2);
    }
    EXPECT_THROW(call("as-ipv4", {int_cell(0), int_cell(0), int_cell(0), int_cell(-1)}), unwind);
}

cell binary_of(const std::string& bytes) {
    test_support::ensure_runtime();
    node n = memory::alloc_series(int64_t(bytes.size()), 1, 0);
    memory::series_buffer* b = memory::buffer(n);
    std::memcpy(b->head_ptr(), bytes.data(), bytes.size());
    // The bytes were copied straight into the buffer, so the tail has to be set by hand, counted
    // from the buffer's offset.
    b->tail = b->offset + uint32_t(bytes.size());
    return cell{TYPE_BINARY, 0, n, 0};
}

TEST(routines, count_chars_counts_sequences) {
    cell start = binary_of("a\xC3\xA9\xE2\x82\xAC");  // one, two and three bytes
    cell end = start;
    // The six bytes hold sequences starting at 0, 1 and 3, so position 6 is the end of the data.
    set_series_head(&end, 6);
    EXPECT_EQ(call("count-chars", {start, end}).machine, 3);
    EXPECT_EQ(call("count-chars", {start, start}).machine, 0);
    // A start behind the end counts as nothing rather than as a negative number.
    EXPECT_EQ(call("count-chars", {end, start}).machine, 0);
    // A sequence begun before the end position is read to its end.
    cell middle = start;
    // Position 2 falls inside the two-byte sequence that starts at 1. That sequence begins before
    // the end, so it is counted along with the first letter, giving 2.
    set_series_head(&middle, 2);
    EXPECT_EQ(call("count-chars", {start, middle}).machine, 2);
}

TEST(routines, pick_stack_outside_the_stack_is_none) {
    for (int32_t idx : {0, -1, 1000000}) {
        cell r = call("pick-stack", {int_cell(idx)}).value;
        EXPECT_EQ(type_of(&r), uint32_t(TYPE_NONE)) << idx;
    }
    // A cell below the call is there to pick; the call's own cell, the
    // last one, is not below the size.
    size_t depth = size_t(stack::top() - stack::bottom());
    // Indexes count from 1, so this cell is number depth + 1 and the argument pushed by the call
    // is number depth + 2. With an empty stack those are 1 and 2.
    stack::push(&TRUE_CELL);
    cell first = call("pick-stack", {int_cell(int32_t(depth) + 1)}).value;
    EXPECT_EQ(type_of(&first), uint32_t(TYPE_LOGIC));
    cell own = call("pick-stack", {int_cell(int32_t(depth) + 2)}).value;
    EXPECT_EQ(type_of(&own), uint32_t(TYPE_NONE));
    stack::pop(1);
}

TEST(routines, set_slot_quiet) {
    test_support::ensure_runtime();
    cell* b = block::make_in(&root_cell, 2);
    cell one = int_cell(1);
    block::append_copy(b, &one);
    cell head = *b;
    // The call gets a copy of the block cell, but the copy shares its buffer with b, so the new
    // value shows through b.
    call("set-slot-quiet", {head, int_cell(7)});
    EXPECT_EQ(cell_ops::get_int(block::zs_abs_at(b, 0)), 7);
    cell at_tail = *b;
    // In a block of one value, head 1 is the tail. There is no slot to set there: the length stays
    // 1 and the cell that comes back keeps its position.
    set_series_head(&at_tail, 1);
    cell r = call("set-slot-quiet", {at_tail, int_cell(9)}).value;
    EXPECT_EQ(block::zs_length(b), 1);
    EXPECT_EQ(series_head(&r), 1);
    cell s;
    string::make_at(&s, 4);
    try {
        call("set-slot-quiet", {s, int_cell(1)});
        FAIL() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::script_expect_arg);
    }
}

TEST(routines, set_quiet_sets_a_global_word) {
    test_support::ensure_runtime();
    cell w = *word::load("routines-test-word");
    cell r = call("set-quiet", {w, int_cell(5)}).value;
    EXPECT_EQ(cell_ops::get_int(&r), 5);
    // Reading through the word's own value cell shows that the assignment outlived the call's
    // frame.
    EXPECT_EQ(cell_ops::get_int(word::value_cell(&w)), 5);
    EXPECT_THROW(call("set-quiet", {int_cell(1), int_cell(5)}), unwind);
}

std::string text_of(cell s) {
    int32_t count = -1;
    return unicode::to_utf8(&s, count);
}

TEST(routines, current_directory) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    cell dir = call("get-current-dir", {}).value;
    EXPECT_EQ(type_of(&dir), uint32_t(TYPE_STRING));
    // The routine adds a closing slash that getcwd does not give.
    EXPECT_EQ(text_of(dir), std::string(here) + "/");

    cell missing = *string::from_utf8(reinterpret_cast<const uint8_t*>("/no/such/dir/x"), 14);
    // The string was made on the stack; its cell is copied first, then popped to keep the stack
    // level. Changing the type of the copy is enough to pass it as a file.
    stack::pop(1);
    cell_ops::set_type(&missing, TYPE_FILE);
    try {
        call("set-current-dir", {missing});
        FAIL() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::access_cannot_open);
    }
    // A refused change must leave the working directory where it was.
    EXPECT_EQ(text_of(call("get-current-dir", {}).value), std::string(here) + "/");
    EXPECT_FALSE(call("exists?", {missing}).machine);
    cell tmp = *string::from_utf8(reinterpret_cast<const uint8_t*>("/tmp"), 4);
    stack::pop(1);
    cell_ops::set_type(&tmp, TYPE_FILE);
    EXPECT_TRUE(call("exists?", {tmp}).machine);
    try {
        // Creating a directory that already exists is an error, not a silent success.
        call("create-dir", {tmp});
        FAIL() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::access_no_create);
    }
}

TEST(routines, datatype_predicates_take_no_relative) {
    test_support::ensure_runtime();
    cell b = *block::make_in(&root_cell, 1);
    cell p = b;
    // The paren differs from the block in type alone, so the 0 below shows that the predicate
    // tests the exact type and not the contents.
    cell_ops::set_type(&p, TYPE_PAREN);
    EXPECT_EQ(call("block?", {b}).machine, 1);
    EXPECT_EQ(call("block?", {p}).machine, 0);
    EXPECT_EQ(call("unset?", {UNSET_CELL}).machine, 1);
    EXPECT_EQ(call("none?", {NONE_CELL}).machine, 1);
    EXPECT_EQ(call("none?", {FALSE_CELL}).machine, 0);
}

// A typeset predicate reads its word when it runs: a word that holds no
// typeset holds no datatype. The word's value is put back for later tests.
TEST(routines, typeset_predicates_read_their_word) {
    test_support::ensure_runtime();
    cell* w = word::load("series!");
    // The word is global and other tests may need its typeset, so the value is kept here and the
    // word is given an empty set first.
    cell saved = *word::value_cell(w);
    cell ts{TYPE_TYPESET, 0, 0, 0};
    *word::value_cell(w) = ts;
    cell s;
    string::make_at(&s, 1);
    EXPECT_EQ(call("series?", {s}).machine, 0);
    // Bits run from the top of each byte: type 0 is 0x80, type 5 would be 0x80 shifted right by 5,
    // or 0x04. This changes the local cell, so it must be stored in the word again before the next
    // call sees it.
    typeset_words(&ts)[0] = 0x80u >> (TYPE_STRING & 7);  // byte 0: types 0-7
    *word::value_cell(w) = ts;
    EXPECT_EQ(call("series?", {s}).machine, 1);
    *word::value_cell(w) = int_cell(3);
    EXPECT_EQ(call("series?", {s}).machine, 0);
    *word::value_cell(word::load("series!")) = saved;
}

}  // namespace
}  // namespace zef
