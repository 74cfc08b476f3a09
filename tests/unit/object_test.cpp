/*
 * Exercises objects straight through the runtime's C++ functions, without evaluating script code.
 * Specs are written as text and turned into blocks, objects are built from them by the construct
 * function or by the make handler found in the datatype table, and fields are then read back by
 * name. Much of it turns on three properties of an object cell: its context, which is its
 * identity, its class id, which related objects can share, and its event record. Refusals arrive
 * as a thrown unwind, after which last_error holds the id and arguments that are checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/actions.h"
#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "tests/unit/block_support.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/value_fixture.h"

using namespace zef;
using test_support::blk;

namespace {

class object_test : public test_support::value_test {};

// Returns a copy of the cell that construct hands back, so the caller's cell refers to the same
// context. A null proto means there is no prototype, and only turns off the conversion of words
// such as on and none.
cell construct(const std::string& spec, const cell* proto = nullptr, bool only = false) {
    cell s = blk(spec.c_str());
    return *object::construct(&s, proto, only);
}

// Goes through the registered handler, so the table entry is tested along with the code behind it.
// The handler takes mutable cells, hence the copies of proto and spec; they still share their
// contexts with the originals.
cell make(const cell* proto, const cell* spec) {
    cell p = *proto, s = *spec;
    auto fn = datatype::implementation<action_sig::make>(TYPE_OBJECT, ACT_MAKE);
    return *fn(&p, &s, TYPE_OBJECT);
}

// An unknown name gives a none cell rather than null, so a caller can read the type of the result
// without checking the pointer first.
const cell* field(const cell& o, const char* name) {
    cell w{TYPE_WORD, 0, symbol::make(name), 0xFFFFFFFFu};
    return object::select_word(&o, &w);
}

}  // namespace

TEST_F(object_test, construct_takes_values_unevaluated) {
    cell o = construct("a: b: on c: 'x d:");
    // Set-words in a row share the value that follows, so a and b both become true from the single
    // on. The last one, d, has no value after it and gets none. The lit-word 'x is stored as it
    // stands, where evaluation would have made it a plain word.
    EXPECT_EQ(object::word_count(&o), 4u);
    EXPECT_EQ(type_of(field(o, "a")), uint32_t(TYPE_LOGIC));
    EXPECT_EQ(logic_value(field(o, "a")), 1u);
    EXPECT_EQ(logic_value(field(o, "b")), 1u);
    EXPECT_EQ(type_of(field(o, "c")), uint32_t(TYPE_LIT_WORD));
    EXPECT_EQ(type_of(field(o, "d")), uint32_t(TYPE_NONE));

    // Only known words are converted: true and yes become logic 1, off becomes logic 0, none
    // becomes a none value, and other stays a word.
    cell words = construct("t: true y: yes f: off n: none w: other");
    EXPECT_EQ(logic_value(field(words, "t")), 1u);
    EXPECT_EQ(logic_value(field(words, "y")), 1u);
    EXPECT_EQ(type_of(field(words, "f")), uint32_t(TYPE_LOGIC));
    EXPECT_EQ(logic_value(field(words, "f")), 0u);
    EXPECT_EQ(type_of(field(words, "n")), uint32_t(TYPE_NONE));
    EXPECT_EQ(type_of(field(words, "w")), uint32_t(TYPE_WORD));

    // With the third argument true the same on stays a word.
    cell only = construct("a: on", nullptr, true);
    EXPECT_EQ(type_of(field(only, "a")), uint32_t(TYPE_WORD));
}

TEST_F(object_test, the_context_leads_back_to_the_object) {
    cell o = construct("a: 1");
    // The context holds its own cell for the object. It has to agree with the outside cell in
    // header, context and class, since code that starts from the context sees only this one.
    const cell* copy = _context::owner_cell(object_context(&o));
    EXPECT_EQ(copy->header, o.header);
    EXPECT_EQ(object_context(copy), object_context(&o));
    EXPECT_EQ(object_class(copy), object_class(&o));
}

TEST_F(object_test, class_ids_count_up_from_the_first_run_time_class) {
    cell a = construct("a: 1");
    cell b = construct("a: 1");
    EXPECT_GE(object_class(&a), object::FIRST_RUN_TIME_CLASS);
    // Equal specs do not share a class. The exact step of one depends on nothing else creating a
    // class between the two constructs.
    EXPECT_EQ(object_class(&b), object_class(&a) + 1);
}

TEST_F(object_test, make_from_a_prototype_keeps_its_class_unless_words_are_added) {
    cell proto = construct("a: 1");
    cell same_words = construct("a: 5");
    cell more_words = construct("z: 1");

    // The spec object only gives a new value to a, a word the prototype has, so the class carries
    // over while a becomes 5.
    cell kept = make(&proto, &same_words);
    EXPECT_EQ(object_class(&kept), object_class(&proto));
    EXPECT_EQ(cell_ops::get_int(field(kept, "a")), 5);
    // A second make shares the class but gets a context of its own, so class equality says nothing
    // about identity.
    cell again = make(&proto, &same_words);
    EXPECT_EQ(object_class(&again), object_class(&proto));
    EXPECT_NE(object_context(&again), object_context(&kept));

    // The word z is new, so the result has 1 + 1 = 2 words and a different class. The prototype
    // still has one word, which shows that make extends a copy.
    cell grown = make(&proto, &more_words);
    EXPECT_NE(object_class(&grown), object_class(&proto));
    EXPECT_EQ(object::word_count(&grown), 2u);
    EXPECT_EQ(object::word_count(&proto), 1u);

    // With the datatype itself as prototype there is no class to keep, and the class of the spec
    // object is not taken over either.
    cell object_type{TYPE_DATATYPE, TYPE_OBJECT, 0, 0};
    cell fresh = make(&object_type, &same_words);
    EXPECT_NE(object_class(&fresh), object_class(&same_words));
}

TEST_F(object_test, copy_and_construct_with_a_prototype_keep_the_class) {
    cell proto = construct("a: 1");
    cell result;
    object::copy(&proto, &result, nullptr, false, nullptr);
    EXPECT_EQ(object_class(&result), object_class(&proto));
    EXPECT_NE(object_context(&result), object_context(&proto));

    // Unlike make, construct keeps the prototype's class even when the spec adds a word: b brings
    // the count to 2 and the class stays.
    cell built = construct("b: 2", &proto);
    EXPECT_EQ(object_class(&built), object_class(&proto));
    EXPECT_EQ(object::word_count(&built), 2u);
}

TEST_F(object_test, refused_specs) {
    cell object_type{TYPE_DATATYPE, TYPE_OBJECT, 0, 0};
    cell ten{TYPE_INTEGER, 0, 10, 0};
    // An integer is not a construction spec. The error carries the offending value, 10, as its
    // first argument.
    EXPECT_THROW(make(&object_type, &ten), unwind);
    EXPECT_EQ(last_error.id, err::syntax_malconstruct);
    EXPECT_EQ(cell_ops::get_int(&last_error.args[0]), 10);

    cell o = construct("a: 1");
    cell result, one{TYPE_INTEGER, 0, 1, 0};
    // The third parameter of copy is the /part limit, which objects refuse. The error names the
    // refinement first.
    EXPECT_THROW(object::copy(&o, &result, &one, false, nullptr), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_refine_arg);
    EXPECT_EQ(type_of(&last_error.args[0]), uint32_t(TYPE_REFINEMENT));

    // Construct stores an integer under on-change* without complaint. The check happens in make,
    // which refuses the field when it comes in through the spec object and reports the word and
    // the datatype of the bad value.
    cell handler = construct("on-change*: 1");
    cell empty = construct("");
    EXPECT_THROW(make(&empty, &handler), unwind);
    EXPECT_EQ(last_error.id, err::script_bad_field_set);
    EXPECT_STREQ(symbol::c_text(word_symbol(&last_error.args[0])), "on-change*");
    EXPECT_EQ(datatype_id(&last_error.args[1]), uint32_t(TYPE_INTEGER));
}

TEST_F(object_test, word_lookups) {
    cell o = construct("a: 1 b: 2");
    cell b_word{TYPE_WORD, 0, symbol::make("B"), 0xFFFFFFFFu};
    // Lookup ignores case: the symbol made from B finds the field b, at index 1 counting from 0.
    EXPECT_EQ(object::find_word(&o, &b_word), 1);
    cell missing{TYPE_WORD, 0, symbol::make("nowhere"), 0xFFFFFFFFu};
    // The two lookups report a missing word differently, find_word with -1 and select_word with a
    // none cell.
    EXPECT_EQ(object::find_word(&o, &missing), -1);
    EXPECT_EQ(type_of(object::select_word(&o, &missing)), uint32_t(TYPE_NONE));
    // Maps a value slot back to its word. Slot 1 belongs to b, while slot + 5 would be index 6,
    // outside the two fields, and gives null.
    cell* slot = object::get_values(&o) + 1;
    EXPECT_EQ(word_symbol(object::word_for_slot(&o, slot)), symbol::make("b"));
    EXPECT_EQ(object::word_for_slot(&o, slot + 5), nullptr);
    EXPECT_TRUE(object::slot_is_class_q(_context::ctx.global, 0, 0) == false);
}

TEST_F(object_test, text_forms) {
    cell o = construct("a: \"x\" b: w");
    // Mold wraps the fields in make object! and indents them by four spaces; form gives the bare
    // lines. Both write the word w as 'w.
    EXPECT_EQ(test_support::molded(o), "make object! [\n    a: \"x\"\n    b: 'w\n]");
    EXPECT_EQ(test_support::formed(o), "a: \"x\"\nb: 'w");
    EXPECT_EQ(test_support::molded(construct("")), "make object! []");

    // The on-change* field is left out of the molded text unless molded is called with true as its
    // second argument.
    cell handlers = construct("a: 1 on-change*: 2");
    EXPECT_EQ(test_support::molded(handlers), "make object! [\n    a: 1\n]");
    EXPECT_EQ(test_support::molded(handlers, true),
              "make object! [\n    a: 1\n    on-change*: 2\n]");

    // The inner object is written directly into the first value slot, replacing the integer. Its
    // fields are indented by eight spaces, one level more than its own field name.
    cell outer = construct("n: 1");
    cell inner = construct("x: 2");
    *object::get_values(&outer) = inner;
    EXPECT_EQ(test_support::molded(outer),
              "make object! [\n    n: make object! [\n        x: 2\n    ]\n]");
}

TEST_F(object_test, comparison) {
    cell a = construct("x: 1 y: 2");
    cell b = construct("x: 1 y: 2");
    cell c = construct("x: 1 y: 3");
    cell shorter = construct("x: 1");
    // Equality goes by words and values, sameness by identity, so two objects from the same spec
    // are equal but not the same.
    EXPECT_TRUE(actions::compare(&a, &b, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&a, &b, COMP_SAME));
    EXPECT_TRUE(actions::compare(&a, &a, COMP_SAME));
    EXPECT_FALSE(actions::compare(&a, &c, COMP_EQUAL));
    // The objects a and c agree on x, and y decides with 2 below 3. In the next check the object
    // with fewer words counts as lesser.
    EXPECT_TRUE(actions::compare(&a, &c, COMP_LESSER));
    EXPECT_TRUE(actions::compare(&shorter, &a, COMP_LESSER));
}

TEST_F(object_test, copies_share_or_own_their_series) {
    cell o = construct("b: [1 2] s: \"x\"");
    cell shallow, deep;
    object::copy(&o, &shallow, nullptr, false, nullptr);
    object::copy(&o, &deep, nullptr, true, nullptr);
    // Compares series by their node, so equal nodes mean shared contents and different nodes mean
    // separate storage.
    auto node_of = [](const cell& obj, const char* name) { return series_node(field(obj, name)); };
    EXPECT_EQ(node_of(shallow, "b"), node_of(o, "b"));
    EXPECT_EQ(node_of(shallow, "s"), node_of(o, "s"));
    EXPECT_NE(node_of(deep, "b"), node_of(o, "b"));
    EXPECT_NE(node_of(deep, "s"), node_of(o, "s"));
    EXPECT_EQ(test_support::molded(*field(deep, "b")), "[1 2]");

    // make from an object spec gives every series its own copy.
    cell empty = construct("");
    // Here o is the prototype and the spec adds nothing, yet the block is copied, unlike in the
    // shallow copy above.
    cell made = make(&o, &empty);
    EXPECT_NE(node_of(made, "b"), node_of(o, "b"));
}

TEST_F(object_test, objects_of_the_start_up_code) {
    // Builds an object in two steps, first a context with its symbols and then an object cell with
    // a class id chosen by the caller, here 123. The value buffer already covers both words, and
    // the first slot reads as unset.
    node ctx = _context::make(2, false, true, 0, _context::KIND_OBJECT);
    cell a{TYPE_WORD, 0, symbol::make("a"), 0xFFFFFFFFu};
    cell b{TYPE_WORD, 0, symbol::make("b"), 0xFFFFFFFFu};
    _context::add_symbol(ctx, word_symbol(&a), true, nullptr);
    _context::add_symbol(ctx, word_symbol(&b), true, nullptr);
    cell o = *object::push_from_context(ctx, 123);
    EXPECT_EQ(object_class(&o), 123u);
    EXPECT_EQ(memory::buffer(context_values(object::context_cell(ctx)))->length(), 2u);
    EXPECT_EQ(type_of(object::get_values(&o)), uint32_t(TYPE_UNSET));

    // The record has to reach both the object cell on the stack and the owner cell inside the
    // context, because these are separate cells.
    node record = object::set_events(ctx, 1, 2, -1, 0);
    const cell* pushed = stack::last_pushed();
    EXPECT_EQ(object_events(pushed), record);
    EXPECT_EQ(object_events(_context::owner_cell(ctx)), record);
    EXPECT_FALSE(object::deep_handler_q(pushed));
    const cell* change = memory::buffer(record)->cells();
    // Each handler packs its slot index into the upper 16 bits and its other number into the lower
    // 16. Index 1 with 2 is 0x00010002; index -1 with 0 is 0xFFFF0000, and the signed shift turns
    // that back into -1.
    EXPECT_EQ(int32_t(payload_word(change, 2)) >> 16, 1);
    EXPECT_EQ(payload_word(change, 2) & 0xFFFFu, 2u);
    EXPECT_EQ(int32_t(payload_word(change + 1, 2)) >> 16, -1);
    EXPECT_TRUE(object::slot_is_class_q(ctx, 0, 0) == false);
}
