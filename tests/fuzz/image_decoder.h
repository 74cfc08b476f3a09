// What the image decoders' fuzz targets share: one decoder run over
// arbitrary bytes. Any input may be refused; none may crash, read out of
// bounds or print. A picture that decodes must encode again in its own
// format, and that encoding must decode to a picture of the same size.
// Each store is given back as soon as its picture has been looked at (a
// store waiting for a collection looks like a leak to the fuzzer), and
// the nodes are collected now and then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/init.h"
#include "runtime/base/unwind.h"
#include "runtime/codecs/image_codecs.h"
#include "runtime/codecs/image_formats.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/image_buffer.h"

namespace zef::fuzz {

constexpr uint32_t COLLECT_EVERY = 64;
// Pictures above this many pixels are decoded but not encoded again.
constexpr uint64_t MOST_REENCODED = 1u << 20;

using decoder = node (*)(const uint8_t*, size_t);

inline bool started = [] {
    runtime::init();
    return true;
}();

inline void run_decoder(decoder decode, int32_t format, const uint8_t* data, size_t size) {
    static uint32_t runs = 0;
    (void)started;
    try {
        OS_image::formats::pending held;
        node n = held.n = decode(data, size);
        if (n) {
            uint32_t w = OS_image::width(n), h = OS_image::height(n);
            if (!OS_image::formats::fits(w, h)) __builtin_trap();
            // Every pixel was written: reading them all is no fault.
            uint32_t sum = 0;
            for (uint64_t i = 0, count = uint64_t(w) * h; i < count; i++) sum += OS_image::get_pixel(n, i);
            (void)sum;
            if (uint64_t(w) * h <= MOST_REENCODED) {
                OS_image::encoded again;
                if (!OS_image::encode(n, format, again)) __builtin_trap();
                OS_image::formats::pending back;
                node m = back.n = OS_image::from_bytes(again.data, again.length);
                if (!m || OS_image::width(m) != w || OS_image::height(m) != h) __builtin_trap();
            }
        }
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) __builtin_trap();  // only internal/no-memory may leave
    }
    if (++runs % COLLECT_EVERY == 0) collector::collect();
}

}  // namespace zef::fuzz
