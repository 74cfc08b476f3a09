/*
 * Checks how series are tied to an object that owns them, and how object fields are read, written
 * and reflected. Setting an owner marks a series and those nested in it and records the object and
 * field word for each one; unbinding or the death of the owner removes the record. The collection
 * test depends on which references remain, so helpers drop the stack cell that construct leaves
 * behind. The field tests call the path, put, reflect and modify functions directly and look at
 * the changed list to see what a write recorded.
 */
#include <gtest/gtest.h>

#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/object_events.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/text/string.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class ownership_test : public eval_test {
protected:
    // An object with one field, kept in a root-block cell so that only the
    // test decides when it dies.
    cell* owner_slot() {
        cell spec = first_of("[data: none]");
        cell* o = object::construct(&spec, nullptr, false);
        cell* slot = block::make_in(&root_cell, 1);
        *slot = *o;
        // Construct leaves its result on the stack. Left there, it would keep the object alive
        // after the test clears the slot.
        stack::pop(1);
        return slot;
    }
    cell nested() { return first_of("[a [b]]"); }
    // The flag sits in the series buffer and not in the cell, so different cells for the same
    // series give the same answer.
    bool owned(const cell& series) { return (series_buffer_of(&series)->flags & memory::FLAG_OWNED) != 0; }
};

}  // namespace

TEST_F(ownership_test, a_tree_is_owned_and_unbound_as_a_whole) {
    cell* owner = owner_slot();
    cell data = nested();
    cell inner = *(block::zs_head(&data) + 1);
    cell field = *object::first_word(owner);
    // Only the outer block is passed in, and the walk has to reach [b] inside it.
    ownership::set(&data, owner, &field);
    EXPECT_TRUE(owned(data));
    EXPECT_TRUE(owned(inner));
    ASSERT_NE(ownership::is_owned(series_node(&inner)), nullptr);
    EXPECT_EQ(object_context(ownership::is_owned(series_node(&inner))), object_context(owner));
    // The result of is_owned points at the first of two neighbouring cells: the owner object, then
    // the word of the field through which the series is owned.
    EXPECT_EQ(word_symbol(ownership::is_owned(series_node(&inner)) + 1), word_symbol(&field));

    ownership::unbind(&data);
    EXPECT_FALSE(owned(data));
    EXPECT_FALSE(owned(inner));
    EXPECT_EQ(ownership::is_owned(series_node(&inner)), nullptr);
}

TEST_F(ownership_test, a_block_holding_itself_is_owned_and_unbound_without_looping) {
    cell* owner = owner_slot();
    cell* loop = block::make_in(&root_cell, 2);
    // The block's single element is now the block itself. Both set and unbind must notice a series
    // they have already dealt with, or the walk would not end.
    block::append_copy(loop, loop);
    cell field = *object::first_word(owner);
    ownership::set(loop, owner, &field);
    EXPECT_NE(ownership::is_owned(series_node(loop)), nullptr);
    ownership::unbind(loop);
    EXPECT_EQ(ownership::is_owned(series_node(loop)), nullptr);
}

TEST_F(ownership_test, entries_of_a_dead_owner_go_at_the_next_collection) {
    cell* owner = owner_slot();
    cell* data = block::make_in(&root_cell, 2);
    cell field = *object::first_word(owner);
    ownership::set(data, owner, &field);
    // The first collection shows that an entry survives while the root block still holds the
    // owner. Once the slot has been overwritten, the next one drops the entry, although the owned
    // block is itself still held by the root block.
    collector::collect();
    EXPECT_NE(ownership::is_owned(series_node(data)), nullptr);  // the owner lives
    *owner = NONE_CELL;
    collector::collect();
    EXPECT_EQ(ownership::is_owned(series_node(data)), nullptr);
}

namespace {

class object_fields_test : public eval_test {
protected:
    cell object_of(const char* spec_text) {
        cell spec = first_of(spec_text);
        cell o = *object::construct(&spec, nullptr, false);
        stack::pop(1);
        return o;
    }
    cell word(const char* name) { return first_of(name); }
    // Evaluates one path step and returns the id of the error it raises. The value throw_break
    // stands for a step that raised nothing, so a caller can compare both outcomes in one
    // expression.
    err error_of_path(cell o, cell element, bool get, bool tail) {
        cell path = NONE_CELL;
        try {
            object::eval_path(&o, &element, nullptr, &path, nullptr, nullptr, 0, false, get, tail, false);
        } catch (const unwind&) {
            return last_error.id;
        }
        return err::throw_break;
    }
    std::string reflected(cell o, const char* field) {
        cell w = word(field);
        // Reflect takes the field's symbol as an integer and leaves its result on the stack, so
        // the text is made before the pop.
        std::string text = molded(*object::reflect(&o, int(word_symbol(&w))));
        stack::pop(1);
        return text;
    }
};

}  // namespace

TEST_F(object_fields_test, paths_read_and_write_fields_and_name_their_failures) {
    cell o = object_of("[a: 1 b: 2]");
    cell path = NONE_CELL;
    cell a = word("a");
    EXPECT_EQ(molded(*object::eval_path(&o, &a, nullptr, &path, nullptr, nullptr, 0, false, false, true, false)), "1");
    EXPECT_EQ(word_context(&a), object_context(&o));  // the element caches its field
    cell five{TYPE_INTEGER, 0, 5, 0};
    cell b = word("b");
    // A non-null third argument turns the step into a write. The value of b goes from 2 to 5, and
    // b is entered in the changed list.
    object::eval_path(&o, &b, &five, &path, nullptr, nullptr, 0, false, false, true, false);
    EXPECT_EQ(reflected(o, "values"), "[1 5]");
    EXPECT_EQ(reflected(o, "changed"), "[b]");

    // The same missing word fails differently by position: as the last element it is an invalid
    // path, before that an unset one. With the get flag nothing is raised. An integer can't select
    // a field at all.
    EXPECT_EQ(error_of_path(o, word("missing"), false, true), err::script_invalid_path);
    EXPECT_EQ(error_of_path(o, word("missing"), false, false), err::script_unset_path);
    EXPECT_EQ(error_of_path(o, word("missing"), true, true), err::throw_break);  // :o/missing is unset
    EXPECT_EQ(error_of_path(o, cell{TYPE_INTEGER, 0, 1, 0}, false, true), err::script_invalid_path);
}

TEST_F(object_fields_test, reflection_and_modify) {
    cell o = object_of("[a: x b: 2]");
    EXPECT_EQ(reflected(o, "words"), "[a b]");
    EXPECT_EQ(reflected(o, "body"), "[\n    a: 'x\n    b: 2\n]");
    EXPECT_EQ(reflected(o, "events?"), "false");
    cell two{TYPE_INTEGER, 0, 2, 0};
    cell b = word("b");
    // Put records the changed word just as a path write does, even though b already held 2.
    object::put(&o, &b, &two, false);
    EXPECT_EQ(reflected(o, "changed"), "[b]");
    cell changed = word("changed");
    // Giving none to the changed field empties the list. The cast only serves the non-const
    // parameter, since NONE_CELL is a shared constant.
    object::modify(&o, &changed, &(cell&)NONE_CELL, false);
    EXPECT_EQ(reflected(o, "changed"), "[]");
    cell text;
    string::make_at(&text, 2);
    // A string is refused as a field name, and put raises an error for it.
    EXPECT_THROW(object::put(&o, &text, &two, false), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_key_type);
    reset_stacks();
}
