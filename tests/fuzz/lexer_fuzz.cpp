// Runs the lexer over arbitrary bytes in every mode: loading, prescan,
// validation only and one value at a time, as bytes and as a string value,
// and the string readers of the conversions. Any input may be refused with
// a language error; none may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "runtime/base/init.h"
#include "runtime/base/unwind.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/lexer/lexer.h"

using namespace zef;

namespace {

constexpr uint32_t COLLECT_EVERY = 256;

bool started = [] {
    runtime::init();
    return true;
}();

void guarded(void (*run)(const uint8_t*, size_t), const uint8_t* data, size_t size) {
    cell* top = stack::st.top;
    try {
        run(data, size);
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) __builtin_trap();  // only language errors may leave a scan
    }
    stack::st.top = top;
}

void scan_modes(const uint8_t* data, size_t size) {
    struct mode {
        bool one, load, build;
    };
    for (mode m : {mode{false, true, true}, mode{false, false, true}, mode{true, true, false},
                   mode{true, true, true}}) {
        cell out = UNSET_CELL;
        size_t consumed = 0;
        try {
            int32_t type = lexer::scan(
                &out, data, size,
                {.one = m.one, .load = m.load, .build = m.build, .consumed = &consumed});
            if (consumed > size || type < 0 || type > TYPE_EVENT) __builtin_trap();
        } catch (const unwind& u) {
            if (u.code != THROW_ERROR) __builtin_trap();
        }
    }
}

// The bytes as a string of 1-byte units, so the conversion to UTF-8 and
// the character counting run too.
void scan_string(const uint8_t* data, size_t size) {
    cell* s = string::push_new(uint32_t(size));
    memory::series_buffer* b = series_buffer_of(s);
    std::memcpy(b->data(), data, size);
    b->tail = b->offset + uint32_t(size);
    cell out = UNSET_CELL;
    size_t consumed = 0;
    lexer::load_cstring(&out, s, -1, {.consumed = &consumed});
    if (consumed > size) __builtin_trap();
}

// A trace callback that answers from the input's own bytes: it declines
// events, and a few times per scan moves the input somewhere, in or out of
// range (a callback that moves it back for ever is the script's own loop).
constexpr uint32_t MOVES_PER_SCAN = 8;

struct reply_stream {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint32_t moves;
    uint8_t next() { return size ? data[at++ % size] : 0; }
} replies;

bool fuzz_callback(const cell*, cell* args) {
    uint8_t r = replies.next();
    if ((r & 0x1F) == 0 && replies.moves < MOVES_PER_SCAN &&
        type_of(&args[lexer::ARG_INPUT]) == TYPE_STRING) {
        replies.moves++;
        set_series_head(&args[lexer::ARG_INPUT], uint32_t(replies.next()) * uint32_t(r >> 5));
    }
    return (r & 3) != 0;
}

uint32_t fuzz_mask(const cell*) { return lexer::EVENT_ALL; }

void traced(const uint8_t* data, size_t size) {
    replies = reply_stream{data, size, size / 2, 0};
    lexer::hooks saved = lexer::callbacks;
    lexer::callbacks.run_callback = fuzz_callback;
    lexer::callbacks.event_mask = fuzz_mask;
    struct restore {
        lexer::hooks h;
        ~restore() { lexer::callbacks = h; }
    } restore_hooks{saved};
    cell* s = string::push_new(uint32_t(size));
    memory::series_buffer* b = series_buffer_of(s);
    std::memcpy(b->data(), data, size);
    b->tail = b->offset + uint32_t(size);
    cell* callback = stack::push(&TRUE_CELL);
    for (bool load : {true, false}) {
        replies.moves = 0;
        cell out = UNSET_CELL;
        size_t consumed = 0;
        try {
            lexer::load_cstring(&out, s, -1,
                                {.load = load, .consumed = &consumed, .callback = callback});
        } catch (const unwind& u) {
            if (u.code != THROW_ERROR) __builtin_trap();
        }
        if (consumed > size) __builtin_trap();
    }
}

void conversions(const uint8_t* data, size_t size) {
    int32_t error = 0;
    int64_t n = int64_t(size);
    lexer::scan_integer_string(data, n, 1, &error);
    lexer::scan_float_string(data, n, 1, &error);
    cell out = UNSET_CELL;
    lexer::scan_money_string(data, n, 1, &error, &out);
    lexer::scan_tuple_string(data, n, 1, &error, &out);
    lexer::scan_integer_string(data, n / 2, 2, &error);
    lexer::scan_float_string(data, n / 4, 4, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t runs = 0;
    (void)started;
    guarded(scan_modes, data, size);
    guarded(scan_string, data, size);
    guarded(traced, data, size);
    guarded(conversions, data, size);
    if (++runs % COLLECT_EVERY == 0) collector::collect();
    return 0;
}
