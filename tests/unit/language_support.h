// Language-level tests before the boot code exists: defines the words a
// script needs (the natives and actions with the argument blocks of their
// rows, a few operators, the standard values and the named typesets) the
// way the boot code will, then loads source text with the lexer and
// evaluates it. A result is shown as the console shows it: molded, or for
// an error the first line of its report.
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
    for (uint32_t t : types) typeset_bits::add(&ts, t);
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
    for (uint32_t t = 1; t <= TYPE_EVENT; t++) typeset_bits::add(&any_type, t);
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
    define_typeset("number!", {TYPE_INTEGER, TYPE_FLOAT, TYPE_PERCENT});
    define_typeset("any-string!", {TYPE_STRING, TYPE_FILE, TYPE_URL, TYPE_TAG, TYPE_EMAIL, TYPE_REF});
    define_typeset("any-list!", {TYPE_BLOCK, TYPE_PAREN, TYPE_HASH});
    define_typeset("any-point!", {TYPE_POINT2D, TYPE_POINT3D});
    define_typeset("scalar!", {TYPE_INTEGER, TYPE_FLOAT, TYPE_PERCENT, TYPE_POINT2D, TYPE_POINT3D,
                               TYPE_MONEY, TYPE_CHAR, TYPE_PAIR, TYPE_TUPLE, TYPE_TIME, TYPE_DATE});

    // Every native and every action with a word, from its row: the boot
    // code's own argument blocks.
    for (uint32_t index = 1; index <= natives::NATIVE_COUNT; index++) {
        const natives::definition& row = natives::DEFINITIONS[index - 1];
        set_global(row.word, native_of(index, spec_block(row.spec)));
    }
    for (uint32_t number = 1; number <= ACTION_COUNT; number++) {
        const action_definition& row = ACTION_DEFINITIONS[number - 1];
        if (row.spec) set_global(row.word, action_of(number, spec_block(row.spec)));
    }
    set_global("=", op_of(global_value("equal?")));
    set_global("==", op_of(global_value("strict-equal?")));
    set_global("<>", op_of(global_value("not-equal?")));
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
