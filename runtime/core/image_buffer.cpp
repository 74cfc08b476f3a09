#include "runtime/core/image_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/base/externals.h"
#include "runtime/base/fire.h"
#include "runtime/core/collector/collector.h"
#include "runtime/os/virtual_memory.h"

namespace zef::OS_image {

state images;

namespace {

// The store's own record leads its block; the pixels start after it, on a
// cache line.
constexpr uint64_t HEADER_BYTES = 64;
static_assert(sizeof(store) <= HEADER_BYTES);
constexpr uint64_t PAGE = 4096;

// The first store made after a collection starts a new count, measured
// against what that collection left alive, so that a program holding many
// images does not collect at every new one.
void count_made(uint64_t bytes) {
    if (images.cycle != collector::gc.cycles) {
        images.cycle = collector::gc.cycles;
        images.made_bytes = 0;
        images.threshold = std::max(MIN_BUDGET, images.live_bytes);
    }
    images.made_bytes += bytes;
    images.live_bytes += bytes;
    images.stores++;
    if (images.made_bytes >= images.threshold) memory::mem.collection_due = true;
}

// A mapped block freed last, taken again for a store of its size instead
// of faulting fresh pages in.
void* take_kept(uint64_t bytes) {
    for (kept_block& k : images.kept) {
        if (k.address && k.bytes == bytes) {
            void* p = k.address;
            k.address = nullptr;
            images.kept_bytes -= bytes;
            return p;
        }
    }
    return nullptr;
}

void unmap(void* address, uint64_t bytes) {
    if (images.kept_bytes + bytes <= KEPT_BYTES) {
        for (kept_block& k : images.kept) {
            if (!k.address) {
                k = kept_block{address, bytes};
                images.kept_bytes += bytes;
                return;
            }
        }
    }
    if (!platform::virtual_free(address, size_t(bytes))) fire(err::internal_wrong_mem);
}

void free_store(store* s) {
    images.live_bytes -= s->bytes;
    images.stores--;
    if (s->mapped) unmap(s, s->bytes);
    else std::free(s);
}

// The pixels are not set. The count is checked in 64 bits before anything
// is asked for, so a size never wraps into a small block.
store* alloc_store(uint32_t w, uint32_t h) {
    uint64_t count = uint64_t(w) * h;
    if (count > MAX_PIXELS) fire(err::internal_no_memory);
    uint64_t bytes = HEADER_BYTES + count * 4;
    bool mapped = bytes >= MAPPED_BYTES;
    void* block;
    if (mapped) {
        bytes = (bytes + PAGE - 1) & ~(PAGE - 1);
        block = take_kept(bytes);
        if (!block) block = platform::virtual_alloc(size_t(bytes), false);
        if (!block) fire(err::internal_no_memory);
    } else {
        block = std::malloc(size_t(bytes));
        if (!block) fire(err::internal_no_memory);
    }
    auto* s = new (block) store{nullptr, bytes, w, h, 0, mapped, false};
    s->pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(block) + HEADER_BYTES);
    count_made(bytes);
    return s;
}

// Frees a store that no node took, when its node cannot be made.
struct store_holder {
    store* held;
    ~store_holder() {
        if (held) free_store(held);
    }
    store* release() {
        store* s = held;
        held = nullptr;
        return s;
    }
};

// The node is made after its store is filled: the store is no series, so
// nothing reads a series buffer across this allocation.
node attach(store_holder& s, uint32_t flags) {
    node n = memory::alloc_bytes(sizeof(node_record));
    memory::series_buffer* b = memory::buffer(n);
    b->tail = b->offset + sizeof(node_record);
    store* taken = s.release();
    *record_of(n) = node_record{flags, taken->width | taken->height << 16, -1, 0, taken};
    record_of(n)->record = externals::add(n, images.kind);
    return n;
}

void fill_pixels(store* s, const fill& with) {
    uint64_t count = uint64_t(s->width) * s->height;
    uint32_t* p = s->pixels;
    if (with.blank) return;
    if (with.colour) {
        uint32_t a = with.transparency < 0 ? 255u : 255u - uint32_t(with.transparency);
        uint32_t pixel = a << 24 | uint32_t(with.colour[0]) << 16 | uint32_t(with.colour[1]) << 8 |
                         with.colour[2];
        std::fill_n(p, count, pixel);
        return;
    }
    if (!with.rgb_length && !with.alpha_length) {
        std::memset(p, 0xFF, count * 4);
        return;
    }
    uint64_t triples = with.rgb_length / 3;
    for (uint64_t i = 0; i < count; i++) {
        uint32_t a = i < with.alpha_length ? 255u - with.alpha[i] : 255u;
        uint32_t rgb = 0xFFFFFF;
        if (i < triples) {
            const uint8_t* t = with.rgb + 3 * i;
            rgb = uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
        }
        p[i] = a << 24 | rgb;
    }
}

}  // namespace

void init() {
    images = state{};
    images.kind = externals::register_kind("image", release_locks);
    images.threshold = MIN_BUDGET;
}

node make_image(uint32_t width, uint32_t height, const fill& with) {
    if (!width || !height) return 0;
    store_holder s{alloc_store(width, height)};
    fill_pixels(s.held, with);
    return attach(s, FLAG_STORE | FLAG_CHANGED);
}

node copy(const uint32_t* pixels, uint32_t width, uint32_t height, uint64_t stride) {
    if (!width || !height) return 0;
    store_holder s{alloc_store(width, height)};
    const uint8_t* row = reinterpret_cast<const uint8_t*>(pixels);
    for (uint32_t y = 0; y < height; y++, row += stride)
        std::memcpy(s.held->pixels + uint64_t(y) * width, row, uint64_t(width) * 4);
    return attach(s, FLAG_STORE | FLAG_CHANGED);
}

lock lock_bitmap(node n, bool write) {
    store* s = n ? store_of(n) : nullptr;
    if (!s) fire(err::access_bad_media);
    s->locks++;
    if (write) record_of(n)->flags |= FLAG_CHANGED;
    return lock{s};
}

uint32_t* get_data(lock l, uint32_t* stride) {
    if (stride) *stride = l.held->width * 4;
    return l.held->pixels;
}

void unlock_bitmap(lock l) {
    store* s = l.held;
    if (!s || s->locks == 0) return;
    if (--s->locks == 0 && s->orphaned) free_store(s);
}

node new_from_source(node n) {
    if (!n || !store_of(n)) return 0;
    store* from = store_of(n);
    return copy(from->pixels, from->width, from->height, uint64_t(from->width) * 4);
}

node copy_rect(node n, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (!n || !store_of(n) || !width || !height) return 0;
    store* from = store_of(n);
    uint64_t stride = uint64_t(from->width) * 4;
    return copy(from->pixels + uint64_t(y) * from->width + x, width, height, stride);
}

// Each target pixel takes the source pixel under its centre.
node resize(node n, uint32_t width, uint32_t height) {
    if (!n || !store_of(n) || !width || !height) return 0;
    store_holder s{alloc_store(width, height)};
    store* from = store_of(n);
    uint64_t sw = from->width, sh = from->height;
    for (uint64_t y = 0; y < height; y++) {
        uint64_t sy = ((2 * y + 1) * sh) / (2 * uint64_t(height));
        const uint32_t* row = from->pixels + sy * sw;
        uint32_t* out = s.held->pixels + y * width;
        for (uint64_t x = 0; x < width; x++)
            out[x] = row[((2 * x + 1) * sw) / (2 * uint64_t(width))];
    }
    return attach(s, FLAG_STORE | FLAG_CHANGED);
}

bool gc_mark(node n) {
    int32_t record = record_of(n)->record;
    return record >= 0 && externals::mark(record, n);
}

void release_locks(node n) {
    node_record* r = record_of(n);
    store* s = r->pixels;
    r->pixels = nullptr;
    r->flags &= ~FLAG_STORE;
    r->record = -1;
    if (!s) return;
    if (s->locks) s->orphaned = true;
    else free_store(s);
}

void drop_locks(node n) {
    if (store* s = n ? store_of(n) : nullptr) s->locks = 0;
}

}  // namespace zef::OS_image
