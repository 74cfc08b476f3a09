#include "runtime/base/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/base/fire.h"
#include "runtime/os/virtual_memory.h"

namespace zef::memory {

state mem;
series_buffer** node_table = nullptr;

node_frame* frames_by_index[MAX_NODE_FRAMES];

namespace {

uint32_t node_frame_cycle_stamp = 0;  // the collector's cycle count, stamped on new frames
uint32_t table_frames = 0;            // node frames whose handles the table has room for

// Address space held back while memory lasts and given up when the system
// refuses a request: what the refusal's error, its catcher and the report
// of it need then comes from there. Taken again after a collection.
constexpr size_t CUSHION_BYTES = size_t(8) << 20;
void* cushion = nullptr;
bool refusals_raise_errors = false;

void trim_spare_frames(uint64_t keep);

void take_cushion() {
    if (!cushion) cushion = platform::virtual_reserve(CUSHION_BYTES);
}

constexpr uint32_t HIDDEN_HEADER = 16;  // keeps the page-rounded size of an OS block

inline uint64_t round16(uint64_t n) { return (n + 15) & ~uint64_t(15); }
inline size_t round_page(size_t n) { return (n + PAGE_SIZE - 1) & ~size_t(PAGE_SIZE - 1); }

void init_buffer(series_buffer* b, uint64_t size, uint32_t unit, int32_t head_offset, uint32_t extra) {
    b->size = uint32_t(size);
    b->owner = 0;
    b->reserved = 0;
    b->flags = unit | FLAG_IN_USE | FLAG_ALLOCATED | extra;
    uint32_t head = 0;
    if (head_offset == HEAD_MIDDLE) {
        head = uint32_t(size / 2);
        b->flags |= FLAG_MIDDLE;
    } else if (head_offset > 0) {
        head = uint32_t(head_offset);
    }
    b->offset = b->tail = head;
}

// The system refused memory. Once errors can be made that is the language's
// no-memory error, which a try catches; before, nothing could catch it, and
// the process says so and ends.
[[noreturn]] void refuse() {
    if (!refusals_raise_errors) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    trim_spare_frames(0);
    if (cushion) {
        platform::virtual_free(cushion, CUSHION_BYTES);
        cushion = nullptr;
    }
    fire(err::internal_no_memory);
}

// The C++ heap refusing (a vector, a string of the runtime's own) cannot be
// answered where it happens: it ends the process as the tracked heap's
// refusal does.
void heap_refused() { runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory"); }

uint64_t checked_size(int64_t count, uint32_t unit) {
    if (count < 0) count = 0;
    uint64_t bytes = uint64_t(count) * unit;
    if (bytes > MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    return round16(bytes);
}

inline size_t frame_table_bytes(uint32_t nodes) { return round_page(size_t(nodes) * NODE_SIZE); }
inline size_t table_bytes(uint32_t frames) { return size_t(frames) * NODE_FRAME_STRIDE * NODE_SIZE; }

// The table takes address space for the frames it may need soon, not for
// every frame it could ever have: under a cap on address space the heap
// needs that room. Growing moves it into a larger reservation, the frames
// in use committed there and copied; a refusal leaves it as it was.
bool grow_table(uint32_t index) {
    uint32_t frames = table_frames;
    while (frames <= index && frames < MAX_NODE_FRAMES) frames *= 2;
    if (frames > MAX_NODE_FRAMES) frames = MAX_NODE_FRAMES;
    auto* grown = static_cast<series_buffer**>(platform::virtual_reserve(table_bytes(frames)));
    if (!grown) return false;
    std::memcpy(grown, node_table, platform::COMMIT_STEP);
    for (uint32_t i = 1; i < table_frames; i++) {
        node_frame* f = frames_by_index[i];
        if (!f) continue;
        size_t base = size_t(i) * NODE_FRAME_STRIDE;
        size_t bytes = frame_table_bytes(f->count);
        if (!platform::virtual_commit(&grown[base], bytes)) {
            platform::virtual_free(grown, table_bytes(frames));
            return false;
        }
        std::memcpy(&grown[base], &node_table[base], bytes);
    }
    platform::virtual_free(node_table, table_bytes(table_frames));
    node_table = grown;
    table_frames = frames;
    return true;
}

void link_series_frame(series_frame* f) {
    // Frames stay sorted by address, whatever the system hands out.
    series_frame* after = mem.first_series_frame;
    while (after && after < f) after = after->next;
    if (!after) {
        f->prev = mem.last_series_frame;
        f->next = nullptr;
        if (mem.last_series_frame) mem.last_series_frame->next = f;
        else mem.first_series_frame = f;
        mem.last_series_frame = f;
    } else {
        f->next = after;
        f->prev = after->prev;
        if (after->prev) after->prev->next = f;
        else mem.first_series_frame = f;
        after->prev = f;
    }
}

}  // namespace

void init() {
    mem = state{};
    mem.first_frame_size = FIRST_SERIES_FRAME_SIZE;
    mem.next_frame_size = FIRST_SERIES_FRAME_SIZE;
    mem.max_frame_size = MAX_SERIES_FRAME_SIZE;
    // Start-up makes the boot image's values and the library's functions,
    // all of which stay: it collects only when memory asks for it.
    mem.growth_allowance = FIRST_GROWTH_ALLOWANCE;
    std::set_new_handler(heap_refused);
    if (!node_table) {
        node_table = static_cast<series_buffer**>(
            platform::virtual_reserve(table_bytes(FIRST_NODE_TABLE_FRAMES)));
        if (!node_table) refuse();
        table_frames = FIRST_NODE_TABLE_FRAMES;
    }
    take_cushion();
}

void refusals_raise() { refusals_raise_errors = true; }

void* allocate_virtual(size_t n, bool executable) {
    size_t total = round_page(n + HIDDEN_HEADER);
    auto* p = static_cast<uint8_t*>(platform::virtual_alloc(total, executable));
    if (!p && mem.spare_frames) {
        trim_spare_frames(0);
        p = static_cast<uint8_t*>(platform::virtual_alloc(total, executable));
    }
    if (!p) refuse();
    *reinterpret_cast<size_t*>(p) = total;
    mem.committed += total;
    return p + HIDDEN_HEADER;
}

void free_virtual(void* address) {
    uint8_t* p = static_cast<uint8_t*>(address) - HIDDEN_HEADER;
    size_t total = *reinterpret_cast<size_t*>(p);
    mem.committed -= total;
    if (!platform::virtual_free(p, total)) fire(err::internal_wrong_mem);
}

namespace {
// Spare frames beyond `keep` bytes go back to the system.
void trim_spare_frames(uint64_t keep) {
    while (mem.spare_frames && mem.spare_bytes > keep) {
        series_frame* f = mem.spare_frames;
        mem.spare_frames = f->next;
        mem.spare_bytes -= f->frame_size;
        free_virtual(f);
    }
}
}  // namespace

void* tracked_alloc(size_t n) {
    auto* p = static_cast<uint8_t*>(std::malloc(n + 16));
    if (!p) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    *reinterpret_cast<size_t*>(p) = n;
    mem.tracked += n + 16;
    return p + 16;
}

void* tracked_resize(void* old, size_t n) {
    if (!old) return tracked_alloc(n);
    uint8_t* p = static_cast<uint8_t*>(old) - 16;
    size_t before = *reinterpret_cast<size_t*>(p);
    auto* q = static_cast<uint8_t*>(std::realloc(p, n + 16));
    if (!q) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    *reinterpret_cast<size_t*>(q) = n;
    mem.tracked += n;
    mem.tracked -= before;
    return q + 16;
}

void tracked_free(void* old) {
    if (!old) return;
    uint8_t* p = static_cast<uint8_t*>(old) - 16;
    mem.tracked -= *reinterpret_cast<size_t*>(p) + 16;
    std::free(p);
}

// ---- series frames and big blocks ----

series_frame* new_series_frame() {
    uint32_t s = mem.next_frame_size;
    if (s < mem.max_frame_size) mem.next_frame_size = 2 * s;
    series_frame* f = mem.spare_frames;
    if (f && s == mem.max_frame_size) {
        mem.spare_frames = f->next;
        mem.spare_bytes -= f->frame_size;
    } else {
        f = static_cast<series_frame*>(allocate_virtual(s + SERIES_FRAME_HEADER));
    }
    f->frame_size = s + SERIES_FRAME_HEADER;
    f->free = f->data_start();
    f->end = f->data_start() + s;
    f->reserved = 0;
    link_series_frame(f);
    if (!mem.current_series_frame) mem.current_series_frame = f;
    return f;
}

namespace {
void unlink_series_frame(series_frame* f) {
    if (f->prev) f->prev->next = f->next;
    else mem.first_series_frame = f->next;
    if (f->next) f->next->prev = f->prev;
    else mem.last_series_frame = f->prev;
    if (mem.current_series_frame == f) mem.current_series_frame = mem.last_series_frame;
}
}  // namespace

void release_series_frame(series_frame* f) {
    unlink_series_frame(f);
    free_virtual(f);
}

void retire_series_frame(series_frame* f) {
    if (f->frame_size != mem.max_frame_size + SERIES_FRAME_HEADER) {
        release_series_frame(f);
        return;
    }
    unlink_series_frame(f);
    f->next = mem.spare_frames;
    f->prev = nullptr;
    mem.spare_frames = f;
    mem.spare_bytes += f->frame_size;
}

// The heap grows by `bytes`: a collection is due once the growth since the
// last one passes what that one left live.
namespace {
void grow(uint64_t bytes) {
    mem.grown += bytes;
    if (mem.grown > mem.growth_allowance) mem.collection_due = true;
}
}  // namespace

void note_collection() {
    uint64_t live = 0;
    for (series_frame* f = mem.first_series_frame; f; f = f->next) live += uint64_t(f->free - f->data_start());
    for (big_block* b = mem.first_big; b; b = b->next) live += b->total;
    mem.grown = 0;
    mem.growth_allowance = live;
    trim_spare_frames(mem.growth_allowance);
    take_cushion();
}

series_frame* find_series_frame(uint32_t total) {
    for (series_frame* f = mem.first_series_frame; f; f = f->next)
        if (f->free + total < f->end) return f;
    return nullptr;
}

big_block* alloc_big(uint32_t total) {
    auto* b = static_cast<big_block*>(allocate_virtual(size_t(total) + BIG_BLOCK_HEADER));
    b->total = total;
    b->reserved = 0;
    b->next = nullptr;
    b->prev = mem.last_big;
    if (mem.last_big) mem.last_big->next = b;
    else mem.first_big = b;
    mem.last_big = b;
    return b;
}

void free_big(series_buffer* buf) {
    big_block* b = reinterpret_cast<big_block*>(buf) - 1;
    if (b->prev) b->prev->next = b->next;
    else mem.first_big = b->next;
    if (b->next) b->next->prev = b->prev;
    else mem.last_big = b->prev;
    free_virtual(b);
}

// ---- buffers ----

series_buffer* alloc_buffer(int64_t count, uint32_t unit, int32_t head_offset) {
    uint64_t size = checked_size(count, unit);
    uint64_t total = size + BUFFER_OVERHEAD;

    if (total >= mem.max_frame_size) {
        grow(total);
        big_block* big = alloc_big(uint32_t(total));
        series_buffer* b = big->buffer();
        init_buffer(b, size, unit, head_offset, FLAG_BIG);
        return b;
    }

    series_frame* f = mem.current_series_frame;
    if (!f || !(f->free + total < f->end)) {
        f = find_series_frame(uint32_t(total));
        if (!f || uint64_t(f->end - f->free) < NEW_FRAME_ROOM) {
            // No room anywhere: a collection is due at the next safe point,
            // and this request gets a fresh frame meanwhile.
            bool first = !mem.first_series_frame;
            if (total >= mem.next_frame_size) mem.next_frame_size = mem.max_frame_size;
            f = new_series_frame();
            if (!first) grow(f->frame_size);
        }
        mem.current_series_frame = f;
    }
    auto* b = reinterpret_cast<series_buffer*>(f->free);
    f->free += total;
    init_buffer(b, size, unit, head_offset, 0);
    return b;
}

node alloc_series_general(int64_t count, uint32_t unit, int32_t head_offset) {
    series_buffer* b = alloc_buffer(count, unit, head_offset);
    node n = alloc_node();
    b->owner = n;
    set_node(n, b);
    return n;
}

node alloc_fixed(int64_t count, uint32_t unit, int32_t head_offset) {
    uint64_t size = checked_size(count, unit);
    auto* b = static_cast<series_buffer*>(tracked_alloc(size + BUFFER_OVERHEAD));
    init_buffer(b, size, unit, head_offset, FLAG_FIXED);
    node n = alloc_node();
    b->owner = n;
    set_node(n, b);
    return n;
}

node alloc_unset_cells(int64_t n) {
    node nd = alloc_cells(n);
    series_buffer* b = buffer(nd);
    cell* c = reinterpret_cast<cell*>(b->data());
    for (uint32_t i = 0; i < b->size / 16; i++) c[i] = cell{TYPE_UNSET, 0, 0, 0};
    return nd;
}

node alloc_bytes_filled(int64_t n, uint8_t byte) {
    node nd = alloc_bytes(n);
    series_buffer* b = buffer(nd);
    std::memset(b->head_ptr(), byte, b->size - b->offset);
    return nd;
}

series_buffer* expand(series_buffer* b, int64_t new_size) {
    if (new_size == 0) new_size = int64_t(b->size) * 2;
    if (new_size <= 0 || uint64_t(new_size) > MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    uint32_t unit = b->unit();
    series_buffer* nb = alloc_buffer(new_size / unit, unit, 0);
    nb->flags = (b->flags & ~(FLAG_BIG | FLAG_FIXED | FLAG_MIDDLE)) | (nb->flags & FLAG_BIG);
    nb->owner = b->owner;
    nb->tail = b->tail - b->offset;
    if (nb->tail > nb->size) nb->tail = nb->size;
    if (b->owner) set_node(b->owner, nb);
    b->owner = 0;
    b->flags &= ~FLAG_IN_USE;
    return nb;
}

series_buffer* expand_copy(series_buffer* b, int64_t new_size) {
    uint32_t old_bytes = b->size - b->offset;
    uint8_t* old_data = b->head_ptr();
    series_buffer* nb = expand(b, new_size);
    std::memcpy(nb->data(), old_data, old_bytes < nb->size ? old_bytes : nb->size);
    return nb;
}

series_buffer* expand_fill(series_buffer* b, int64_t new_size, uint8_t byte) {
    uint32_t old_size = b->size;
    series_buffer* nb = expand_copy(b, new_size);
    if (nb->size > old_size) std::memset(nb->data() + old_size, byte, nb->size - old_size);
    return nb;
}

node clone_series(series_buffer* b) {
    node n = alloc_bytes(b->size ? b->size : 16);
    series_buffer* nb = buffer(n);
    nb->flags = (b->flags & ~(FLAG_BIG | FLAG_FIXED | FLAG_MIDDLE | FLAG_MARK)) | (nb->flags & FLAG_BIG);
    nb->offset = 0;
    nb->tail = b->tail - b->offset;
    std::memcpy(nb->data(), b->head_ptr(), b->used());
    return n;
}

// ---- nodes ----

node_frame* new_node_frame(uint32_t n) {
    uint32_t index = 1;
    while (index < MAX_NODE_FRAMES && frames_by_index[index]) index++;
    if (index >= MAX_NODE_FRAMES) refuse();
    if (index >= table_frames && !grow_table(index)) refuse();

    node base = index * NODE_FRAME_STRIDE;
    size_t bytes = frame_table_bytes(n);
    if (!platform::virtual_commit(&node_table[base], bytes)) refuse();

    auto* f = new node_frame{};
    f->count = n;
    f->cycle = node_frame_cycle_stamp;
    f->index = index;
    for (uint32_t i = 0; i + 1 < n; i++) node_table[base + i] = encode_free(base + i + 1);
    node_table[base + n - 1] = encode_free(0);
    f->free_head = base;
    frames_by_index[index] = f;
    mem.committed += bytes + sizeof(node_frame);

    f->prev = mem.last_node_frame;
    if (mem.last_node_frame) mem.last_node_frame->next = f;
    else mem.first_node_frame = mem.current_node_frame = f;
    mem.last_node_frame = f;
    return f;
}

void release_node_frame(node_frame* f) {
    if (f->prev) f->prev->next = f->next;
    else mem.first_node_frame = f->next;
    if (f->next) f->next->prev = f->prev;
    else mem.last_node_frame = f->prev;
    if (mem.current_node_frame == f) mem.current_node_frame = mem.last_node_frame;
    size_t bytes = frame_table_bytes(f->count);
    if (!platform::virtual_decommit(&node_table[f->index * NODE_FRAME_STRIDE], bytes))
        fire(err::internal_wrong_mem);
    mem.committed -= bytes + sizeof(node_frame);
    frames_by_index[f->index] = nullptr;
    delete f;
}

node_frame* frame_of_node(node n) {
    uint32_t index = n / NODE_FRAME_STRIDE;
    if (index == 0 || index >= MAX_NODE_FRAMES) return nullptr;
    node_frame* f = frames_by_index[index];
    if (!f || n % NODE_FRAME_STRIDE >= f->count) return nullptr;
    return f;
}

node alloc_node_general() {
    node_frame* f = mem.current_node_frame;
    if (!f || f->free_head == 0) {
        f = mem.first_node_frame;
        while (f && (f->free_head == 0 || f->evacuated)) f = f->next;
        if (!f) f = new_node_frame(NODES_PER_FRAME);
        mem.current_node_frame = f;
    }
    node n = f->free_head;
    f->free_head = decode_free(node_table[n]);
    node_table[n] = nullptr;
    f->in_use++;
    return n;
}

// Empty frames are kept while the free nodes kept are fewer than the nodes
// in use, as the series heap keeps room for as much as is live: a program
// that makes and drops many values at a steady rate would otherwise have
// frames given back at each collection and made, and threaded, anew.
void release_node_frames() {
    uint64_t in_use = 0, free_kept = 0;
    for (node_frame* f = mem.first_node_frame; f; f = f->next) {
        in_use += f->in_use;
        if (f->in_use != 0 && !f->evacuated) free_kept += f->count - f->in_use;
    }
    node_frame* kept_with_room = nullptr;
    for (node_frame* f = mem.first_node_frame; f;) {
        node_frame* next = f->next;
        bool spare = f->in_use == 0 && !f->evacuated && free_kept < in_use;
        if (spare) free_kept += f->count;
        if ((f->in_use == 0 && !spare) || f->evacuated) {
            release_node_frame(f);
        } else {
            f->history = (f->history << 1) | (f->in_use == f->previous_in_use ? 1u : 0u);
            f->previous_in_use = f->in_use;
            if (!kept_with_room && f->in_use < f->count) kept_with_room = f;
        }
        f = next;
    }
    if (kept_with_room) mem.current_node_frame = kept_with_room;
    else if (!mem.current_node_frame) mem.current_node_frame = mem.last_node_frame;
}

void set_node_frame_cycle(uint32_t cycle) { node_frame_cycle_stamp = cycle; }

}  // namespace zef::memory
