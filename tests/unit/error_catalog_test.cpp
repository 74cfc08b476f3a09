/*
 * Checks that the tables of the error catalog agree: the classes, the id entries reached through
 * find, and the shared item array that block templates point into. A code is the position of its
 * class times 100 plus the position of the id within that class, so moving an entry in either
 * table changes its code. The tests go from the class counts to single codes and then to the
 * template text an entry leads to.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/error_catalog.h"

using namespace zef;
using namespace zef::error_catalog;

namespace {

// The class of the code must lie below CLASS_COUNT, as the index is not checked here.
std::string class_name(err e) { return CLASSES[uint32_t(class_of(e))].name; }

}  // namespace

TEST(error_catalog, classes_come_in_code_order_with_their_id_counts) {
    struct row { const char* name; const char* type; uint16_t ids; };
    const row expected[] = {
        {"throw", "Throw Error", 5},     {"note", "note", 1},
        {"syntax", "Syntax Error", 7},   {"script", "Script Error", 94},
        {"math", "Math Error", 3},       {"access", "Access Error", 16},
        {"reserved1", "Reserved1 Error", 0}, {"reserved2", "Reserved2 Error", 0},
        {"user", "User Error", 1},       {"internal", "Internal Error", 14},
    };
    ASSERT_EQ(CLASS_COUNT, 10u);
    uint32_t total = 0;
    for (uint32_t k = 0; k < CLASS_COUNT; k++) {
        EXPECT_STREQ(CLASSES[k].name, expected[k].name);
        EXPECT_STREQ(CLASSES[k].type, expected[k].type);
        EXPECT_EQ(CLASSES[k].id_count, expected[k].ids);
        // At this point total is the sum of the counts before class k, so first_id runs 0, 5, 6,
        // 13, 107, 110, 126. The empty reserved classes and user all start at 126.
        EXPECT_EQ(CLASSES[k].first_id, total);
        total += CLASSES[k].id_count;
    }
    EXPECT_EQ(ID_COUNT, total);
}

TEST(error_catalog, codes_name_ids_by_position) {
    struct row { err code; uint32_t value; const char* klass; const char* id; };
    const row rows[] = {
        {err::throw_break, 0, "throw", "break"},
        {err::script_not_defined, 302, "script", "not-defined"},
        {err::script_zb_invalid_record, 393, "script", "zb-invalid-record"},
        {err::math_zero_divide, 400, "math", "zero-divide"},
        {err::user_message, 800, "user", "message"},
        {err::internal_bad_path, 900, "internal", "bad-path"},
        {err::internal_deprecated, 913, "internal", "deprecated"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(uint32_t(r.code), r.value);
        ASSERT_NE(find(r.code), nullptr) << r.id;
        EXPECT_EQ(class_name(r.code), r.klass);
        EXPECT_STREQ(find(r.code)->name, r.id);
    }
    // The script class has 94 ids, 300 to 393, so 394 is one past its last. 600 falls in a class
    // with no ids, and 1000 would belong to an eleventh class.
    EXPECT_EQ(find(err(394)), nullptr);
    EXPECT_EQ(find(err(600)), nullptr);
    EXPECT_EQ(find(err(1000)), nullptr);
}

TEST(error_catalog, templates_keep_their_words) {
    const id_entry* expect_arg = find(err::script_expect_arg);
    ASSERT_EQ(expect_arg->kind, template_kind::BLOCK);
    const char* texts[] = {"arg1", "does not allow", "arg2", "for its", "arg3", "argument"};
    // An entry keeps only its first index and a count, so the loop must not run when the count
    // differs from six.
    ASSERT_EQ(expect_arg->item_count, 6);
    for (int i = 0; i < 6; i++) {
        const template_item& item = ITEMS[expect_arg->first_item + i];
        EXPECT_STREQ(item.text, texts[i]);
        EXPECT_EQ(item.kind, i % 2 == 0 ? item_kind::GET_WORD : item_kind::TEXT);
    }

    const id_entry* op_spec = find(err::script_bad_op_spec);
    EXPECT_EQ(op_spec->kind, template_kind::STRING);
    EXPECT_STREQ(op_spec->text,
                 "making an op! requires a function with only 2 arguments and no lit/get-word on "
                 "left argument");

    EXPECT_EQ(find(err::user_message)->kind, template_kind::WORD);
    EXPECT_STREQ(find(err::user_message)->text, "arg1");

    // Three internal templates name their arguments with plain words.
    const id_entry* deprecated = find(err::internal_deprecated);
    EXPECT_EQ(ITEMS[deprecated->first_item].kind, item_kind::WORD);
    EXPECT_EQ(ITEMS[deprecated->first_item + 2].kind, item_kind::WORD);
    // Most argument slots are get-words like this one, so the kind has to be read from each item.
    EXPECT_EQ(ITEMS[find(err::internal_limit_hit)->first_item + 1].kind, item_kind::GET_WORD);
}
