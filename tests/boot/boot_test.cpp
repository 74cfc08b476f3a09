// The state that start-up leaves: the whole boot sequence runs once in this
// process, then each case evaluates source against it and reads the
// molded result, as a script would see it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "boot/loader.h"
#include "boot/run.h"
#include "runtime/block.h"
#include "runtime/collector.h"
#include "runtime/context.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/logic.h"
#include "runtime/error_state.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/lexer.h"
#include "runtime/eval/stack.h"
#include "runtime/init.h"
#include "runtime/support.h"
#include "runtime/symbol.h"
#include "runtime/unwind.h"
#include "runtime/word.h"
#include "tests/boot/boot_support.h"

namespace zef {
namespace {

class boot_environment : public ::testing::Environment {
public:
    void SetUp() override {
        runtime::init();
        boot::define_datatype_words();
        boot::load_scripts();
        collector::gc.active = true;
        runtime::rt.start_up = false;
        boot::run_scripts();
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new boot_environment);

using test_support::run;

TEST(boot, standard_values_and_constants) {
    EXPECT_EQ(run("reduce [none true false on yes off no]"), "[none true false true true false false]");
    EXPECT_EQ(run("reduce [tab cr lf newline escape slash space sp null enter dot comma dbl-quote]"),
              "[#\"^-\" #\"^M\" #\"^/\" #\"^/\" #\"^[\" #\"/\" #\" \" #\" \" #\"^@\" #\"^M\" #\".\" #\",\" #\"^\"\"]");
    EXPECT_EQ(run("crlf"), "\"^M^/\"");
    EXPECT_EQ(run("pi"), "3.141592653589793");
    EXPECT_EQ(run("Tarvo"), "false");
    EXPECT_EQ(run("type? datatype!"), "datatype!");
    // Each word of a chain holds its own copy of the value.
    EXPECT_EQ(run("on: 5 yes"), "true");
}

TEST(boot, aliases_are_the_same_function) {
    EXPECT_EQ(run("same? :time-it :dt"), "true");
    EXPECT_EQ(run("same? :object :context"), "true");
    EXPECT_EQ(run("same? :single? :last?"), "true");
    EXPECT_EQ(run("same? :keys-of :words-of"), "true");
}

TEST(boot, functions_keep_their_source_bodies) {
    EXPECT_EQ(run("body-of :first"), "[pick s 1]");
    EXPECT_EQ(run("body-of :to-integer"), "[to integer! :value]");
}

uint32_t members(const char* typeset) {
    const cell* ts = _context::global_value_cell(symbol::make(typeset));
    uint32_t n = 0;
    for (uint32_t t = 0; t < 96; t++) n += runtime::typeset_has(ts, t) ? 1 : 0;
    return n;
}

// Members as the definitions of the named typesets give them; date! is in
// both scalar! and immediate!, and triple! is in none of them.
TEST(boot, named_typesets) {
    struct row {
        const char* typeset;
        const char* type;
        bool member;
    };
    const row rows[] = {
        {"any-type!", "unset!", true},       {"default!", "unset!", false},
        {"any-type!", "#(triple!)", false},  {"default!", "#(triple!)", false},
        {"series!", "image!", true},         {"series!", "vector!", true},
        {"series!", "string!", true},        {"any-block!", "string!", false},
        {"any-block!", "hash!", true},       {"scalar!", "date!", true},
        {"immediate!", "date!", true},       {"number!", "money!", false},
        {"scalar!", "money!", true},         {"all-word!", "issue!", true},
        {"any-word!", "issue!", false},      {"any-function!", "native!", true},
        {"default!", "event!", true},        {"default!", "map!", true},
        {"immediate!", "typeset!", true},    {"any-string!", "tag!", true},
        {"any-string!", "binary!", false},   {"internal!", "unset!", true},
        {"external!", "event!", true},       {"planar!", "pair!", true},
    };
    for (const row& r : rows) {
        std::string code = std::string("find ") + r.typeset + " " + r.type;
        EXPECT_EQ(run(code.c_str()), r.member ? "true" : "false") << code;
    }
    EXPECT_EQ(members("any-type!"), 50u);
    EXPECT_EQ(members("default!"), 49u);
    EXPECT_EQ(members("immediate!"), 22u);
    EXPECT_EQ(members("series!"), 16u);
    EXPECT_FALSE(runtime::typeset_has(_context::global_value_cell(symbol::make("series!")),
                                      TYPE_SERIES));
}

// A typeset is a new value: redefining an operand changes nothing made
// from it.
TEST(boot, typesets_are_copies) {
    EXPECT_EQ(run("saved: number! number!: make typeset! [char!] also find scalar! integer! number!: saved"),
              "true");
}

struct colour {
    const char* name;
    uint8_t bytes[4];
    uint32_t length;
};
const colour COLOURS[] = {
    {"aqua", {40, 100, 130}, 3},      {"black", {0, 0, 0}, 3},
    {"red", {255, 0, 0}, 3},          {"magenta", {255, 0, 255}, 3},
    {"pewter", {170, 170, 170}, 3},   {"gray", {128, 128, 128}, 3},
    {"silver", {192, 192, 192}, 3},   {"tarblue", {38, 58, 108}, 3},
    {"tarvolor", {142, 128, 110}, 3}, {"yello", {255, 240, 120}, 3},
    {"yellow", {255, 255, 0}, 3},     {"transparent", {0, 0, 0, 255}, 4},
    {"glass", {0, 0, 0, 255}, 4},     {"white", {255, 255, 255}, 3},
};

TEST(boot, named_colours) {
    for (const colour& c : COLOURS) {
        const cell* v = _context::global_value_cell(symbol::make(c.name));
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(type_of(v), uint32_t(TYPE_TUPLE)) << c.name;
        EXPECT_EQ((v->header >> 19) & 0xF, c.length) << c.name;
        for (uint32_t i = 0; i < c.length; i++)
            EXPECT_EQ(uint8_t(v->data1 >> (8 * i)), c.bytes[i]) << c.name << " byte " << i;
    }
}

TEST(boot, the_system_object) {
    EXPECT_EQ(run("words-of system"),
              "[version build words platform catalog state modules codecs schemes ports locale "
              "options script standard lexer console view reactivity tools]");
    EXPECT_EQ(run("system/platform"), "Linux");
    EXPECT_EQ(run("system/version"), "\"0.6.6\"");
    EXPECT_EQ(run("class-of system"), "177");
    EXPECT_EQ(run("class-of system/standard/error"), "248");
    EXPECT_EQ(run("class-of system/locale/currencies"), "221");
    EXPECT_EQ(run("length? system/lexer/exit-states"), "34");
    EXPECT_EQ(run("length? system/locale/currencies/list"), "170");
    EXPECT_EQ(run("length? words-of system/build/config"), "49");
    EXPECT_EQ(run("system/catalog/errors/math/code"), "400");
    EXPECT_EQ(run("e: try [1 / 0] reduce [e/code e/type e/id]"), "[400 math zero-divide]");
}

TEST(boot, the_system_objects_fields) {
    EXPECT_EQ(run("words-of system/options"),
              "[boot home path script cache thru-cache args do-arg debug secure quiet binary-base "
              "decimal-digits money-digits module-paths file-types float on-change* on-deep-change*]");
    EXPECT_EQ(run("words-of system/state"),
              "[interpreted? last-error stack-trace source-files callbacks GC]");
    EXPECT_EQ(run("words-of system/state/callbacks"),
              "[lexer? parse? sort? change? deep? port? bits on-change*]");
    EXPECT_EQ(run("words-of system/standard"), "[header port error file-info url-parts scheme]");
    EXPECT_EQ(run("length? words-of system/standard/header"), "20");
    EXPECT_EQ(run("words-of system/script"), "[title header parent path args]");
    EXPECT_EQ(run("words-of system/lexer"), "[pre-load err-pos exit-states trapper tracer]");
    EXPECT_EQ(run("reduce [system/options/quiet system/options/binary-base system/options/decimal-digits "
                  "system/options/money-digits system/state/stack-trace system/options/float/pretty?]"),
              "[false 16 15 2 1 true]");
    EXPECT_EQ(run("reduce [class-of system/words class-of system/build/git class-of system/options/float "
                  "class-of system/standard/scheme class-of system/lexer]"),
              "[-1 181 227 255 257]");
    EXPECT_EQ(run("system/words/pi"), "3.141592653589793");
    EXPECT_EQ(run("f: func [pi] [system/words/pi] f 1"), "3.141592653589793");
    EXPECT_EQ(run("system/catalog/accessors/time!"), "[hour minute second]");
}

TEST(boot, colour_routines_make_tuples) {
    run("boot-colour: as-color 256 1 2 boot-ipv4: as-ipv4 1 300 0 0");
    const cell* c = _context::global_value_cell(symbol::make("boot-colour"));
    EXPECT_EQ(type_of(c), uint32_t(TYPE_TUPLE));
    EXPECT_EQ((c->header >> 19) & 0xF, 3u);
    EXPECT_EQ(c->data1 & 0xFFFFFF, 0x020100u);
    const cell* a = _context::global_value_cell(symbol::make("boot-ipv4"));
    EXPECT_EQ((a->header >> 19) & 0xF, 4u);
    EXPECT_EQ(a->data1, 0x00012C01u);  // 1.44.1.0
}

// What start-up keeps in the root block fits the room it was made with, so
// the block never moves under the cells that hold on to it.
TEST(boot, the_root_block_keeps_its_room) {
    EXPECT_LT(block::zs_length(&root_cell), int32_t(runtime::ROOT_CELLS));
}

// The words of the boot code exist before its first statement runs, set
// or not.
TEST(boot, every_boot_word_exists) {
    EXPECT_EQ(run("value? 'buffer-lines"), "false");
    EXPECT_EQ(run("value? 'pretty?"), "false");
}

TEST(boot, predicates_read_their_typeset_when_they_run) {
    EXPECT_EQ(run("series? \"a\""), "true");
    EXPECT_EQ(run("saved: series! series!: make typeset! [block!] also series? \"a\" series!: saved"),
              "false");
    EXPECT_EQ(run("series? \"a\""), "true");
    EXPECT_EQ(run("reduce [block? [] block? quote (a) string? %f unset? () none? false]"),
              "[true false false true false]");
    EXPECT_EQ(run("reduce [any-function? :print function? :print scalar? 1% immediate? 'a]"),
              "[true false true true]");
}

TEST(boot, routines_cannot_be_made_at_run_time) {
    EXPECT_EQ(run("routine [] []"), "error internal/routines");
}

TEST(boot, global_routines_from_the_language) {
    EXPECT_EQ(run("as-color 1 -5 3"), "error script/invalid-arg");
    EXPECT_EQ(run("shift-left 1 31"), "-2147483648");
    EXPECT_EQ(run("shift-logical -8 1"), "2147483644");
    EXPECT_EQ(run("shift-right \"a\" 1"), "error script/expect-arg");
    EXPECT_EQ(run("count-chars b: #{61C3A9E282AC} tail b"), "3");
    EXPECT_EQ(run("set-quiet 'boot-test-word 5 boot-test-word"), "5");
    EXPECT_EQ(run("b: [1 2] set-slot-quiet next b 9 b"), "[1 9]");
    EXPECT_EQ(run("b: [1] set-slot-quiet tail b 9 b"), "[1]");
    EXPECT_EQ(run("set-slot-quiet \"ab\" 1"), "error script/expect-arg");
    EXPECT_EQ(run("pick-stack 0"), "none");
    EXPECT_EQ(run("reduce [last-lf? tracing? system/state/GC/active?]"), "[false false true]");
    EXPECT_EQ(run("system/state/interpreted?"), "true");
}

TEST(boot, base_functions) {
    EXPECT_EQ(run("attempt [1 / 0]"), "none");
    EXPECT_EQ(run("attempt []"), "unset");
    EXPECT_EQ(run("n: 0 loop 3 [n: n + 1 attempt [break]] n"), "1");
    EXPECT_EQ(run("reduce [empty? none empty? tail [1] empty? [1]]"), "[true true false]");
    EXPECT_EQ(run("b: [] reduce [alter b 1 alter b 1 b]"), "[true false []]");
    EXPECT_EQ(run("s: [1 2] reduce [offset? s next s offset? next s s]"), "[1 -1]");
    EXPECT_EQ(run("repend [] [1 + 1 2 * 3]"), "[2 6]");
    EXPECT_EQ(run("repend/only [] [1 + 1 2 * 3]"), "[[2 6]]");
    EXPECT_EQ(run("reduce [last [] fifth [1 2 3] first [a] last [a b]]"), "[none none a b]");
    EXPECT_EQ(run("also 1 2"), "1");
    EXPECT_EQ(run("quote (1 + 2)"), "(1 + 2)");
    EXPECT_EQ(run("comment [x]"), "unset");
    EXPECT_EQ(run("probe [a]"), "[a]");
    EXPECT_EQ(run("to-integer \"12\""), "12");
    EXPECT_EQ(run("cause-error 'script 'invalid-arg \"x\""), "error script/invalid-arg");
}

TEST(boot, callback_bits_follow_the_flags) {
    EXPECT_EQ(run("c: system/state/callbacks c/parse?: true c/bits"), "2");
    EXPECT_EQ(run("c/lexer?: true c/bits"), "3");
    EXPECT_EQ(run("c/parse?: false c/bits"), "1");
    EXPECT_EQ(run("c/lexer?: false c/bits: none c/sort?: true c/bits"), "4");
    // Setting bits itself to a truthy value also sets its own bit.
    EXPECT_EQ(run("c/sort?: false c/bits: 0 c/bits"), "64");
}

TEST(boot, currency_list_takes_only_new_three_letter_codes) {
    EXPECT_EQ(run("append system/locale/currencies/list 'xyz last system/locale/currencies/list"), "XYZ");
    for (const char* refused :
         {"append system/locale/currencies/list 'usd", "append system/locale/currencies/list 'ab",
          "append system/locale/currencies/list \"ABC\"", "remove system/locale/currencies/list",
          "system/locale/currencies/list: []"})
        EXPECT_EQ(run(refused), "error script/protected") << refused;
    EXPECT_EQ(run("length? system/locale/currencies/list"), "171");
}

TEST(boot, options_path_is_the_current_directory) {
    EXPECT_EQ(run("system/options/path = to file! get-current-dir"), "true");
    EXPECT_EQ(run("here: system/options/path system/options/path: 42"), "error script/invalid-type");
    EXPECT_EQ(run("system/options/path = here"), "true");
    EXPECT_EQ(run("system/options/path: %/tmp/ get-current-dir"), "\"/tmp/\"");
    EXPECT_EQ(run("system/options/path: here get-current-dir = to string! here"), "true");
}

}  // namespace
}  // namespace zef
