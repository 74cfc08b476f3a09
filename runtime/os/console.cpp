/*
 * Encodes text units as UTF-8 in one shared buffer and writes it to standard output. Each print
 * call runs before_write, feeds its units through put, flushes, runs after_write and then tells
 * the listener, so nothing stays pending between calls. The buffer pointers and hooks live in the
 * global out, which is used without locking.
 */
#include "runtime/os/console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "runtime/unicode/utf8.h"

namespace zef::console {

namespace {

// The buffers are the layer's own, so that text printed before start-up
// (a registration error) still has somewhere to go.
uint8_t output_buffer[OUTPUT_BYTES];
char16_t low_level_buffer[LOW_LEVEL_BYTES / sizeof(char16_t)];

constexpr uint32_t REPLACEMENT = 0xFFFD;

// pending goes back to 0 even when the write is refused. The bytes themselves stay in the buffer,
// which print_wide_buffer relies on.
void flush() {
    platform::write_stdout(reinterpret_cast<const char*>(out.output), out.pending);
    out.pending = 0;
}

inline uint32_t unit_at(const uint8_t* p, uint32_t unit) {
    switch (unit) {
        case 1: return *p;
        case 2: {
            // Copied rather than dereferenced, since p need not be aligned for the unit.
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Appends one code point; a value with no UTF-8 form (a surrogate, or
// above 10FFFFh) prints as U+FFFD rather than as bytes no terminal shows.
inline void put(uint32_t cp) {
    // With 1020 bytes pending there is still room for the longest UTF-8 form, 4 bytes, which fills
    // the 1024 exactly.
    if (out.pending > PENDING_BYTES) flush();
    if (cp < 0x80) {
        out.output[out.pending++] = uint8_t(cp);
        return;
    }
    // Units are not paired up: D83Dh DE00h comes out as two U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    out.pending += unicode::put_utf8(cp, out.output + out.pending);
}

}  // namespace

state out{false, output_buffer, 0, low_level_buffer, nullptr, nullptr, nullptr};

void init_output() {
    out.output = output_buffer;
    out.low_level = low_level_buffer;
    out.pending = 0;
    out.console = isatty(STDOUT_FILENO) == 1;
}

void write_text(const uint8_t* text, size_t bytes, uint32_t unit, bool line_end) {
    if (unit != 1 && unit != 2 && unit != 4) unit = 1;
    // A trailing partial unit is dropped: 7 bytes of 4-byte units give a count of 1.
    size_t count = bytes / unit;
    if (out.before_write) out.before_write();
    for (size_t i = 0; i < count; i++) put(unit_at(text + i * unit, unit));
    if (line_end) put('\n');
    flush();
    if (out.after_write) out.after_write();
    if (out.listener) out.listener(text, count, 0);
}

void print_line_latin1(const uint8_t* text, size_t bytes) { write_text(text, bytes, 1, true); }
void print_ucs2(const uint8_t* text, size_t bytes) { write_text(text, bytes, 2, false); }
void print_line_ucs4(const uint8_t* text, size_t bytes) { write_text(text, bytes, 4, true); }

void print_wide_buffer(uint32_t count) {
    constexpr uint32_t capacity = LOW_LEVEL_BYTES / sizeof(char16_t);
    if (count > capacity) count = capacity;
    if (out.before_write) out.before_write();
    for (uint32_t i = 0; i < count; i++) put(out.low_level[i]);
    flush();
    if (out.after_write) out.after_write();
    // At most 32 units of up to 3 bytes each make 96 bytes, so no flush came midway and the buffer
    // still starts with the whole text.
    if (out.listener) out.listener(out.output, count, 0);
}

}  // namespace zef::console

namespace zef::platform {

void write_stdout(const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, bytes, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += w;
        n -= size_t(w);
    }
}

}  // namespace zef::platform
