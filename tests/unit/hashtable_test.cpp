#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/hashtable_internal.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/unicode/case_map.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::hashtable;

namespace {

class hashtable_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

cell text_at_unit(const char* text, uint32_t unit) {
    cell s;
    string::make_at(&s, uint32_t(std::strlen(text)), unit);
    memory::series_buffer* b = series_buffer_of(&s);
    for (const char* p = text; *p; p++) {
        string::put_char(b->tail_ptr(), unit, uint8_t(*p));
        b->tail += unit;
    }
    return s;
}

// A block of datatype! values naming the given type ids: datatype! has a
// compare entry from the start, so tables over it need no other datatype.
cell datatype_block(const std::vector<uint32_t>& types) {
    cell b;
    block::make_at(&b, int32_t(types.size()));
    for (uint32_t t : types) datatype::append(&b, t);
    return b;
}

cell datatype_key(uint32_t t) {
    cell c;
    datatype::make_at(&c, t);
    return c;
}

int32_t position_of(node table, cell* found) {
    return found ? int32_t(found - detail::data_cells(rec(table))) : -1;
}

}  // namespace

// Published MurmurHash3_x86_32 test vectors.
TEST(murmur3, published_vectors) {
    struct { const char* text; uint32_t length; uint32_t seed; uint32_t hash; } cases[] = {
        {"", 0, 0, 0x00000000u},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
        {"aaa", 3, 0x9747B28Cu, 0x283E0130u},
        {"aa", 2, 0x9747B28Cu, 0x5D211726u},
        {"a", 1, 0x9747B28Cu, 0x7FA09EA6u},
        {"abcd", 4, 0x9747B28Cu, 0xF0478627u},
        {"abc", 3, 0x9747B28Cu, 0xC84A62DDu},
        {"ab", 2, 0x9747B28Cu, 0x74875592u},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::murmur3_seeded(c.text, int32_t(c.length), c.seed), c.hash) << c.text;
}

TEST(murmur3, empty_range_is_the_finalised_seed) {
    EXPECT_EQ(murmur3_bytes(nullptr, 0), mix(SEED));
    EXPECT_EQ(murmur3_bytes("", 0), mix(0x0057F608u));
}

TEST(murmur3, round_pow2) {
    int32_t in[] = {0, 1, 2, 3, 5, 8, 9, 1000, 1 << 20};
    int32_t out[] = {0, 1, 2, 4, 8, 8, 16, 1024, 1 << 20};
    for (size_t i = 0; i < std::size(in); i++) EXPECT_EQ(round_pow2(in[i]), out[i]) << in[i];
}

TEST_F(hashtable_test, text_hash_ignores_unit_width_and_folds_case) {
    cell a1 = text_at_unit("abc", 1), a2 = text_at_unit("abc", 2), a4 = text_at_unit("abc", 4);
    uint32_t h = hash_string(&a1, false);
    EXPECT_EQ(hash_string(&a2, false), h);
    EXPECT_EQ(hash_string(&a4, false), h);
    EXPECT_EQ(hash_string(&a4, true), hash_string(&a1, true));

    cell upper = text_at_unit("ABC", 1);
    EXPECT_EQ(hash_string(&upper, false), h);
    EXPECT_NE(hash_string(&upper, true), hash_string(&a1, true));

    // The code-point hash is the byte hash of the text stored as 32-bit units.
    uint32_t units[] = {'A', 'B', 'C'};
    EXPECT_EQ(h, murmur3_bytes(units, sizeof units));
    // An index past the first character hashes only the rest.
    set_series_head(&a2, 1);
    cell bc = text_at_unit("bc", 1);
    EXPECT_EQ(hash_string(&a2, false), hash_string(&bc, false));
}

// Every code point of the first planes' letters and signs, alone and after
// an ASCII run, at each unit width that holds it: the hash is MurmurHash3
// of the 32-bit code points, folded by the case table when asked.
TEST_F(hashtable_test, text_hash_is_the_hash_of_its_folded_code_points) {
    for (uint32_t cp = 0; cp < 0x600; cp++) {
        for (uint32_t unit : {1u, 2u, 4u}) {
            if (unit == 1 && cp > 0xFF) continue;
            cell s;
            string::make_at(&s, 3, unit);
            memory::series_buffer* b = series_buffer_of(&s);
            for (uint32_t c : {uint32_t('q'), uint32_t('Z'), cp}) {
                string::put_char(b->tail_ptr(), unit, c);
                b->tail += unit;
            }
            uint32_t exact[] = {'q', 'Z', cp};
            uint32_t folded[] = {'Q', 'Z', case_folding::to_upper(cp)};
            EXPECT_EQ(hash_string(&s, true), murmur3_bytes(exact, sizeof exact)) << cp << " " << unit;
            EXPECT_EQ(hash_string(&s, false), murmur3_bytes(folded, sizeof folded)) << cp << " " << unit;
        }
    }
}

TEST_F(hashtable_test, value_hash_by_datatype) {
    cell none{TYPE_NONE, 0, 0, 0}, unset{TYPE_UNSET, 0, 0, 0};
    EXPECT_EQ(hash_value(&unset, false), 0xFFFFFFFEu);
    EXPECT_EQ(hash_value(&none, false), 0xFFFFFFFFu);

    cell one{TYPE_INTEGER, 0, 1, 0};
    EXPECT_EQ(hash_value(&one, false), mix(1));

    cell b1, b2;
    block::make_at(&b1, 4);
    block::make_at(&b2, 4);
    EXPECT_NE(hash_value(&b1, false), hash_value(&b2, false));
    cell b1_at_1 = b1;
    set_series_head(&b1_at_1, 1);
    EXPECT_NE(hash_value(&b1, false), hash_value(&b1_at_1, false));

    // money!: only the type byte and the sign bit of the header count.
    cell money{TYPE_MONEY, 0x01020304, 5, 6};
    cell money_nl = money;
    money_nl.header |= FLAG_NEW_LINE;
    cell money_neg = money;
    money_neg.header |= 1u << 14;
    EXPECT_EQ(hash_value(&money, false), hash_value(&money_nl, false));
    EXPECT_NE(hash_value(&money, false), hash_value(&money_neg, false));

    cell p3a{TYPE_POINT3D, 0, 0, 0}, p3b;
    for (int i = 0; i < 3; i++) set_point_coord(&p3a, i, float(i + 1));
    p3b = p3a;
    set_point_coord(&p3b, 0, 1.5f);
    EXPECT_NE(hash_value(&p3a, false), hash_value(&p3b, false));
}

TEST_F(hashtable_test, sizes_follow_the_load_factor) {
    struct { int32_t requested; int32_t kind; int32_t size; int32_t upper; } cases[] = {
        {1, KIND_HASH, 8, 6},
        {100, KIND_HASH, 256, 197},
        {100, KIND_MAP, 256, 197},
        {4000, KIND_WORDS, 16384, 12615},  // kind-2 requests of 4,000 or more are doubled
        {3999, KIND_WORDS, 8192, 6307},
        {0, KIND_NODES, 8, 6},
    };
    for (const auto& c : cases) {
        node t = make_table(c.requested, nullptr, c.kind, 0);
        EXPECT_EQ(rec(t)->size, c.size) << c.requested;
        EXPECT_EQ(rec(t)->upper, c.upper) << c.requested;
        EXPECT_EQ(rec(t)->count, 0);
    }
}

TEST_F(hashtable_test, hash_kind_keeps_duplicates_in_one_bucket) {
    cell b = datatype_block({TYPE_LOGIC, TYPE_NONE, TYPE_LOGIC, TYPE_BLOCK, TYPE_LOGIC});
    node t = make_table(5, &b, KIND_HASH, 0);
    EXPECT_EQ(rec(t)->count, 3);  // buckets in use: logic!, none!, block!

    cell key = datatype_key(TYPE_LOGIC);
    struct { int32_t start; int32_t skip; bool last; bool reverse; int32_t expect; } cases[] = {
        {0, 1, false, false, 0}, {1, 1, false, false, 2}, {3, 1, false, false, 4},
        {0, 1, true, false, 4},  {4, 1, false, true, 2},  {0, 1, false, true, -1},
        {1, 2, false, false, -1}, {0, 2, false, false, 0}, {2, 2, false, false, 2},
    };
    for (const auto& c : cases) {
        cell* found = find_key(t, &key, c.start, c.skip, COMP_EQUAL, c.last, c.reverse);
        EXPECT_EQ(position_of(t, found), c.expect) << c.start << " " << c.skip;
    }
    cell absent = datatype_key(TYPE_STRING);
    EXPECT_EQ(find_key(t, &absent, 0, 1, COMP_EQUAL, false, false), nullptr);
}

TEST_F(hashtable_test, removing_the_last_duplicate_frees_the_bucket) {
    cell b = datatype_block({TYPE_LOGIC, TYPE_NONE});
    node t = make_table(2, &b, KIND_HASH, 0);
    cell key = datatype_key(TYPE_NONE);
    remove_key(t, block::zs_abs_at(&b, 1));
    EXPECT_EQ(find_key(t, &key, 0, 1, COMP_EQUAL, false, false), nullptr);
    EXPECT_EQ(rec(t)->count, 1);
    int32_t occupied = rec(t)->occupied;

    // The next equal value reuses the deleted bucket.
    datatype::append(&b, TYPE_NONE);
    put(t, block::zs_abs_at(&b, 2));
    EXPECT_EQ(rec(t)->occupied, occupied);
    EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_EQUAL, false, false)), 2);
}

TEST_F(hashtable_test, hash_kind_grows_by_rebuilding) {
    cell b;
    block::make_at(&b, 1);
    node t = make_table(1, &b, KIND_HASH, 0);
    for (uint32_t type = 1; type <= 40; type++) {
        datatype::append(&b, type);
        int status;
        put_index(t, block::zs_abs_at(&b, type - 1), &status);
    }
    EXPECT_EQ(rec(t)->count, 40);
    EXPECT_GE(rec(t)->size, 64);
    for (uint32_t type = 1; type <= 40; type++) {
        cell key = datatype_key(type);
        EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_EQUAL, false, false)), int32_t(type - 1));
    }
}

TEST_F(hashtable_test, map_kind_folds_repeated_keys) {
    // [7 1 8 2 7 3] -> the second 7 entry's value lands on the first.
    cell b;
    block::make_at(&b, 6);
    uint32_t keys[] = {7, 8, 7};
    for (uint32_t i = 0; i < 3; i++) {
        *cell_ops::append_slot(&b) = cell{TYPE_INTEGER, 0, keys[i], 0};
        *cell_ops::append_slot(&b) = cell{TYPE_INTEGER, 0, i + 1, 0};
    }
    node t = make_table(6, &b, KIND_MAP, 0);
    ASSERT_EQ(block::zs_length(&b), 4);
    EXPECT_EQ(rec(t)->count, 2);
    EXPECT_EQ(integer_value(block::zs_abs_at(&b, 0)), 7);
    EXPECT_EQ(integer_value(block::zs_abs_at(&b, 1)), 3);
    EXPECT_EQ(integer_value(block::zs_abs_at(&b, 3)), 2);
}

TEST_F(hashtable_test, node_keys_reuse_entries) {
    node t = make_table(4, nullptr, KIND_NODES, 1);
    node a = memory::alloc_bytes(16), b = memory::alloc_bytes(16);
    cell* va = put_node_key(t, a);
    va->header = TYPE_INTEGER;
    EXPECT_EQ(put_node_key(t, a), va);
    EXPECT_EQ(type_of(va), uint32_t(TYPE_UNSET));  // reset on every put
    EXPECT_EQ(rec(t)->count, 1);

    EXPECT_EQ(remove_node_key(t, a), va);
    EXPECT_EQ(get_node_key(t, a), nullptr);
    EXPECT_EQ(rec(t)->count, 0);
    // A key whose probe meets the deleted bucket takes its entry in place;
    // either way the table stays consistent.
    cell* vb = put_node_key(t, b);
    EXPECT_EQ(get_node_key(t, b), vb);
    EXPECT_EQ(get_node_key(t, a), nullptr);

    std::vector<node> many;
    for (int i = 0; i < 500; i++) {
        many.push_back(memory::alloc_bytes(16));
        *put_node_key(t, many.back()) = cell{TYPE_INTEGER, 0, uint32_t(i), 0};
    }
    for (int i = 0; i < 500; i++) EXPECT_EQ(integer_value(get_node_key(t, many[size_t(i)])), i);
    EXPECT_EQ(rec(t)->count, 501);
}

TEST_F(hashtable_test, raw_table_maps_numbers) {
    raw_table* t = new_raw_table(2);
    for (uint32_t k = 1; k <= 10000; k++) raw_put(t, k * 7, k);
    raw_put(t, 7, 99);
    EXPECT_EQ(*raw_get_slot(t, 7), 99u);
    for (uint32_t k = 2; k <= 10000; k++) ASSERT_EQ(*raw_get_slot(t, k * 7), k);
    EXPECT_EQ(raw_get_slot(t, 3), nullptr);
    EXPECT_EQ(t->count, 10000);
    free_raw_table(t);
}

// Removing the cell at 1 from [logic none block file] shifts the two
// after it down; their positions follow and none is gone.
void removal_shifts_positions() {
    cell b = datatype_block({TYPE_LOGIC, TYPE_NONE, TYPE_BLOCK, TYPE_FILE});
    node t = make_table(4, &b, KIND_HASH, 0);
    ASSERT_EQ(bulk_update(t, -1, 2, 2, true), 0);
    memory::series_buffer* s = series_buffer_of(&b);
    std::memmove(s->cells() + 1, s->cells() + 2, 2 * 16);
    s->tail -= 16;
    for (auto [type, where] : {std::pair{TYPE_NONE, -1}, {TYPE_BLOCK, 1}, {TYPE_FILE, 2}}) {
        cell key = datatype_key(type);
        EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_EQUAL, false, false)), where) << type;
    }
}

// Fills the root block past its room, so that it moves to a buffer twice
// the size.
void outgrow_root_block() {
    uint32_t room = series_buffer_of(&root_cell)->size / uint32_t(sizeof(cell));
    while (series_buffer_of(&root_cell)->length() <= room) *cell_ops::append_slot(&root_cell) = NONE_CELL;
}

// The updates keep their scratch table in the root block, which moves when
// it outgrows its room: the table is still found. The root block grows
// until it is a big buffer of its own, which a collection gives back once
// the block has moved on. In a child process, which the grown root block
// leaves with.
TEST_F(hashtable_test, position_updates_survive_the_root_block_moving) {
    test_support::in_child_process([] {
        while (!(series_buffer_of(&root_cell)->flags & memory::FLAG_BIG)) outgrow_root_block();
        removal_shifts_positions();
        outgrow_root_block();
        collector::collect();
        removal_shifts_positions();
    });
}

TEST_F(hashtable_test, positions_follow_inserts_removals_and_moves) {
    // Block of 6 datatypes; simulate an insertion of 2 cells at position 2.
    std::vector<uint32_t> types = {TYPE_LOGIC, TYPE_NONE, TYPE_BLOCK, TYPE_LOGIC, TYPE_STRING, TYPE_FILE};
    cell b = datatype_block(types);
    node t = make_table(6, &b, KIND_HASH, 0);
    auto expect_at = [&](uint32_t type, int32_t start, int32_t where) {
        cell key = datatype_key(type);
        EXPECT_EQ(position_of(t, find_key(t, &key, start, 1, COMP_EQUAL, false, false)), where) << type;
    };

    ASSERT_EQ(bulk_update(t, 2, 2, 4, true), 0);
    for (int i = 0; i < 2; i++) cell_ops::append_slot(&b);
    memory::series_buffer* s = series_buffer_of(&b);
    std::memmove(s->cells() + 4, s->cells() + 2, 4 * 16);
    s->cells()[2] = datatype_key(TYPE_URL);
    s->cells()[3] = datatype_key(TYPE_TAG);
    put(t, s->cells() + 2);
    put(t, s->cells() + 3);
    expect_at(TYPE_BLOCK, 0, 4);
    expect_at(TYPE_LOGIC, 1, 5);
    expect_at(TYPE_FILE, 0, 7);
    expect_at(TYPE_URL, 0, 2);

    // Remove the two inserted cells again.
    ASSERT_EQ(bulk_update(t, -2, 4, 4, true), 0);
    s = series_buffer_of(&b);
    std::memmove(s->cells() + 2, s->cells() + 4, 4 * 16);
    s->tail -= 32;
    expect_at(TYPE_URL, 0, -1);
    expect_at(TYPE_BLOCK, 0, 2);
    expect_at(TYPE_LOGIC, 1, 3);
    expect_at(TYPE_FILE, 0, 5);

    // Move cells 0-1 to the end: [block logic string file logic none].
    move_range(t, 4, 0, 2);
    cell moved[2] = {s->cells()[0], s->cells()[1]};
    std::memmove(s->cells(), s->cells() + 2, 4 * 16);
    s->cells()[4] = moved[0];
    s->cells()[5] = moved[1];
    expect_at(TYPE_BLOCK, 0, 0);
    expect_at(TYPE_LOGIC, 0, 1);
    expect_at(TYPE_LOGIC, 2, 4);
    expect_at(TYPE_NONE, 0, 5);
    expect_at(TYPE_FILE, 0, 3);

    EXPECT_EQ(bulk_update(t, 5, 0, 30001, true), 1);  // past the limit the caller rebuilds
    remove_range(t, 0, 6);
    EXPECT_EQ(rec(t)->count, 0);
    expect_at(TYPE_BLOCK, 0, -1);
}

TEST_F(hashtable_test, copied_tables_are_independent) {
    cell b = datatype_block({TYPE_LOGIC, TYPE_LOGIC, TYPE_NONE});
    node t = make_table(3, &b, KIND_HASH, 0);
    node copy = copy_table(t, series_node(&b));
    remove_key(copy, block::zs_abs_at(&b, 0));
    cell key = datatype_key(TYPE_LOGIC);
    EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_EQUAL, false, false)), 0);
    EXPECT_EQ(position_of(copy, find_key(copy, &key, 0, 1, COMP_EQUAL, false, false)), 1);
}

namespace {

cell global_words(std::initializer_list<const char*> names) {
    cell b;
    block::make_at(&b, int32_t(names.size()));
    for (const char* n : names) {
        cell w;
        word::make_global(symbol::make(n), &w);
        block::append_copy(&b, &w);
    }
    return b;
}

}  // namespace

TEST_F(hashtable_test, case_variants_of_a_word_share_one_bucket) {
    cell b = global_words({"ha", "HA", "ha"});
    node t = make_table(3, &b, KIND_HASH, 0);
    EXPECT_EQ(rec(t)->count, 1);
    cell key = *block::zs_abs_at(&b, 1);  // HA
    EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_EQUAL, false, false)), 0);
    EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_STRICT_EQUAL, false, false)), 1);
}

TEST_F(hashtable_test, a_map_keeps_the_first_key_and_the_last_value) {
    cell b = global_words({"ma", "one", "mb", "two", "ma", "three"});
    node t = make_table(6, &b, KIND_MAP, 0);
    ASSERT_EQ(block::zs_length(&b), 4);
    EXPECT_EQ(rec(t)->count, 2);
    EXPECT_EQ(type_of(block::zs_abs_at(&b, 0)), uint32_t(TYPE_SET_WORD));  // keys become set-words
    EXPECT_EQ(word_symbol(block::zs_abs_at(&b, 1)), symbol::make("three"));
    EXPECT_EQ(word_symbol(block::zs_abs_at(&b, 2)), symbol::make("mb"));
    cell key = *block::zs_abs_at(&b, 2);
    cell_ops::set_type(&key, TYPE_WORD);  // a word key is looked up as a set-word
    EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_EQUAL, false, false)), 2);
}

TEST_F(hashtable_test, node_hashes_are_rebuilt_after_nodes_moved) {
    cell inner1, inner2;
    block::make_at(&inner1, 1);
    block::make_at(&inner2, 1);
    cell b;
    block::make_at(&b, 2);
    block::append_copy(&b, &inner1);
    block::append_copy(&b, &inner2);
    node t = make_table(2, &b, KIND_HASH, 0);
    EXPECT_NE(rec(t)->epoch, 0u);  // the hashes rest on node numbers

    // As if node-frame compaction had renumbered the inner block.
    node moved = memory::alloc_node();
    memory::set_node(moved, memory::buffer(series_node(&inner2)));
    set_series_node(block::zs_abs_at(&b, 1), moved);
    ht.gc.nodes_cycles++;
    cell key = *block::zs_abs_at(&b, 1);
    EXPECT_EQ(position_of(t, find_key(t, &key, 0, 1, COMP_SAME, false, false)), 1);
    EXPECT_EQ(rec(t)->epoch, ht.gc.nodes_cycles + 1);
    ht.gc.nodes_cycles--;
}
