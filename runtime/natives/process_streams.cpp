/*
 * Turns the caller's cells into streams for a child process and puts what the child wrote back
 * into them. call_process checks the command and has prepare choose a stream kind for each cell,
 * then launch_process runs the program and fills the DATA streams. Collected output passes through
 * append_output, which inserts raw bytes into a binary! and decoded text into other targets.
 */
#include "runtime/natives/process_streams.h"

#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/natives/natives_text.h"
#include "runtime/os/child_process.h"

namespace zef::platform {

namespace {

// The bytes of a binary! from its position.
std::string bytes_of(const cell* binary) {
    memory::series_buffer* b = series_buffer_of(binary);
    uint32_t length = b->length();
    // A position past the end is clamped: with length 4 and head 6 the copy is empty.
    uint32_t head = uint32_t(series_head(binary)) < length ? uint32_t(series_head(binary)) : length;
    return std::string(reinterpret_cast<const char*>(b->head_ptr()) + head, length - head);
}

// False when a file name cannot be handed to the system as it is.
bool prepare(cell* value, process_stream& s, bool input) {
    // An argument not given keeps the kind NOT_GIVEN, which later keeps call_process from touching
    // its null cell.
    if (!value) return true;
    switch (type_of(value)) {
        case TYPE_FILE:
            s.kind = process_stream::FILE;
            return natives::platform_text(value, s.path);
        case TYPE_BINARY:
            s.kind = process_stream::DATA;
            if (input) s.bytes = bytes_of(value);
            return true;
        default:
            s.kind = process_stream::DATA;
            if (input) natives::platform_text(value, s.bytes);
            return true;
    }
}

void insert_bytes(cell* binary, const std::string& bytes) {
    if (bytes.size() > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    memory::series_buffer* b = series_buffer_of(binary);
    uint32_t length = b->length();
    uint32_t at = uint32_t(series_head(binary)) < length ? uint32_t(series_head(binary)) : length;
    uint32_t n = uint32_t(bytes.size());
    memory::reserve_tail(b, n);
    uint8_t* place = b->head_ptr() + at;
    // The old tail moves first, and the two ranges may overlap: with length 5, at 2 and n 3, bytes
    // 2-4 move to 5-7 and the new ones fill 2-4.
    std::memmove(place + n, place, length - at);
    std::memcpy(place, bytes.data(), n);
}

void set_result(int32_t n) {
    cell c{TYPE_INTEGER, 0, uint32_t(n), 0};
    stack::set_last(&c);
}

}  // namespace

void append_output(cell* target, const std::string& bytes) {
    if (bytes.empty()) return;
    if (type_of(target) == TYPE_BINARY) {
        insert_bytes(target, bytes);
        return;
    }
    if (bytes.size() > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    node text = unicode::utf8_to_string(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        uint32_t(bytes.size()), nullptr, nullptr, true);
    cell source{TYPE_STRING, 0, text, 0};
    string::concatenate(target, &source, -1, 0, false, string::CONCAT_INSERT);
}

void call_process(const std::string& command, const call_flags& flags, cell* input, cell* output,
                  cell* error) {
    process_stream in, out, err;
    // A NUL would cut the command short where the system takes C strings, so such a command is
    // answered with -1 before anything is launched.
    if (command.find('\0') != std::string::npos || !prepare(input, in, true) ||
        !prepare(output, out, false) || !prepare(error, err, false)) {
        set_result(-1);
        return;
    }
    launch_options options;
    options.wait = flags.wait;
    options.console = flags.console;
    options.shell = flags.shell;
    int result = launch_process(command, options, input ? &in : nullptr, output ? &out : nullptr,
                                error ? &err : nullptr);
    // A failed launch leaves bytes empty, so nothing is inserted. Output goes in before error:
    // when both are the same binary! at one position, the error bytes end up in front.
    if (out.kind == process_stream::DATA) append_output(output, out.bytes);
    if (err.kind == process_stream::DATA) append_output(error, err.bytes);
    set_result(result);
}

}  // namespace zef::platform
