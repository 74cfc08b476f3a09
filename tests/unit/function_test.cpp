/*
 * Checks how a function's spec block is validated, extended with the locals found in its body, and
 * counted. Specs and bodies are written as text and turned into blocks. A refused spec throws
 * unwind and leaves the error id and its arguments in last_error, which the tests read after
 * catching it. Collecting locals rewrites the spec in place, so the result is turned back into
 * text for comparison. The last test covers the stack cells that give locals their starting
 * values.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"
#include "tests/unit/block_support.h"
#include "tests/unit/value_fixture.h"

using namespace zef;
using test_support::blk;

namespace {

// The datatype words are set after the base setup. A type word without a value, such as
// no-such-type! below, is refused with script_no_value.
class function_test : public test_support::value_test {
protected:
    void SetUp() override {
        value_test::SetUp();
        // The type words of the specs below hold their datatypes, as the
        // boot code sets them.
        set_global("integer!", cell{TYPE_DATATYPE, TYPE_INTEGER, 0, 0});
        set_global("string!", cell{TYPE_DATATYPE, TYPE_STRING, 0, 0});
    }

    static void set_global(const char* name, cell value) {
        cell w{TYPE_WORD, 0, symbol::make(name), 0xFFFFFFFFu};
        _context::put_word(_context::ctx.global, &w, &value);
    }
};

// The spec as text: words with their prefixes, blocks in brackets.
std::string spec_text(const cell* b) {
    std::string out;
    memory::series_buffer* buf = series_buffer_of(b);
    // Reading starts at the block's own position, so values before its head don't appear in the
    // text.
    for (uint32_t i = uint32_t(series_head(b)); i < buf->length(); i++) {
        const cell* c = buf->cells() + i;
        if (!out.empty()) out += ' ';
        switch (type_of(c)) {
            // A refinement is written as a slash and then, by falling through, as a plain word.
            case TYPE_REFINEMENT: out += '/'; [[fallthrough]];
            case TYPE_WORD: out += symbol::c_text(word_symbol(c)); break;
            case TYPE_SET_WORD: out.append(symbol::c_text(word_symbol(c))).append(":"); break;
            case TYPE_BLOCK: out.append("[").append(spec_text(c)).append("]"); break;
            // An unexpected kind of value shows as "?", so it spoils the comparison instead of
            // vanishing.
            default: out += "?"; break;
        }
    }
    return out;
}

// Turns the outcome of validation into a single id, so accepted and refused specs can share one
// table.
err raised(const std::string& spec) {
    cell s = blk(spec.c_str());
    try {
        function::validate_spec(&s);
    } catch (const unwind&) {
        return last_error.id;
    }
    // The id doubles as the mark for success, so a spec that raised throw_break itself would look
    // accepted.
    return err::throw_break;  // accepted
}

constexpr err ACCEPTED = err::throw_break;

}  // namespace

TEST_F(function_test, spec_grammar) {
    struct row { const char* spec; err expected; };
    // The order is strict: a type block comes before the doc string and doesn't follow a
    // refinement, and after return: a refinement may follow but a plain word may not. Duplicates
    // are found regardless of case and of the word's prefix, so "a /A" and "a :A" clash, yet a
    // word named return may stand beside return: itself.
    const row rows[] = {
        {"a [integer!] \"doc\"", ACCEPTED},
        {"a \"doc\" [integer!]", err::script_bad_func_def},
        {"/local a /ref", err::script_bad_func_def},
        {"/local :a", err::script_bad_func_def},
        {"return: [integer!] a", err::script_bad_func_def},
        {"\"doc\" [trace] a", err::script_bad_func_def},
        {"a return: [integer!] /local b", ACCEPTED},
        {"a /A", err::script_dup_vars},
        {"a :A", err::script_dup_vars},
        {"return return: [integer!]", ACCEPTED},
        {"[catch] x", ACCEPTED},
        {"[1] x", err::script_bad_func_def},
        {"a 1", err::script_bad_func_def},
        {"a [integer! 1]", err::script_invalid_type_spec},
        {"a [no-such-type!]", err::script_no_value},
        {"/r [integer!]", err::script_bad_func_def},
        {"x: [integer!]", err::script_bad_func_def},
        {"return: integer!", err::script_bad_func_def},
        {"return: [integer!] return: [integer!]", err::script_bad_func_def},
        {"return: [integer!] x", err::script_bad_func_def},
        {"/local a [integer!] b", ACCEPTED},
        {"a 'b :c /d e \"doc\" /local f", ACCEPTED},
    };
    for (const row& r : rows) EXPECT_EQ(raised(r.spec), r.expected) << r.spec;
}

TEST_F(function_test, errors_name_the_spec_or_the_later_duplicate) {
    cell s = blk("a /A");
    EXPECT_THROW(function::validate_spec(&s), unwind);
    ASSERT_EQ(last_error.id, err::script_dup_vars);
    EXPECT_EQ(type_of(&last_error.args[0]), uint32_t(TYPE_REFINEMENT));
    // The argument is the second occurrence in its own spelling, "A", not the "a" it clashes with.
    EXPECT_STREQ(symbol::c_text(word_symbol(&last_error.args[0])), "A");

    cell bad = blk("a \"doc\" [integer!]");
    EXPECT_THROW(function::validate_spec(&bad), unwind);
    // A malformed spec is reported with the block itself: the same node, not a copy.
    EXPECT_EQ(series_node(&last_error.args[0]), series_node(&bad));
}

TEST_F(function_test, attribute_flags) {
    struct row { const char* spec; uint32_t flags; };
    // The two trace attributes may be given together and their flags combine. The catch attribute
    // is accepted but sets no flag.
    const row rows[] = {
        {"[trace] x", function::FLAG_TRACE},
        {"[no-trace] x", function::FLAG_NO_TRACE},
        {"[trace no-trace] x", function::FLAG_TRACE | function::FLAG_NO_TRACE},
        {"[catch] x", 0},
        {"x", 0},
    };
    for (const row& r : rows) {
        cell s = blk(r.spec);
        EXPECT_EQ(function::validate_spec(&s), r.flags) << r.spec;
    }
}

TEST_F(function_test, function_collects_locals) {
    struct row { const char* spec; const char* body; const char* result; };
    // Set-words are gathered from nested blocks and parens, along with the words of foreach,
    // repeat and remove-each, but not that of map-each. A name already in the spec or gathered
    // before isn't added again. /extern is removed with its words, which stay out of the locals:
    // "a /extern b" with b and c set gives "a /local c". Setting local adds just the /local
    // refinement.
    const row rows[] = {
        {"", "x: 1 foreach [a b] s [] repeat i 3 [] y: does [z: 1]", "/local x a b i y z"},
        {"a /extern b", "a: 1 b: 2 c: 3", "a /local c"},
        {"/extern b /local c", "d: 1", "/local c d"},
        {"a", "local: 1", "a /local"},
        {"a", "a: 1 (b: 2) [c: 3]", "a /local b c"},
        {"a /local b", "b: 1 c: 2 c: 3", "a /local b c"},
        {"", "remove-each w s [] foreach v s [] foreach [p 'q :r] s []", "/local w v p q r"},
        {"", "map-each m s [n: 1]", "/local n"},
        {"/r", "r: 1 x: 2", "/r /local x"},
    };
    for (const row& r : rows) {
        cell spec = blk(r.spec);
        cell body = blk(r.body);
        // The top is noted before the call because the list of locals stays on the stack
        // afterwards, one cell higher.
        cell* before = stack::top();
        function::collect_locals(&spec, &body);
        EXPECT_EQ(stack::top(), before + 1) << "the locals list is left pushed";
        EXPECT_EQ(spec_text(&spec), r.result) << r.spec << " | " << r.body;
    }
}

TEST_F(function_test, extern_refuses_other_values) {
    cell spec = blk("/extern 10");
    cell body = blk("x: 1");
    EXPECT_THROW(function::collect_locals(&spec, &body), unwind);
    EXPECT_EQ(last_error.id, err::script_bad_func_extern);
    // The error carries the offending value, here the integer 10, and not the whole spec.
    EXPECT_EQ(type_of(&last_error.args[0]), uint32_t(TYPE_INTEGER));
    EXPECT_EQ(cell_ops::get_int(&last_error.args[0]), 10);
}

TEST_F(function_test, locals_count) {
    struct row { const char* spec; bool required; int32_t count; };
    // The count includes /local itself, so "/local b c" gives 3 and a bare /local gives 1. Without
    // /local the answer is 0, or -1 when it is required, which keeps a missing /local apart from
    // an empty one. In the last row /x and c together add one.
    const row rows[] = {
        {"a b", false, 0},
        {"a b", true, -1},
        {"a /local", true, 1},
        {"a /local b c", false, 3},
        {"/local b /x c", false, 3},
    };
    for (const row& r : rows) {
        cell s = blk(r.spec);
        EXPECT_EQ(function::count_locals(series_node(&s), 0, r.required), r.count) << r.spec;
    }
    cell* before = stack::top();
    // The first cell stands for the /local refinement and starts as false; the last one checked
    // starts as none. The old top points at the first cell pushed.
    function::init_locals(3);
    ASSERT_EQ(stack::top(), before + 3);
    EXPECT_EQ(type_of(before), uint32_t(TYPE_LOGIC));
    EXPECT_EQ(logic_value(before), 0u);
    EXPECT_EQ(type_of(before + 2), uint32_t(TYPE_NONE));
}
