// Language-level tests before the boot code exists: defines the words a
// script needs (the natives with their specs, a few actions and operators,
// the standard values and the named typesets) the way the boot code will,
// then loads source text with the lexer and evaluates it. A result is
// shown as the console shows it: molded, or for an error the first line of
// its report.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/datatypes/error.h"
#include "runtime/datatypes/native.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/typeset_bits.h"
#include "runtime/unwind.h"
#include "runtime/words.h"
#include "tests/unit/eval_driver.h"

namespace zef::test_support {

inline void define_typeset(const char* name, std::initializer_list<uint32_t> types) {
    cell ts{TYPE_TYPESET, 0, 0, 0};
    for (uint32_t t : types) typeset_add(&ts, t);
    set_global(name, ts);
}

inline void define_language() {
    static bool done = false;
    if (done) return;
    done = true;
    permanent_definitions permanent;
    define_basics();
    set_global("true", TRUE_CELL);
    set_global("false", FALSE_CELL);
    set_global("none", NONE_CELL);
    cell any_type{TYPE_TYPESET, 0, 0, 0};
    for (uint32_t t = 1; t <= TYPE_EVENT; t++) typeset_add(&any_type, t);
    set_global("any-type!", any_type);
    define_typeset("any-word!", {TYPE_WORD, TYPE_SET_WORD, TYPE_LIT_WORD, TYPE_GET_WORD});
    define_typeset("any-path!", {TYPE_PATH, TYPE_LIT_PATH, TYPE_SET_PATH, TYPE_GET_PATH});
    define_typeset("any-block!", {TYPE_BLOCK, TYPE_PAREN, TYPE_HASH, TYPE_PATH, TYPE_LIT_PATH,
                                  TYPE_SET_PATH, TYPE_GET_PATH});
    define_typeset("series!", {TYPE_BLOCK, TYPE_PAREN, TYPE_HASH, TYPE_PATH, TYPE_LIT_PATH,
                               TYPE_SET_PATH, TYPE_GET_PATH, TYPE_STRING, TYPE_FILE, TYPE_URL,
                               TYPE_TAG, TYPE_EMAIL, TYPE_REF, TYPE_BINARY, TYPE_VECTOR,
                               TYPE_IMAGE});
    define_typeset("any-object!", {TYPE_OBJECT, TYPE_ERROR, TYPE_PORT});
    define_typeset("any-function!", {TYPE_NATIVE, TYPE_ACTION, TYPE_OP, TYPE_FUNCTION,
                                     TYPE_ROUTINE});

    // name, table index, spec
    cell natives = load_source(R"(
        if 1 [cond [any-type!] then-blk [block!]]
        unless 2 [cond [any-type!] then-blk [block!]]
        either 3 [cond [any-type!] true-blk [block!] false-blk [block!]]
        any 4 [conds [block!]]
        all 5 [conds [block!]]
        while 6 [cond [block!] body [block!]]
        until 7 [body [block!]]
        loop 8 [count [integer! float!] body [block!]]
        repeat 9 ['word [word!] value [integer! float!] body [block!]]
        forever 10 [body [block!]]
        foreach 11 ['word [word! block!] series [series! map!] body [block!]]
        forall 12 ['word [word!] body [block!]]
        remove-each 13 ['word [word! block!] data [series!] body [block!]]
        func 14 [spec [block!] body [block!]]
        function 15 [spec [block!] body [block!] /extern]
        does 16 [body [block!]]
        has 17 [vars [block!] body [block!]]
        switch 18 [value [any-type!] cases [block!] /default case [block!]]
        case 19 [cases [block!] /all]
        do 20 [value [any-type!] /expand /args arg /next position [word!]
               /trace callback [function!]]
        get 21 [word [any-word! any-path! object!] /any /case]
        set 22 [word [any-word! block! object! any-path!] value [any-type!]
                /any /case /only /some]
        equal? 25 [value1 [any-type!] value2 [any-type!]]
        lesser? 28 [value1 [any-type!] value2 [any-type!]]
        greater? 29 [value1 [any-type!] value2 [any-type!]]
        not 33 [value [any-type!]]
        type? 34 [value [any-type!] /word]
        reduce 35 [value [any-type!] /into out [any-block!]]
        compose 36 [value [block!] /deep /only /into out [any-block!]]
        bind 38 [word [block! any-word!] context [any-word! any-object! function!] /copy]
        in 39 [object [any-object! any-function!] word [any-word! refinement!]]
        construct 68 [block [block!] /with object [object!] /only]
        value? 69 [value [word!]]
        try 70 [block [block!] /all /keep]
        break 77 [/return value [any-type!]]
        continue 78 []
        exit 79 []
        return 80 [value [any-type!]]
        throw 81 [value [any-type!] /name word [word!]]
        catch 82 [block [block!] /name word [word! block!]]
        unset 88 [word [word! block!]]
        context? 92 [word [any-word!]]
        extend 83 [obj [object! map!] spec [block! hash! map!] /case]
        apply 107 [func [word! path! native! action! op! function! routine!] args [block!]
                   /all /safer]
    )");
    for (int32_t i = 0; i + 2 < block::zs_length(&natives); i += 3) {
        cell name = *block::zs_abs_at(&natives, uint32_t(i));
        uint32_t index = uint32_t(integer_value(block::zs_abs_at(&natives, uint32_t(i + 1))));
        cell spec = *block::zs_abs_at(&natives, uint32_t(i + 2));
        cell value = native_of(index, spec);
        set_global(symbol::c_text(word_symbol(&name)), value);
    }

    struct action_def { const char* name; uint32_t number; const char* spec; };
    const action_def actions[] = {
        {"even?", ACT_EVEN_Q, "[number]"},
        {"remove", ACT_REMOVE, "[series /part range /key key-arg]"},
        {"insert", ACT_INSERT, "[series value /part length /only /dup count]"},
        {"copy", ACT_COPY, "[value /part length /deep /types kind]"},
        {"length?", ACT_LENGTH_Q, "[series]"},
        {"next", ACT_NEXT, "[series]"},
        {"head", ACT_HEAD, "[series]"},
        {"tail", ACT_TAIL, "[series]"},
        {"clear", ACT_CLEAR, "[series]"},
        {"make", ACT_MAKE, "[type spec]"},
        {"sort", ACT_SORT, "[series /case /skip size /compare comparator /part length /all "
                           "/reverse /stable]"},
    };
    for (const action_def& a : actions) {
        cell outer = load_source(a.spec);
        cell spec = *block::zs_abs_at(&outer, 0);
        set_global(a.name, action_of(a.number, spec));
    }
    set_global("=", op_of(global_value("equal?")));
    set_global("<", op_of(global_value("lesser?")));
    set_global(">", op_of(global_value("greater?")));
}

// Evaluates the text and answers its value as the console would show it.
inline std::string run(const char* text) {
    define_language();
    cell code = load_source(text);
    stack::mark_native(interpreter::in.body_word);
    stack::push(&code);
    stack::mark_try(words::global(words::W_TRY));
    stack::frame* region = stack::top_frame();
    stack::push(&UNSET_CELL);
    std::string shown;
    try {
        uint32_t exit = interpreter::eval_block(stack::arguments() - 1, true);
        shown = exit ? "pending exit" : molded(*stack::arguments());
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) {
            shown = "uncaught throw";
        } else {
            std::string report = formed(*exits::catch_error(region));
            shown = report.substr(0, report.find('\n'));
        }
    }
    if (stack::frame_depth() != 2) shown += " (frames left: " + std::to_string(stack::frame_depth()) + ")";
    reset_stacks();
    return shown;
}

// A case of a script test: source text and what the console shows for it.
struct script_case {
    const char* source;
    const char* shown;
};

class script_test : public eval_test {
protected:
    void check(std::initializer_list<script_case> cases) {
        for (const script_case& c : cases) EXPECT_EQ(run(c.source), c.shown) << c.source;
    }
};

}  // namespace zef::test_support
