// Function makers and apply, do, reduce and compose, and the word and
// context natives, as scripts use them.
#include <gtest/gtest.h>

#include "tests/unit/language_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Checks function building, evaluation and word binding by running script source and comparing the
// displayed value or error. Many rows end by reading a word back, because the effect on that word
// is what they test and not the value of the call. Rows that replace a library word save the old
// value first and set it again in the same source, so that later scripts find the original.
class eval_natives_test : public script_test {};

// The rows with an outer x or b show which assignments stay local. has and function keep them
// inside, so b is still 1 after f 4 answers 8, while /extern b lets the assignment through and
// both read 8.
TEST_F(eval_natives_test, function_makers_and_apply) {
    // Plain apply reads /r as the name of a refinement followed by its flag and its argument, so
    // the answer is 9. With /all the values fill the slots in the order of the spec: r is false, 9
    // is ignored and a, which is 1, comes back.
    check({
        {"f: does [1 + 1] f", "2"},
        {"x: 1 f: has [x] [x: 5 x] reduce [f x]", "[5 1]"},
        {"b: 1 f: function [a] [b: a * 2 b] reduce [f 4 b]", "[8 1]"},
        {"b: 1 f: function [a /extern b] [b: a * 2 b] reduce [f 4 b]", "[8 8]"},
        {"f: func [a /r x] [either r [x] [a]] reduce [f 1 f/r 1 2]", "[1 2]"},
        {"apply :insert [[1] 2]", "[1]"},
        {"apply 'insert [[1] 2]", "[1]"},
        {"foo: 5 apply 'foo []", "*** Script Error: invalid argument: foo"},
        {"apply :+ [1 2]", "3"},
        {"f: func [a /r x] [either r [x] [a]] apply :f [1 /r true 9]", "9"},
        {"f: func [a /r x] [either r [x] [a]] apply/all :f [1 false 9]", "1"},
    });
}

// do/next evaluates one expression and sets the word to what is left: 1 + 2 gives 3 and p becomes
// [3]. Text is loaded first, so there the rest is a block too. The do/trace row counts two
// expressions, 1 + 2 and 3.
TEST_F(eval_natives_test, do_reduce_compose) {
    // At the head of b, reduce/into answers the position after the inserted values, [x], so head b
    // is needed to see them; at the tail it answers the new values. compose splices a block result
    // unless /only is given, drops unset but keeps none, and enters nested blocks with /deep
    // alone.
    check({
        {"do [1 2]", "2"},
        {"do []", "unset"},
        {"do 5", "5"},
        {"do \"1 + 2\"", "3"},
        {"do/next \"4 5\" 'p p", "[5]"},
        {"n: 0 do/trace [1 + 2 3] func [event code offset value ref frame] [[expr] n: n + 1] n", "2"},
        {"do/next [1 + 2 3] 'p", "3"},
        {"do/next [1 + 2 3] 'p p", "[3]"},
        {"do/next [] 'p", "unset"},
        // The library's do-file and preprocessor stand-ins are put back after.
        {"set/any 'old get/any 'do-file do-file: func [file callback args] [reduce [file callback args]] "
         "r: do/args %a.zef 5 set/any 'do-file get/any 'old r",
         "[%a.zef none 5]"},
        {"set/any 'old get/any 'preprocessor preprocessor: construct [expand: 0] "
         "set in preprocessor 'expand func [code job clean] [insert code 100] "
         "r: do/expand [+ 1] set/any 'preprocessor get/any 'old r",
         "101"},
        {"x: 4 do 'x", "4"},
        {"type? do :insert", "action!"},
        {"do 'insert", "*** Script Error: insert is missing its series argument"},
        {"reduce [1 + 2 \"a\"]", "[3 \"a\"]"},
        {"x: 7 reduce 'x", "7"},
        {"reduce (1 + 2)", "3"},
        {"b: [x] reduce/into [1 2] b", "[x]"},
        {"b: [x] reduce/into [1 2] b head b", "[1 2 x]"},
        {"b: [x] reduce/into [1 2] tail b", "[1 2]"},
        {"b: [x] reduce/into [1 2] tail b b", "[x 1 2]"},
        {"compose [a (1 + 2) ([b c]) ([])]", "[a 3 b c]"},
        {"compose/only [a (1 + 2) ([b c]) ([])]", "[a 3 [b c] []]"},
        {"compose [(unset 'z) ()]", "[]"},
        {"compose [(if false [1])]", "[none]"},
        {"compose [[(1)]]", "[[(1)]]"},
        {"compose/deep [[(1)] x]", "[[1] x]"},
        {"b: [z] compose/into [(1) y] b head b", "[1 y z]"},
    });
}

// With a block of values, words past its end get none, and /some leaves a word alone where the
// value is none. The target block is checked before anything is assigned: set [a 1] fails on the 1
// and a is still 0.
TEST_F(eval_natives_test, words_and_contexts) {
    // bind changes the block it is given, so do b finds the 1 in the object, while bind/copy
    // leaves b reading the outer 5. In construct, set-words in a row share the next value, a last
    // one without a value gets none, and on becomes true unless /only is used.
    check({
        {"get/any 'nothing-here", "unset"},
        {"get 'nothing-here", "*** Script Error: nothing-here has no value"},
        {"set [a b] [1 2]", "[1 2]"},
        {"set [a b] [1 2] reduce [a b]", "[1 2]"},
        {"set [a b] 5 reduce [a b]", "[5 5]"},
        {"set/only [a b] [1 2] reduce [a b]", "[[1 2] [1 2]]"},
        {"set [a b c] [1 2] c", "none"},
        {"a: 0 b: 0 set/some [a b] reduce [1 none] reduce [a b]", "[1 0]"},
        {"a: 0 set [a 1] [1 2]", "*** Script Error: invalid argument: 1"},
        {"a: 0 try [set [a 1] [1 2]] a", "0"},
        {"set [a b] reduce [1 ()]", "*** Script Error: b needs a value"},
        {"set/any [a b] reduce [1 ()] value? 'b", "false"},
        {"a: 1 b: 2 unset [a \"x\" b] reduce [value? 'a value? 'b]", "[false false]"},
        {"o: construct [x: 1] b: [x] bind b o do b", "1"},
        {"x: 5 o: construct [x: 1] b: [x] bind/copy b o do b", "5"},
        {"type? 1", "integer!"},
        {"m: make map! [a 1] extend m [b 2] m", "#[\n    a: 1\n    b: 2\n]"},
        {"extend construct [] [a 1]", "*** Internal Error: reserved for future use (or not yet implemented)"},
        {"o: construct [a: 1 b: 2] get o", "[1 2]"},
        {"x: 1 unset 'x value? 'x", "false"},
        {"type?/word 1", "integer!"},
        {"o: construct [a: b: 1 c: on d: none e:] reduce [get in o 'a get in o 'b get in o 'c get in o 'd get in o 'e]", "[1 1 true none none]"},
        {"o: construct/only [c: on] get in o 'c", "on"},
        {"o: construct [a: 1] in o 'nothing-there", "none"},
        {"o: construct [a: 1] get in o /a", "1"},
        {"o: construct [a: 1] c: context? in o 'a get in c 'a", "1"},
    });
}

}  // namespace
