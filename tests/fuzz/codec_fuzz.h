// The checks every DEFLATE-family fuzz target runs on one input: a size
// query (null destination, capacity 0), then a decode into a buffer of
// exactly the size answered, then one into half of it. The decoders must
// agree with themselves: the same size each time, never a byte written
// past the capacity (the buffers are allocated to size, so the sanitizer
// sees any), and a decode into the queried size succeeds unless the rule
// below allows it to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/codecs/compression.h"

namespace zef::fuzz {

using decoder = int (*)(uint8_t*, size_t, const uint8_t*, size_t, size_t*);

// What a decoder may answer after a size query that succeeded: the zlib
// container checks a value over the output after decoding it, so a stream
// can decode in full and still be refused (2); gzip answers the query from
// its trailer when that is plausible, without decoding, so any fault may
// show only then.
enum class after_query { decodes, may_fail_check, may_fail };

inline void check_decoder(decoder decode, after_query rule, const uint8_t* data, size_t size) {
    size_t queried = 0;
    int query = decode(nullptr, 0, data, size, &queried);
    if (query != compression::DONE && query != compression::TOO_SMALL) return;
    if (queried > (size_t(1) << 24)) return;  // a plausible size the trailer claims: not worth the memory
    std::vector<uint8_t> exact(queried);
    size_t decoded = 0;
    int r = decode(exact.data(), queried, data, size, &decoded);
    if (r == compression::DONE) {
        if (decoded != queried) __builtin_trap();
    } else if (r == compression::TOO_SMALL || rule == after_query::decodes ||
               (rule == after_query::may_fail_check && r != compression::MALFORMED)) {
        __builtin_trap();
    }
    if (r != compression::DONE || queried < 2) return;
    std::vector<uint8_t> half(queried / 2);
    r = decode(half.data(), half.size(), data, size, &decoded);
    if (r != compression::TOO_SMALL || decoded != queried) __builtin_trap();
}

}  // namespace zef::fuzz
