// Objects, errors and function values as scripts use them: the makers, the
// spec errors, classes, local collection and source forms. Each case is
// source text and what the console would show for its value.
#include <gtest/gtest.h>

#include "tests/unit/language_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Runs rows of source text against their expected console text. On top of the common language
// words it installs the real form, mold, reflect and select actions and the print native, for the
// length of one test.
class objects_language_test : public script_test {
protected:
    // The language is defined first, so the definitions made here override it. Replacements begin
    // before the first set_global, and TearDown undoes them.
    void SetUp() override {
        script_test::SetUp();
        define_language();
        begin_replacements();
        struct action_def { const char* name; uint32_t number; const char* spec; };
        const action_def actions[] = {
            {"form", ACT_FORM, "[value /part limit]"},
            {"mold", ACT_MOLD, "[value /only /all /flat /part limit]"},
            {"reflect", ACT_REFLECT, "[value field]"},
            {"select", ACT_SELECT,
             "[series value /part length /only /case /same /any /with wild /skip size /last "
             "/reverse]"},
        };
        for (const action_def& a : actions) {
            // Each spec text has its own brackets, so loading it gives a block that holds the spec
            // block; element 0 is the spec itself. The print spec further down has no outer
            // brackets, and there the loaded block is already the spec.
            cell outer = load_source(a.spec);
            set_global(a.name, action_of(a.number, *block::zs_abs_at(&outer, 0)));
        }
        cell print_spec = load_source("value [any-type!]");
        set_global("print", native_of(natives::INDEX_PRINT, print_spec));
    }
    // The replaced values go back before the base class tears down what they belong to.
    void TearDown() override {
        put_back_replacements();
        script_test::TearDown();
    }
};

// An error can be made from a code, from a category and id, from text, or from a block of fields.
// Code 302 gives script and not-defined, and the pair math and zero-divide leads to code 400. Rows
// run in order and share their globals: f, g and e from the stack rows are used by the rows after
// them, so these can't be reordered freely. The call stack reads [f g], outermost function first.
TEST_F(objects_language_test, errors_from_codes_blocks_and_text) {
    check({
        {"e: make error! 302 reduce [e/type e/id e/code]", "[script not-defined 302]"},
        {"e: make error! [math zero-divide] e/code", "400"},
        {"make error! 399", "*** Script Error: value out of range: 399"},
        {"make error! -1", "*** Script Error: value out of range: -1"},
        {"make error! [math nonsense]", "*** Script Error: invalid id field in spec block"},
        {"e: make error! \"boom\" reduce [e/type e/id e/arg1]", "[user message \"boom\"]"},
        {"e: make error! [type: 'access id: 'cannot-close arg1: 1] e/code", "501"},
        {"make error! 1.5", "*** Script Error: cannot MAKE error! from: 1.5"},
        {"f: func [] [g] g: func [] [1 + none] e: try/keep [f] select e 'stack", "[f g]"},
        {"e: try [f] select e 'stack", "[f g]"},
        {"e/stack", "*** Script Error: unsupported type in e/stack set-path"},
        {"e: try/keep [f] e/files", "none"},
    });
}

// Refusals quote the whole spec, or just the offending part for duplicates and /extern. The order
// inside a spec counts: a doc string may not come before the type block, nor return: before an
// argument. Names are compared without case, so /A clashes with a. A lone [[x]] is refused by make
// function! because the body is missing.
TEST_F(objects_language_test, function_specs) {
    check({
        {"f: func [x] [x + 1] f 2", "3"},
        {"mold func [x] [x + 1]", "\"func [x][x + 1]\""},
        {"form func [x] [x]", "\"?function?\""},
        {"func [a \"doc\" [integer!]] [a]",
         "*** Script Error: invalid function definition: [a \"doc\" [integer!]]"},
        {"func [a /A] []", "*** Script Error: duplicate variable specified: /A"},
        {"func [return: [integer!] a] []",
         "*** Script Error: invalid function definition: [return: [integer!] a]"},
        {"func [[1] x] []", "*** Script Error: invalid function definition: [[1] x]"},
        {"function [/extern 10] []", "*** Script Error: invalid /extern value: 10"},
        {"make function! [[x]]", "*** Script Error: invalid function definition: [[x]]"},
        {"f: make function! [[x] [x * 2]] f 4", "8"},
    });
}

// Locals are listed in the order they are first met: set-words, the words of foreach and the
// counter of repeat, also inside nested blocks such as the one given to does. The first row
// therefore gives x a b i y z, while s, which is only read, is left out. Arguments and /extern
// words are not added, and words already under /local stay in front of the collected ones. A
// set-word named local adds no word beyond the /local refinement. The row with s shows that the
// caller's spec block is not changed.
TEST_F(objects_language_test, function_collects_its_locals) {
    check({
        {"reflect function [] [x: 1 foreach [a b] s [] repeat i 3 [] y: does [z: 1]] 'spec",
         "[/local x a b i y z]"},
        {"reflect function [a /extern b] [a: 1 b: 2 c: 3] 'spec", "[a /local c]"},
        {"reflect function [/extern b /local c] [d: 1] 'spec", "[/local c d]"},
        {"reflect function [a] [local: 1] 'spec", "[a /local]"},
        {"s: [a] function s [b: 1] s", "[a]"},
        {"f: function [] [n: 5 n] f", "5"},
    });
}

// An operator needs exactly two arguments, and the left one must not be a get-word; both cases
// give the same message. An operator made from a function molds with its spec and body, whereas
// print and make form as a bare type name. For the built-in functions here, reflecting the body
// gives a number. Number 109 is refused as a native.
TEST_F(objects_language_test, operators_and_natives) {
    check({
        {"mold make op! func [a b] [a - b]", "\"make op! func [a b][a - b]\""},
        {"minus: make op! func [a b] [a - b] 7 minus 2", "5"},
        {"make op! func [a] [a]",
         "*** Script Error: making an op! requires a function with only 2 arguments and no "
         "lit/get-word on left argument"},
        {"make op! func [:a b] [a]",
         "*** Script Error: making an op! requires a function with only 2 arguments and no "
         "lit/get-word on left argument"},
        {"make op! 1", "*** Script Error: integer! type is not allowed here"},
        {"form :print", "\"?native?\""},
        {"form :make", "\"?action?\""},
        {"reflect :if 'body", "1"},
        {"reflect :make 'body", "1"},
        {"reflect :+ 'body", "11"},
        {"make native! [[a] 109]", "*** Script Error: cannot MAKE native! from: [[a] 109]"},
        {"equal? :print :print", "true"},
    });
}

// Make evaluates its block, so b can use a and becomes 2, while construct takes on and 'x without
// evaluation. Giving p a new value for a known word keeps its class, and adding z does not. After
// c/x: 5 the copied function returns 5 and o/f in the next row still returns 1, so copying binds
// the function to the new object. That row and the ones with p rely on earlier rows.
TEST_F(objects_language_test, objects_and_their_classes) {
    check({
        {"o: make object! [a: 1 b: a + 1] o/b", "2"},
        {"make object! 10", "*** Syntax Error: 10 invalid construction spec at none"},
        {"make object! [on-change*: 1]",
         "*** Script Error: cannot set on-change* field to integer! datatype"},
        {"p: make object! [a: 1] equal? reflect make p [a: 5] 'class reflect p 'class", "true"},
        {"equal? reflect make p [z: 1] 'class reflect p 'class", "false"},
        {"equal? reflect copy p 'class reflect p 'class", "true"},
        {"equal? reflect make object! [a: 1] 'class reflect make object! [a: 1] 'class",
         "false"},
        {"o: make object! [x: 1 f: func [] [x]] c: copy o c/x: 5 c/f", "5"},
        {"o/f", "1"},
        {"c: construct [a: b: on c: 'x d:] reduce [c/a c/b c/c c/d]", "[true true 'x none]"},
        {"c: construct/only [a: on] c/a", "on"},
        {"copy/part make object! [a: 1] 1", "*** Script Error: invalid /part argument: 1"},
    });
}

}  // namespace
