// What the language cannot hand the zefbin writer: symbol! and context!
// cells, which the runtime keeps inside blocks of its own. A writer that
// skipped them while counting them would write a block whose length
// disagrees with its records; they are refused with access/no-codec.
#include <gtest/gtest.h>

#include "runtime/block.h"
#include "runtime/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/zefbin.h"
#include "runtime/error_state.h"
#include "runtime/eval/stack.h"
#include "runtime/symbol.h"
#include "runtime/unwind.h"
#include "runtime/word.h"
#include "tests/unit/eval_fixture.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class zefbin_test : public eval_test {
protected:
    // Encoding a block of 1 and the cell raises access/no-codec, in both
    // forms.
    void expect_refused(const cell& inner) {
        for (bool compact : {true, false}) {
            cell* b = block::push_only_star(2);
            cell one{TYPE_INTEGER, 0, 1, 0};
            block::append_copy(b, &one);
            block::append_copy(b, &inner);
            bool refused = false;
            try {
                zefbin::encode(b, compact);
            } catch (const unwind& u) {
                refused = u.code == THROW_ERROR && last_error.id == err::access_no_codec;
            }
            EXPECT_TRUE(refused) << "compact: " << compact;
            reset_stacks();
        }
    }
};

}  // namespace

TEST_F(zefbin_test, symbol_and_context_cells_are_refused_not_skipped) {
    expect_refused(*symbol::at(symbol::make("anything")));
    expect_refused(*_context::context_cell(_context::ctx.global));
}

// The boot image's own records: definitions give words their values as
// the image is decoded and leave no value behind, at the top or inside a
// block, and words name the context of a top-level entry. User data may
// hold neither.
TEST_F(zefbin_test, boot_definitions_and_words_bound_by_entry) {
    node ctx = _context::make(4, false, true, 0, _context::KIND_OBJECT);
    object::push(ctx, 0, 0);
    cell seven{TYPE_INTEGER, 0, 7, 0};
    cell a{TYPE_WORD, 0, symbol::make("<t:a>"), uint32_t(-1)};
    cell b{TYPE_WORD, 0, symbol::make("<t:b>"), uint32_t(-1)};
    _context::add_word_if_missing(ctx, &a, &seven);
    _context::add_word_if_missing(ctx, &b, &UNSET_CELL);
    _context::bind_word(ctx, &a);
    _context::bind_word(ctx, &b);

    cell* definitions = block::push_only_star(2);
    cell defined{TYPE_SET_WORD, _context::ctx.global, symbol::make("zb-defined"), 0};
    cell forty_two{TYPE_INTEGER, 0, 42, 0};
    block::append_copy(definitions, &defined);
    block::append_copy(definitions, &forty_two);
    cell* root = block::push_only_star(3);
    block::append_copy(root, &a);
    block::append_copy(root, &b);
    cell* nested = block::push_only_star(1);
    block::append_copy(nested, &a);
    block::append_copy(root, nested);
    cell* bytes = zefbin::encode_boot(definitions, ctx, root);
    memory::series_buffer* image = series_buffer_of(bytes);
    std::vector<uint8_t> data(image->head_ptr(), image->head_ptr() + image->used());

    cell* out = block::push_only_star(1);
    zefbin::zb.codec_q = false;
    zefbin::decode(data.data(), data.size(), out, false);
    zefbin::zb.codec_q = true;

    cell w{TYPE_WORD, 0, 0, 0};
    word::make_global(symbol::make("zb-defined"), &w);
    EXPECT_EQ(cell_ops::get_int(word::value_cell(&w)), 42);
    memory::series_buffer* entries = series_buffer_of(out);
    ASSERT_EQ(entries->length(), 2u);
    cell* o = entries->cells();
    ASSERT_EQ(type_of(o), TYPE_OBJECT);
    node decoded = object_context(o);
    cell* code = entries->cells() + 1;
    ASSERT_EQ(type_of(code), TYPE_BLOCK);
    memory::series_buffer* cells = series_buffer_of(code);
    ASSERT_EQ(cells->length(), 3u);
    for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(word_context(cells->cells() + i), decoded);
    EXPECT_EQ(cell_ops::get_int(word::value_cell(cells->cells())), 7);
    EXPECT_EQ(type_of(word::value_cell(cells->cells() + 1)), TYPE_UNSET);
    memory::series_buffer* inner = series_buffer_of(cells->cells() + 2);
    ASSERT_EQ(inner->length(), 1u);
    EXPECT_EQ(word_context(inner->cells()), decoded);

    bool refused = false;
    try {
        cell* again = block::push_only_star(1);
        zefbin::decode(data.data(), data.size(), again, true);
    } catch (const unwind& u) {
        refused = u.code == THROW_ERROR && last_error.id == err::script_zb_invalid_record;
    }
    EXPECT_TRUE(refused);
}
