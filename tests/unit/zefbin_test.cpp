// What the language cannot hand the zefbin writer: symbol! and context!
// cells, which the runtime keeps inside blocks of its own. A writer that
// skipped them while counting them would write a block whose length
// disagrees with its records; they are refused with access/no-codec.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/zefbin/zefbin.h"
#include "runtime/eval/stack.h"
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

// The boot image's own records, in both forms: definitions give words
// their values as the image is decoded and leave no value behind, at the
// top or inside a block, and words name the context of a top-level entry.
// User data may hold neither.
namespace {

std::vector<uint8_t> sample_boot_image(bool compact, const char* defined_name) {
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
    cell defined{TYPE_SET_WORD, _context::ctx.global, symbol::make(defined_name), 0};
    cell forty_two{TYPE_INTEGER, 0, 42, 0};
    block::append_copy(definitions, &defined);
    block::append_copy(definitions, &forty_two);
    cell* root = block::push_only_star(4);
    block::append_copy(root, &a);
    block::append_copy(root, &b);
    cell* nested = block::push_only_star(1);
    block::append_copy(nested, &a);
    block::append_copy(root, nested);
    cell print{TYPE_WORD, 0, 0, 0};
    word::make_global(symbol::make("print"), &print);
    block::append_copy(root, &print);
    cell* bytes = zefbin::encode_boot(definitions, ctx, root, compact);
    memory::series_buffer* image = series_buffer_of(bytes);
    return std::vector<uint8_t>(image->head_ptr(), image->head_ptr() + image->used());
}

// Decodes in boot mode into a new block, which is left on the stack.
cell* boot_decode(const std::vector<uint8_t>& data) {
    cell* out = block::push_only_star(1);
    zefbin::zb.codec_q = false;
    try {
        zefbin::decode(data.data(), data.size(), out, false);
    } catch (...) {
        zefbin::zb.codec_q = true;
        throw;
    }
    zefbin::zb.codec_q = true;
    return out;
}

// The error id a decode raised, or none when it gave values.
std::optional<err> decode_error(const std::vector<uint8_t>& data, bool codec) {
    try {
        if (codec) {
            cell* out = block::push_only_star(1);
            zefbin::zb.codec_q = true;
            zefbin::decode(data.data(), data.size(), out, true);
        } else {
            boot_decode(data);
        }
    } catch (const unwind& u) {
        EXPECT_EQ(u.code, THROW_ERROR);
        return last_error.id;
    }
    return std::nullopt;
}

int32_t global_int(const char* name) {
    cell w{TYPE_WORD, 0, 0, 0};
    word::make_global(symbol::make(name), &w);
    cell* v = word::value_cell(&w);
    return type_of(v) == TYPE_INTEGER ? cell_ops::get_int(v) : -1;
}

}  // namespace

TEST_F(zefbin_test, boot_definitions_and_words_bound_by_entry) {
    for (bool compact : {true, false}) {
        const char* name = compact ? "zb-defined-cp" : "zb-defined-fx";
        std::vector<uint8_t> data = sample_boot_image(compact, name);
        EXPECT_EQ(data[7] & 1, compact ? 1 : 0);
        cell* out = boot_decode(data);
        EXPECT_EQ(global_int(name), 42) << "compact: " << compact;
        memory::series_buffer* entries = series_buffer_of(out);
        ASSERT_EQ(entries->length(), 2u);
        cell* o = entries->cells();
        ASSERT_EQ(type_of(o), TYPE_OBJECT);
        node decoded = object_context(o);
        cell* code = entries->cells() + 1;
        ASSERT_EQ(type_of(code), TYPE_BLOCK);
        memory::series_buffer* cells = series_buffer_of(code);
        ASSERT_EQ(cells->length(), 4u);
        for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(word_context(cells->cells() + i), decoded);
        EXPECT_EQ(cell_ops::get_int(word::value_cell(cells->cells())), 7);
        EXPECT_EQ(type_of(word::value_cell(cells->cells() + 1)), TYPE_UNSET);
        memory::series_buffer* inner = series_buffer_of(cells->cells() + 2);
        ASSERT_EQ(inner->length(), 1u);
        EXPECT_EQ(word_context(inner->cells()), decoded);
        EXPECT_EQ(word_context(cells->cells() + 3), _context::ctx.global);
        EXPECT_EQ(word_symbol(cells->cells() + 3), symbol::make("print"));

        // In user data a definition is refused (the fixed form's bit 25
        // reads there as a global binding, and the boot word's two fields
        // then misread as records): nothing is defined.
        const char* again = compact ? "zb-again-cp" : "zb-again-fx";
        std::vector<uint8_t> user = sample_boot_image(compact, again);
        EXPECT_TRUE(decode_error(user, true).has_value());
        EXPECT_EQ(global_int(again), -1);
        reset_stacks();
    }
}

namespace {

// Hand-made fixed boot containers: a symbol table of the names, then the
// records as 32-bit words.
std::vector<uint8_t> fixed_boot(const std::vector<std::string>& names, const std::vector<uint32_t>& records) {
    std::string area;
    std::vector<uint32_t> offsets;
    for (const std::string& n : names) {
        offsets.push_back(uint32_t(area.size()));
        area += n;
        area.push_back('\0');
        while (area.size() % 8) area.push_back('\0');
    }
    std::vector<uint8_t> out = {'Z', 'E', 'F', 'B', 'I', 'N', 1, uint8_t(names.empty() ? 0 : 4)};
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    u32(1);
    u32(uint32_t(records.size() * 4));
    if (!names.empty()) {
        u32(uint32_t(names.size()));
        u32(uint32_t(area.size()));
        for (uint32_t o : offsets) u32(o);
        out.insert(out.end(), area.begin(), area.end());
    }
    for (uint32_t w : records) u32(w);
    return out;
}

constexpr uint32_t WORD = TYPE_WORD, SET = TYPE_SET_WORD, INT = TYPE_INTEGER, BLK = TYPE_BLOCK;
constexpr uint32_t DEF = 1u << 25, SHARED = 1u << 19;
constexpr uint32_t NONE = uint32_t(-1);  // the global entry, or an index by name
constexpr uint32_t OBJ_CTX = TYPE_CONTEXT | (uint32_t(_context::KIND_OBJECT) << 26);

struct fixed_case {
    const char* what;
    std::vector<std::string> names;
    std::vector<uint32_t> records;
    int32_t position;  // of the refusal, 1-based; 0 when the container decodes
};

}  // namespace

TEST_F(zefbin_test, fixed_boot_records_are_checked) {
    const std::vector<std::string> ab = {"zb-fx-a", "zb-fx-b"};
    const fixed_case cases[] = {
        {"a definition at the top, then a word of the global context", ab,
         {SET | DEF, 0, NONE, NONE, INT, 9, WORD, 0, NONE, NONE}, 0},
        {"a definition before the element of a block it is for", ab,
         {BLK, 0, 1, SET | DEF, 1, NONE, NONE, INT, 4, WORD, 1, NONE, NONE}, 0},
        {"a word bound to an entry not decoded yet", ab, {WORD, 0, 0, 0}, 57},
        {"a word bound to an entry that is no context", ab, {INT, 5, WORD, 0, 0, 0}, 65},
        {"a context entry below -1", ab, {WORD, 0, uint32_t(-2), 0}, 57},
        {"a word asking by name for a word its context lacks", ab, {OBJ_CTX, 1, 1, WORD, 0, 0, NONE}, 73},
        {"a word index past its context", ab, {OBJ_CTX, 1, 1, WORD, 1, 0, 5}, 73},
        {"a word index that names another word", ab, {OBJ_CTX, 2, 0, 1, WORD, 1, 0, 0}, 77},
        {"a definition whose value is missing", ab, {SET | DEF, 0, NONE, NONE}, 65},
        {"a shared definition", ab, {SET | DEF | SHARED, 0, NONE, NONE, INT, 1}, 49},
        {"a symbol index past the table", ab, {WORD, 2, NONE, NONE}, 57},
        {"a name of the table that is no UTF-8, unused", {"zb-fx-a", "\xC3("}, {INT, 1}, 49},
    };
    for (const fixed_case& c : cases) {
        std::vector<uint8_t> data = fixed_boot(c.names, c.records);
        std::optional<err> e = decode_error(data, false);
        if (c.position == 0) {
            EXPECT_FALSE(e.has_value()) << c.what;
        } else {
            ASSERT_TRUE(e.has_value()) << c.what;
            EXPECT_EQ(*e, err::script_zb_invalid_record) << c.what;
            EXPECT_EQ(cell_ops::get_int(&last_error.args[0]), c.position) << c.what;
        }
        reset_stacks();
    }
    EXPECT_EQ(global_int("zb-fx-a"), 9);
    EXPECT_EQ(global_int("zb-fx-b"), 4);
}

// Every cut of a fixed boot image's records, and every byte of them
// turned over, gives values or a language error, never a read past the
// data.
TEST_F(zefbin_test, damaged_fixed_boot_images_are_refused) {
    std::vector<uint8_t> data = sample_boot_image(false, "zb-damaged");
    uint32_t payload = uint32_t(data[12]) | uint32_t(data[13]) << 8 | uint32_t(data[14]) << 16 |
                       uint32_t(data[15]) << 24;
    size_t records = data.size() - payload;
    uint32_t refused = 0;
    for (uint32_t cut = 0; cut < payload; cut++) {
        std::vector<uint8_t> part(data.begin(), data.begin() + records + cut);
        for (int i = 0; i < 4; i++) part[12 + i] = uint8_t(cut >> (8 * i));
        std::optional<err> e = decode_error(part, false);
        if (e) {
            EXPECT_EQ(*e, err::script_zb_invalid_record) << "cut at " << cut;
            refused++;
        }
        reset_stacks();
    }
    // Only the cuts between top-level records decode.
    EXPECT_GE(refused, payload - 8);
    for (size_t i = records; i < data.size(); i++) {
        std::vector<uint8_t> turned = data;
        turned[i] ^= 0xFF;
        decode_error(turned, false);
        reset_stacks();
    }
}
