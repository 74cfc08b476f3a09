// Decodes arbitrary bytes as zefbin in codec mode: as they stand, behind a
// compact or a fixed header, and as a Zstandard-compressed body of either
// form; every value decoded is molded, so that what the decoder built is
// also what the rest of the runtime can walk. Any input may be refused
// with a language error; none may crash or read out of bounds.
//
// Behind a header the bytes may also be read as a boot image is, with its
// definitions and its words bound by context entry. Boot mode ends the
// process on a container it cannot open at all, so it is only asked for
// where the header is sound and a fixed body holds its two sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/init.h"
#include "runtime/base/unwind.h"
#include "runtime/codecs/zstd.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/zefbin/zefbin.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/stack.h"

using namespace zef;

namespace {

constexpr int32_t MOLD_LIMIT = 4096;

bool started = [] {
    runtime::init();
    return true;
}();

// The container the mode byte asks for around the rest of the input.
std::vector<uint8_t> container(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    uint8_t mode = data[0] & 3;
    const uint8_t* rest = data + 1;
    size_t n = size - 1;
    if (mode == 0) return std::vector<uint8_t>(rest, rest + n);
    bool compact = data[0] & 4;
    std::vector<uint8_t> out = {'Z', 'E', 'F', 'B', 'I', 'N', 2, uint8_t(compact ? 1 : 0)};
    if (mode == 3) {
        // The flags byte carries the symbol-table bit of the mode byte.
        out[7] |= uint8_t(2 | (data[0] & 8 ? 4 : 0));
        std::vector<uint8_t> frame(n + 64);
        size_t written = 0;
        if (zstd::compress(frame.data(), frame.size(), rest, n, 1, &written) != 0) return {};
        uint32_t c = uint32_t(written);
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(c >> (8 * i)));
        out.insert(out.end(), frame.begin(), frame.begin() + written);
        return out;
    }
    if (mode == 2) out[7] |= 4;
    out.insert(out.end(), rest, rest + n);
    return out;
}

// Whether the mode byte asks for a boot-mode decode that can only end in
// values or a language error.
bool boot_mode_q(const uint8_t* data, size_t size) {
    if (size == 0 || !(data[0] & 16)) return false;
    uint8_t mode = data[0] & 3;
    bool compact = data[0] & 4;
    return (mode == 1 || mode == 2) && (compact || size - 1 >= 8);
}

// The codec flag is set back however the decode ends.
struct codec_flag {
    ~codec_flag() { zefbin::zb.codec_q = true; }
};

void decode_and_mold(const std::vector<uint8_t>& bytes, bool boot) {
    cell* out = block::push_only_star(1);
    {
        codec_flag restore;
        zefbin::zb.codec_q = !boot;
        zefbin::decode(bytes.data(), bytes.size(), out, !boot);
    }
    cell* text = string::push_new(64);
    actions::dispatch_mold(out, text, false, true, false, nullptr, MOLD_LIMIT, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)started;
    std::vector<uint8_t> bytes = container(data, size);
    cell* top = stack::st.top;
    try {
        decode_and_mold(bytes, boot_mode_q(data, size));
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) __builtin_trap();  // only language errors may leave a decode
    }
    stack::st.top = top;
    // Image pixels live outside the heap that the leak check scans, until
    // a collection finds their node dead: every run collects.
    collector::collect();
    return 0;
}
