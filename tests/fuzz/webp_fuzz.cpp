// The WebP decoder over arbitrary bytes. Any input may be refused; none
// may crash, read out of bounds or print, and no picture may have a side
// above the WebP limit. A picture that decodes must encode again
// losslessly, and that file must decode to the very same pixels. Stores
// are given back at once and the nodes collected now and then, as in
// image_decoder.h.
#include <cstddef>
#include <cstdint>

#include "runtime/base/init.h"
#include "runtime/base/unwind.h"
#include "runtime/codecs/image_formats.h"
#include "runtime/codecs/image_webp.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/image_buffer.h"

namespace {

constexpr uint32_t COLLECT_EVERY = 64;
// Lossless encoding is slow: larger pictures are decoded but not encoded
// again.
constexpr uint64_t MOST_REENCODED = 1u << 16;

bool started = [] {
    zef::runtime::init();
    return true;
}();

void check(const uint8_t* data, size_t size) {
    using namespace zef;
    namespace webp = OS_image::webp;
    OS_image::formats::pending held;
    node n = held.n = webp::decode(data, size);
    if (!n) return;
    if (!webp::webp_q(data, size)) __builtin_trap();
    uint32_t w = OS_image::width(n), h = OS_image::height(n);
    if (w < 1 || h < 1 || w > webp::MAX_SIDE || h > webp::MAX_SIDE) __builtin_trap();
    uint64_t count = uint64_t(w) * h;
    uint32_t sum = 0;
    for (uint64_t i = 0; i < count; i++) sum += OS_image::get_pixel(n, i);
    (void)sum;
    if (count > MOST_REENCODED || w >= webp::MAX_SIDE || h >= webp::MAX_SIDE) return;
    OS_image::encoded again;
    if (!webp::encode(n, -1, again)) __builtin_trap();
    OS_image::formats::pending back;
    node m = back.n = webp::decode(again.data, again.length);
    if (!m || OS_image::width(m) != w || OS_image::height(m) != h) __builtin_trap();
    for (uint64_t i = 0; i < count; i++)
        if (OS_image::get_pixel(m, i) != OS_image::get_pixel(n, i)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t runs = 0;
    (void)started;
    try {
        check(data, size);
    } catch (const zef::unwind& u) {
        if (u.code != zef::THROW_ERROR) __builtin_trap();  // only internal/no-memory may leave
    }
    if (++runs % COLLECT_EVERY == 0) zef::collector::collect();
    return 0;
}
