// compress and decompress: the language's gateway to the compression
// methods.
//
// Both drive a codec the same way: a first capacity (an estimate, a size
// the caller gives, or the codec's own answer to a size query), a call, and
// at most one more call with the size the codec answered when the first
// was too small. Any other outcome raises script/invalid-data, and so does
// a size beyond what a binary! can hold, before anything is allocated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/codecs/compression.h"
#include "runtime/codecs/zstd.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/natives/natives_text.h"
#include "runtime/os/huge_pages.h"

namespace zef::natives {

namespace {

using compression::method;

struct codec_call {
    method m;
    bool compress;
    int level;

    int operator()(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                   size_t* size) const {
        if (compress) {
            switch (m) {
                case compression::ZLIB: return compression::zlib_compress(destination, capacity, source, length, level, size);
                case compression::DEFLATE: return compression::deflate_compress(destination, capacity, source, length, level, size);
                case compression::GZIP: return compression::gzip_compress(destination, capacity, source, length, level, size);
                default: return zstd::compress(destination, capacity, source, length, level, size);
            }
        }
        switch (m) {
            case compression::ZLIB: return compression::zlib_decompress(destination, capacity, source, length, size);
            case compression::DEFLATE: return compression::deflate_decompress(destination, capacity, source, length, size);
            case compression::GZIP: return compression::gzip_decompress(destination, capacity, source, length, size);
            default: return zstd::decompress(destination, capacity, source, length, size);
        }
    }
};

method method_arg(cell* word) {
    method m = compression::method_of(word_symbol(word));
    if (m == compression::METHOD_COUNT) fire(err::script_invalid_arg, word);
    return m;
}

// The bytes a codec reads: a binary's, found again through its cell after
// every allocation, or a string's UTF-8, copied out of the string's side
// buffer so that nothing allocated can touch it.
struct codec_input {
    cell* binary = nullptr;
    std::vector<uint8_t> text;
    size_t length = 0;

    explicit codec_input(cell* data) {
        if (type_of(data) == TYPE_BINARY) {
            binary = data;
            length = size_t(binary::zs_length(data));
            return;
        }
        const uint8_t* utf8 = input_bytes(data, length);
        text.assign(utf8, utf8 + length);
    }
    const uint8_t* bytes() { return binary ? binary::zs_head(binary) : text.data(); }
};

// Runs the codec into a new binary of `capacity` bytes, and once more when
// it answers that it needs more; the binary becomes the result.
void run_codec(const codec_call& call, size_t capacity, codec_input& source) {
    cell* out = stack::push(none_value);
    for (int attempt = 0;; attempt++) {
        if (capacity > memory::MAX_BUFFER_BYTES) fire(err::script_invalid_data);
        binary::make_at(out, uint32_t(capacity));
        memory::series_buffer* b = series_buffer_of(out);
        size_t size = 0;
        int r = call(b->head_ptr(), capacity, source.bytes(), source.length, &size);
        if (r == compression::DONE) {
            b->tail = b->offset + uint32_t(size);
            break;
        }
        if (r != compression::TOO_SMALL || attempt == 1) fire(err::script_invalid_data);
        capacity = size;
    }
    stack::set_last(out);
}

// The growth of the binary that the zstd decoder writes into (the cell on
// the stack): a buffer of the size asked for, with the bytes so far. The
// allocation moves no other buffer, so the source the decoder reads stays
// where it was.
uint8_t* grow_binary(zstd::growing_output& g, uint64_t needed) {
    if (needed > memory::MAX_BUFFER_BYTES) return nullptr;
    auto* out = static_cast<cell*>(g.context);
    memory::series_buffer* b = memory::expand_copy(series_buffer_of(out), int64_t(needed));
    g.capacity = binary::capacity(b);
    platform::advise_huge_pages(b->head_ptr(), g.capacity);
    return b->head_ptr();
}

// zstd without a size: one pass into a binary that grows as the blocks
// need, on huge pages when it is large. The result moves to a buffer of
// its own size when the capacity overshot it by more than a quarter, so
// that what the value holds follows what it says; a frame of the zstd
// command's is met within a block.
void decompress_zstd(codec_input& source) {
    size_t capacity = 0;
    if (zstd::first_capacity(source.bytes(), source.length, &capacity) != compression::DONE)
        fire(err::script_invalid_data);
    capacity = std::min<size_t>(capacity, memory::MAX_BUFFER_BYTES);
    cell* out = stack::push(none_value);
    binary::make_at(out, uint32_t(capacity));
    memory::series_buffer* b = series_buffer_of(out);
    platform::advise_huge_pages(b->head_ptr(), binary::capacity(b));
    zstd::growing_output g{b->head_ptr(), binary::capacity(b), out, grow_binary, nullptr, 0};
    size_t size = 0;
    if (zstd::decompress_growing(g, source.bytes(), source.length, &size) != compression::DONE)
        fire(err::script_invalid_data);
    b = series_buffer_of(out);
    b->tail = b->offset + uint32_t(size);
    if (binary::capacity(b) - size > size / 4 + 64) {
        cell* exact = stack::push(none_value);
        binary::make_at(exact, uint32_t(size));
        memory::series_buffer* e = series_buffer_of(exact);
        std::memcpy(e->head_ptr(), series_buffer_of(out)->head_ptr(), size);
        e->tail = e->offset + uint32_t(size);
        *out = *exact;
    }
    stack::set_last(out);
}

}  // namespace

// Refinement: /level lvl.
uint32_t compress_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, ANY_STRING | types_of({TYPE_BINARY}));
        check_arg(1, 1, types_of({TYPE_WORD}));
        check_arg(refs[0], 2, types_of({TYPE_INTEGER}));
    }
    codec_input source(stack::arg(0));
    cell* word = stack::arg(1);
    int level = -1;
    if (refs[0] >= 0) {
        cell* given = stack::arg(refs[0]);
        int32_t highest = compression::method_of(word_symbol(word)) == compression::ZSTD ? 19 : 9;
        level = cell_ops::get_int(given);
        if (level < 1 || level > highest) fire(err::script_out_of_range, given);
    }
    codec_call call{method_arg(word), true, level};
    run_codec(call, source.length + source.length / 2048 + 32, source);
    return 0;
}

// Refinement: /size sz.
uint32_t decompress_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_BINARY}));
        check_arg(1, 1, types_of({TYPE_WORD}));
        check_arg(refs[0], 2, types_of({TYPE_INTEGER}));
    }
    codec_input source(stack::arg(0));
    codec_call call{method_arg(stack::arg(1)), false, 0};
    int64_t given = refs[0] >= 0 ? cell_ops::get_int(stack::arg(refs[0])) : 0;
    // zlib and deflate take a size larger than the input, zstd any positive
    // one; gzip's trailer answers for it. Otherwise zstd decodes in one
    // pass, and the others are asked for the size first.
    bool take_given = call.m == compression::ZSTD ? given > 0
                      : call.m == compression::GZIP ? false
                                                    : given > int64_t(source.length);
    if (!take_given && call.m == compression::ZSTD) {
        decompress_zstd(source);
        return 0;
    }
    size_t capacity = size_t(given);
    if (!take_given) {
        int r = call(nullptr, 0, source.bytes(), source.length, &capacity);
        if (r != compression::DONE && r != compression::TOO_SMALL) fire(err::script_invalid_data);
    }
    run_codec(call, capacity, source);
    return 0;
}

}  // namespace zef::natives
