// enbase and debase: bytes as text in base 2, 16, 58 or 64 and back.
#include "runtime/base/fire.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"

namespace zef::natives {

namespace {

// refs[0] is the stack position of the /base argument, or negative when the refinement was not
// used, which selects 64. The value is tested here and not by the type check, so a base such as 10
// is refused even when the caller skips that check.
int32_t base_of(const int32_t* refs) {
    if (refs[0] < 0) return 64;
    const cell* base = stack::arg(refs[0]);
    int32_t b = cell_ops::get_int(base);
    if (b != 2 && b != 16 && b != 58 && b != 64) fire(err::script_invalid_arg, base);
    return b;
}

// Room the encoder needs for n bytes; beyond 32 bits the content is too
// long.
uint32_t encoded_capacity(int32_t base, uint64_t n) {
    // Computed in 64 bits so that n * 8 for a large 32-bit n cannot wrap round before the limit is
    // tested.
    uint64_t room;
    switch (base) {
        // For 100 bytes: 33 * 4 = 132 for the whole triples, 1 for the byte left over, 3 * 2 = 6
        // and 5 spare, so 144.
        case 64: room = (n / 3) * 4 + ((n % 3) * 4) / 3 + (n / 32) * 2 + 5; break;
        case 58: room = n * 2; break;
        case 16: room = n * 2 + n / 32 + 32; break;
        // Base 2 takes eight characters a byte: 16 bytes need 128 + 4 + 4 = 136.
        default: room = n * 8 + (n / 8) * 2 + 4; break;
    }
    if (room > 0x7FFFFFFFu) fire(err::script_too_long);
    return uint32_t(room);
}

}  // namespace

// Refinement: /base with base-value.
uint32_t enbase_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_BINARY, TYPE_STRING}));
        check_arg(refs[0], 1, types_of({TYPE_INTEGER}));
    }
    int32_t base = base_of(refs);
    cell* value = stack::arg(0);
    const uint8_t* bytes;
    uint32_t n;
    if (type_of(value) == TYPE_BINARY) {
        n = uint32_t(binary::zs_length(value));
        bytes = binary::zs_head(value);
    } else {
        // The conversion replaces count with the length in UTF-8 bytes, which can exceed the
        // number of characters.
        int32_t count = -1;
        bytes = reinterpret_cast<const uint8_t*>(unicode::to_utf8(value, count));
        n = uint32_t(count);
    }
    cell* out = string::push_new(encoded_capacity(base, n));
    memory::series_buffer* b = series_buffer_of(out);
    // The input stays where it is: only the new string was allocated.
    char* start = reinterpret_cast<char*>(b->head_ptr());
    char* end = base == 64   ? binary::enbase64(bytes, n, start)
                : base == 58 ? binary::enbase58(bytes, n, start)
                : base == 16 ? binary::enbase16(bytes, n, start)
                             : binary::enbase2(bytes, n, start);
    // The capacity is only an upper estimate; the string's length comes from where the encoder
    // stopped writing.
    b->tail = b->offset + uint32_t(end - start);
    stack::set_last(out);
    return 0;
}

uint32_t debase_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_STRING}));
        check_arg(refs[0], 1, types_of({TYPE_INTEGER}));
    }
    int32_t base = base_of(refs);
    cell* value = stack::arg(0);
    uint32_t count = uint32_t(string::zs_length(value));
    memory::series_buffer* b = series_buffer_of(value);
    const uint8_t* text = string::zs_head(value);
    // The width of the buffer's characters goes along with the count, because the decoders read
    // the string's own storage and not a UTF-8 copy.
    uint32_t unit = b->unit();
    // A decoder answers with the node of a new binary, or zero, which becomes none instead of an
    // error.
    node n = base == 64   ? binary::debase64(text, count, unit)
             : base == 58 ? binary::debase58(text, count, unit)
             : base == 16 ? binary::debase16(text, count, unit)
                          : binary::debase2(text, count, unit);
    cell result = n ? cell{TYPE_BINARY, 0, n, 0} : NONE_CELL;
    stack::set_last(&result);
    return 0;
}

}  // namespace zef::natives
