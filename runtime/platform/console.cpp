/*
 * Turns text stored in units of 1, 2 or 4 bytes into UTF-8 and writes it to standard output in
 * chunks, then hands the original units to the print listeners.
 */
#include "runtime/platform/console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "runtime/print_hooks.h"

namespace zef::platform {

// A write may take only part of the bytes, so the loop goes on from there; an error other than
// EINTR silently drops the rest.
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

namespace {

// `out` needs room for four bytes and gets no terminator: U+20AC gives E2 82 AC.
size_t encode_utf8(uint32_t cp, char* out) {
    if (cp < 0x80) { out[0] = char(cp); return 1; }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

// `bytes` must be a multiple of `unit`, or the last read runs past the text.
void console_write_text(const uint8_t* text, size_t bytes, uint32_t unit, bool line_end) {
    char chunk[4096];
    size_t used = 0;
    for (size_t i = 0; i < bytes; i += unit) {
        uint32_t cp;
        if (unit == 1) cp = text[i];
        else if (unit == 2) { uint16_t v; std::memcpy(&v, text + i, 2); cp = v; }
        else std::memcpy(&cp, text + i, 4);
        // At most 4091 bytes are used here, so four more leave index 4095 for the line end.
        if (used + 5 > sizeof chunk) {  // keeps room for the line end
            write_stdout(chunk, used);
            used = 0;
        }
        used += encode_utf8(cp, chunk + used);
    }
    if (line_end) chunk[used++] = '\n';
    write_stdout(chunk, used);
    print_hooks::call_listeners(text, bytes / unit, 0);
}

}  // namespace zef::platform
