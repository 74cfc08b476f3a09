/*
 * Checks how names become symbol ids: make gives each spelling an id of its own, while resolve and
 * make_alt lead ASCII case variants to the spelling made first. The symbol table is shared by the
 * tests in a process, so what counts as first depends on what ran before, and a test of aliasing
 * needs spellings of its own. Other tests cover the cached text, the ordering of names and lookups
 * after the table has grown.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/actions.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/symbol.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;

namespace {

class symbol_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

}  // namespace

TEST_F(symbol_test, every_symbol_is_in_the_table) {
    // The table was asked for 4,000 names (16,384 buckets, see the table
    // sizes test); other tests here may have grown it since.
    EXPECT_GE(hashtable::rec(symbol::sym.table)->size, 16384);
    // Aliases are entered as well, so the two counts stay equal.
    EXPECT_EQ(uint32_t(hashtable::rec(symbol::sym.table)->count), symbol::count());
}

TEST_F(symbol_test, case_variants_are_aliases_of_the_first_made) {
    // Spellings no other test makes: the first one made is the canonical one.
    uint32_t plain = symbol::make("zvariant");
    EXPECT_EQ(symbol::make("zvariant"), plain);
    uint32_t cap = symbol::make("Zvariant");
    EXPECT_NE(cap, plain);
    EXPECT_EQ(symbol::resolve(cap), plain);
    // An alias stores the id of its canonical symbol; a canonical symbol stores zero or less,
    // which is how the two are told apart.
    EXPECT_EQ(symbol::alias(cap), int32_t(plain));
    EXPECT_LE(symbol::alias(plain), 0);
    EXPECT_EQ(symbol::make("Zvariant"), cap);
    // make_alt answers with the canonical id, not one for the spelling given, and this also holds
    // for a spelling never passed to make.
    EXPECT_EQ(symbol::make_alt("ZVARIANT"), plain);
    EXPECT_EQ(symbol::make_alt("zVaRiAnT"), plain);

    // Made first in another case, that spelling is the canonical one.
    uint32_t foo_cap = symbol::make("Zfoo-first");
    EXPECT_LE(symbol::alias(foo_cap), 0);
    uint32_t foo = symbol::make("zfoo-first");
    EXPECT_EQ(symbol::resolve(foo), foo_cap);
    EXPECT_EQ(symbol::make_alt("ZFOO-FIRST"), foo_cap);
    // An alias of an alias still points at the canonical symbol.
    EXPECT_EQ(symbol::alias(symbol::make("ZFOO-first")), int32_t(foo_cap));
}

TEST_F(symbol_test, only_ascii_letters_fold) {
    // Full Unicode folding would join both pairs. Here the two names stay apart and each resolves
    // to itself. The first literal is split because the e after \x9F would be read as another hex
    // digit.
    struct { const char* a; const char* b; } unrelated[] = {
        {"stra\xC3\x9F" "e", "STRASSE"},   // sharp s
        {"\xC3\xA4pfel", "\xC3\x84pfel"},  // a and A with diaeresis
    };
    for (const auto& c : unrelated) {
        uint32_t a = symbol::make(c.a), b = symbol::make(c.b);
        EXPECT_NE(a, b);
        EXPECT_EQ(symbol::resolve(a), a);
        EXPECT_EQ(symbol::resolve(b), b);
    }
    // ASCII letters next to non-ASCII bytes still fold.
    uint32_t lower = symbol::make("gr\xC3\xBCn-x");
    EXPECT_EQ(symbol::resolve(symbol::make("GR\xC3\xBCN-X")), lower);
}

TEST_F(symbol_test, names_keep_their_text) {
    uint32_t id = symbol::make("caf\xC3\xA9-latte");
    EXPECT_STREQ(symbol::c_text(id), "caf\xC3\xA9-latte");
    cell* c = symbol::get_cell(id);
    ASSERT_NE(symbol_string(c), 0u);
    cell cache{TYPE_STRING, 0, symbol_string(c), 0};
    EXPECT_EQ(test_support::utf8_of(cache), "caf\xC3\xA9-latte");
    // The length counts characters, not bytes: the é takes two bytes in UTF-8, so the 11 bytes
    // make 10 characters.
    EXPECT_EQ(string::zs_length(&cache), 10);

    cell s = test_support::make_string("xfrom-text");
    // The name is read from the series position, so the leading x is not part of it.
    set_series_head(&s, 1);
    EXPECT_EQ(symbol::make_from_string(&s), symbol::make("from-text"));
    // The length decides where the name ends, not the terminating NUL: three bytes of abcdef give
    // abc.
    EXPECT_EQ(symbol::make_from_utf8(reinterpret_cast<const uint8_t*>("abcdef"), 3), symbol::make("abc"));
}

TEST_F(symbol_test, symbols_compare_as_texts) {
    uint32_t a = symbol::make("apple"), b = symbol::make("Banana"), a2 = symbol::make("APPLE");
    EXPECT_EQ(symbol::compare_names(a, a2, COMP_EQUAL), 0);
    EXPECT_NE(symbol::compare_names(a, a2, COMP_STRICT_EQUAL), 0);
    // By raw bytes Banana would come first, as B is 66 and a is 97; the result -1 shows that case
    // is folded before ordering.
    EXPECT_EQ(symbol::compare_names(a, b, COMP_LESSER), -1);
    EXPECT_EQ(symbol::compare_names(b, a, COMP_SORT), 1);
    EXPECT_EQ(symbol::compare_names(symbol::make("app"), a, COMP_SORT), -1);
}

TEST_F(symbol_test, a_million_names_stay_found_across_growth) {
    // The child process keeps a million extra names out of the table the other tests use.
    test_support::in_child_process([] {
        constexpr int N = 1000000;
        std::vector<uint32_t> ids(N);
        char name[32];
        for (int i = 0; i < N; i++) {
            std::snprintf(name, sizeof name, "m%d", i);
            ids[size_t(i)] = symbol::make(name);
        }
        EXPECT_GT(hashtable::rec(symbol::sym.table)->size, 16384);
        // Every seventh name is looked up, 142,858 in all. An unchanged id shows that growth lost
        // no sampled entry, and the capital M form must fold to the lower-case name, the only one
        // made before.
        for (int i = 0; i < N; i += 7) {
            std::snprintf(name, sizeof name, "m%d", i);
            ASSERT_EQ(symbol::make(name), ids[size_t(i)]) << name;
            std::snprintf(name, sizeof name, "M%d", i);
            ASSERT_EQ(symbol::make_alt(name), ids[size_t(i)]) << name;
        }
        EXPECT_STREQ(symbol::c_text(ids[123456]), "m123456");
    });
}
