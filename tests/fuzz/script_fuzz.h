// The fuzz entry of the library's loaders: the whole start-up runs once
// (the boot scripts and the library lexed from their sources), the
// target's own Zef function `fuzz-one`, the source text FUZZ_ONE that the
// including file defines, is made, and each input is handed to it as a
// binary! and as a string of one-byte characters. It answers true when
// what it checked holds; a language error may end it, anything else (a
// false answer, a throw, a crash) is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "boot/entry.h"
#include "runtime/base/series.h"
#include "runtime/base/unwind.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/interpreter.h"
#include "runtime/lexer/lexer.h"

namespace zef::fuzz {

constexpr uint32_t COLLECT_EVERY = 64;

// Evaluates Zef source text; answers its value's cell, on the stack until
// the caller resets the stack's top.
inline cell* evaluate(const char* text) {
    cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    cell* kept = stack::push(&code);
    if (interpreter::eval_block(kept, true) != 0) __builtin_trap();  // no exit may leave the script
    return stack::st.top - 1;
}

extern const char* const FUZZ_ONE;

inline bool start(const char* definition) {
    boot::start_runtime();
    cell* top = stack::st.top;
    evaluate(definition);
    stack::st.top = top;
    return true;
}

inline void set_global(const char* name, const cell* value) {
    *_context::global_value_cell(symbol::make(name)) = *value;
}

// Calls `fuzz-one bytes text` on the input.
inline void run_one(const uint8_t* data, size_t size) {
    static uint32_t runs = 0;
    cell* top = stack::st.top;
    cell* bytes = stack::push(&UNSET_CELL);
    binary::make_at(bytes, uint32_t(size));
    memory::series_buffer* b = series_buffer_of(bytes);
    std::memcpy(b->data(), data, size);
    b->tail = b->offset + uint32_t(size);
    set_global("fuzz-bytes", bytes);
    cell* text = string::push_new(uint32_t(size));
    b = series_buffer_of(text);
    std::memcpy(b->data(), data, size);
    b->tail = b->offset + uint32_t(size);
    set_global("fuzz-text", text);
    try {
        cell* answer = evaluate("fuzz-one fuzz-bytes fuzz-text");
        if (type_of(answer) != TYPE_LOGIC || !logic::true_cell_q(answer, false, nullptr)) __builtin_trap();
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) __builtin_trap();  // only language errors may end a run
    }
    stack::st.top = top;
    if (++runs % COLLECT_EVERY == 0) collector::collect();
}

}  // namespace zef::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = zef::fuzz::start(zef::fuzz::FUZZ_ONE);
    (void)started;
    zef::fuzz::run_one(data, size);
    return 0;
}
