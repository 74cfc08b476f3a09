// image!: the cell, index resolution, navigation, pick and poke, paths,
// make and to, copy, change and comparison; the registration row ends the
// file. The channels, the foreach step and the buffer access are in
// image_channels.cpp, the source form in image_text.cpp.
#include "runtime/datatypes/series/image.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/image_internal.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/pair.h"
#include "runtime/core/stack.h"
#include "runtime/base/fire.h"
#include "runtime/core/names/words.h"

namespace zef::image {

cell* init_image(cell* c, node n, uint32_t width, uint32_t height) {
    if (n) {
        width = OS_image::width(n);
        height = OS_image::height(n);
    }
    *c = cell{TYPE_IMAGE, 0, n, height << 16 | width};
    return c;
}

// A pair counts columns and rows from the base, so its offset is relative
// to the position as an integer's is; with base 1 an index of 0 or below
// counts back from the position, -1 being the pixel before it.
int64_t resolve_index(const cell* img, const cell* index, int base, bool* out) {
    int64_t w = width_of(img), h = height_of(img), count = w * h;
    int64_t e;
    bool outside = false;
    if (type_of(index) == TYPE_PAIR) {
        int64_t x = pair_x(index), y = pair_y(index);
        e = x + w * (y - base);
        outside = x < base || x >= base + w || y < base || y >= base + h;
    } else {
        e = cell_ops::get_int(index);
    }
    int64_t offset = e + position(img) - base + (base == 1 && e <= 0 ? 1 : 0);
    if (out) *out = outside || e == 0 || offset < 0 || offset >= count;
    return std::clamp<int64_t>(offset, 0, count);
}

namespace {

// ---- navigation ----

// The index of at and skip: an integer or a pair.
const cell* index_arg() {
    const cell* i = stack::arg(1);
    if (type_of(i) != TYPE_INTEGER && type_of(i) != TYPE_PAIR) fire(err::script_invalid_arg, i);
    return i;
}

cell* at() {
    cell* s = stack::arg(0);
    set_series_head(s, uint32_t(resolve_index(s, index_arg(), 1, nullptr)));
    return s;
}
cell* skip() {
    cell* s = stack::arg(0);
    set_series_head(s, uint32_t(resolve_index(s, index_arg(), 0, nullptr)));
    return s;
}
cell* next() {
    cell* s = stack::arg(0);
    if (position(s) + 1 <= pixel_count(s)) move_series_head(s, 1);
    return s;
}
cell* tail() {
    cell* s = stack::arg(0);
    set_series_head(s, uint32_t(pixel_count(s)));
    return s;
}
cell* tail_q_action() { return logic::box(tail_q(stack::arg(0))); }
// Every pixel, wherever the position is.
int32_t length_q(cell* s) { return int32_t(pixel_count(s)); }

// ---- one pixel ----

// The index as pick and poke got it: an integer, or the pair the generic
// layer left in the boxed cell.
cell index_of(int32_t index, const cell* boxed) {
    if (index == 0 && boxed && type_of(boxed) == TYPE_PAIR) return *boxed;
    return integer_cell(index);
}

// The result goes over the boxed index cell when there is one.
cell* pick(cell* s, int32_t index, cell* boxed) {
    cell where = index_of(index, boxed);
    bool out;
    int64_t offset = resolve_index(s, &where, 1, &out);
    cell* result = boxed ? boxed : stack::push_star();
    if (out) {
        *result = NONE_CELL;
        return result;
    }
    return pixel_to_tuple(OS_image::get_pixel(node_of(s), uint64_t(offset)), result);
}

cell* poke(cell* s, int32_t index, cell* data, cell* boxed) {
    cell where = index_of(index, boxed);
    bool out;
    int64_t offset = resolve_index(s, &where, 1, &out);
    if (out) fire(err::script_out_of_range, &where);
    if (type_of(data) != TYPE_TUPLE) fire(err::script_invalid_arg, data);
    OS_image::set_pixel(node_of(s), uint64_t(offset), tuple_to_pixel(data));
    notify(s, series::change::poke, offset, 1, data);
    return data;
}

// ---- paths ----

int channel_named(uint32_t symbol) {
    if (words::names(symbol, words::SYM_RGB)) return RGB;
    if (words::names(symbol, words::SYM_ALPHA)) return ALPHA;
    if (words::names(symbol, words::SYM_ARGB)) return ARGB;
    return -1;
}

// img/n and img/x-pair read and write pixels; img/rgb, img/alpha and
// img/argb the channels; img/size only reads.
cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool,
                bool, bool, bool) {
    uint32_t t = type_of(element);
    if (t == TYPE_INTEGER || t == TYPE_PAIR) {
        int32_t index = t == TYPE_INTEGER ? cell_ops::get_int(element) : 0;
        if (value) return poke(parent, index, value, element);
        return pick(parent, index, stack::push(element));
    }
    if (t == TYPE_WORD) {
        int kind = channel_named(word_symbol(element));
        if (kind >= 0 && value) {
            set_channel(parent, value, channel(kind));
            return value;
        }
        if (kind >= 0) return get_channel(parent, channel(kind), stack::push(&UNSET_CELL));
        if (!value && words::names(word_symbol(element), words::SYM_SIZE))
            return pair::push(int32_t(width_of(parent)), int32_t(height_of(parent)));
    }
    fire(err::script_invalid_path, path, element);
}

// ---- make and to ----

// A side above 65,535 does not fit the cell's 16 bits: refused with the
// size rather than wrapped. A negative side counts as 0.
uint32_t side(int32_t v, const cell* size) {
    if (v < 0) return 0;
    if (uint32_t(v) > OS_image::MAX_SIDE) fire(err::script_out_of_range, size);
    return uint32_t(v);
}

cell* make_sized(const cell* size, const OS_image::fill& with) {
    uint32_t w = side(pair_x(size), size), h = side(pair_y(size), size);
    node n = OS_image::make_image(w, h, with);
    return init_image(stack::push_star(), n, w, h);
}

cell* copy_image(cell* v, cell* result, const cell* part);

// [size], [size rgb], [size colour], [size rgb alpha], [size colour alpha].
// The data is read where it lies, before anything is allocated.
cell* make_from_block(cell* proto, cell* spec) {
    cell s = *spec;
    int32_t n = block::zs_length(&s);
    if (n <= 0) {
        if (type_of(proto) == TYPE_IMAGE)
            return copy_image(proto, stack::push(&UNSET_CELL), nullptr);
        fire(err::script_invalid_arg, spec);
    }
    const cell* items = block::zs_head(&s);
    if (type_of(items) != TYPE_PAIR) fire(err::script_invalid_arg, items);
    OS_image::fill with;
    cell rgb, alpha, colour;
    if (n >= 2) {
        const cell* data = items + 1;
        if (type_of(data) == TYPE_BINARY) {
            rgb = *data;
            with.rgb_length = uint64_t(binary::zs_length(&rgb));
            with.rgb = binary::zs_head(&rgb);
        } else if (type_of(data) == TYPE_TUPLE) {
            colour = *data;
            const uint8_t* bytes = tuple_bytes(&colour);
            with.colour = bytes;
            if (tuple_length(&colour) >= 4) with.transparency = bytes[3];
        } else {
            fire(err::script_invalid_arg, data);
        }
    }
    if (n >= 3) {
        const cell* data = items + 2;
        if (type_of(data) != TYPE_BINARY) fire(err::script_invalid_arg, data);
        alpha = *data;
        with.alpha_length = uint64_t(binary::zs_length(&alpha));
        with.alpha = binary::zs_head(&alpha);
    }
    return make_sized(items, with);
}

// A face snapshot belongs to a GUI backend that draws pixels; the terminal
// one draws none, so a face is refused as any other value.
cell* to(cell*, cell* spec, int) {
    if (type_of(spec) == TYPE_IMAGE) return copy_image(spec, stack::push(&UNSET_CELL), nullptr);
    cell self = datatype::value(TYPE_IMAGE);
    fire(err::script_bad_to_arg, &self, spec);
}

cell* make(cell* proto, cell* spec, int type) {
    switch (type_of(spec)) {
        case TYPE_PAIR: return make_sized(spec, {});
        case TYPE_BLOCK: return make_from_block(proto, spec);
        default: return to(proto, spec, type);
    }
}

// ---- copy ----

struct rect {
    int64_t x, y, w, h;
};
constexpr rect NO_PIXELS{0, 0, 0, 0};

[[noreturn]] void bad_part(const cell* part) {
    fire(err::script_invalid_refine_arg, words::refinements[words::R_PART], part);
}

// The rectangle that copy takes, from column c and row r of the position.
// A negative pair reaches left and up from the position; another image
// of the same store gives the opposite corner.
rect copied_rect(const cell* v, const cell* part) {
    if (part) {
        uint32_t t = type_of(part);
        if (t == TYPE_INTEGER) fire(err::internal_not_done);
        if (t != TYPE_PAIR && t != TYPE_IMAGE) bad_part(part);
        if (t == TYPE_IMAGE && node_of(part) != node_of(v)) bad_part(part);
    }
    int64_t w = width_of(v), h = height_of(v), p = position(v), count = w * h;
    if (count == 0) return NO_PIXELS;
    int64_t c = p % w, r = p / w;
    if (!part) return {c, r, w - c, h - r};
    if (type_of(part) == TYPE_IMAGE) {
        int64_t q = position(part);
        int64_t start = std::min(p, q), end = std::max(p, q);
        int64_t x = start % w, y = start / w;
        return {x, y, end % w - x, end / w - y};
    }
    int64_t pw = pair_x(part), ph = pair_y(part);
    if (pw >= 1 && ph >= 1 && p < count) return {c, r, std::min(w - c, pw), std::min(h - r, ph)};
    if (pw >= 0 || ph >= 0 || p < 1) return NO_PIXELS;
    int64_t width = -pw, height = -ph;
    if (c == 0) c = w;
    if (width > c) {
        width = c;
        c = 0;
    } else {
        c -= width;
    }
    if (r < h) r++;
    if (height > r) {
        height = r;
        r = 0;
    } else {
        r -= height;
    }
    return {c, r, width, height};
}

cell* copy_image(cell* v, cell* result, const cell* part) {
    cell source = *v;
    rect r = copied_rect(&source, part);
    node n = 0;
    if (r.w > 0 && r.h > 0) {
        bool whole = r.w == width_of(&source) && r.h == height_of(&source);
        n = whole ? OS_image::new_from_source(node_of(&source))
                  : OS_image::copy_rect(node_of(&source), uint32_t(r.x), uint32_t(r.y),
                                        uint32_t(r.w), uint32_t(r.h));
    }
    return init_image(result, n);
}

cell* copy(cell* value, cell* result, cell* part, bool, cell*) {
    return copy_image(value, result, part);
}

// ---- change ----

// A tuple sets the pixel at the position and moves past it; an image is
// blitted with its top-left corner at the position, clipped to the right
// and bottom edges, and the position moves past the last row written.
cell* change(cell* s, cell* value, int32_t part, bool, int32_t dup) {
    if (part >= 0 || dup > 1) fire(err::internal_not_done);
    uint32_t t = type_of(value);
    if (t != TYPE_TUPLE && t != TYPE_IMAGE) {
        cell type = datatype::value(t);
        fire(err::script_invalid_type, &type);
    }
    int64_t w = width_of(s), h = height_of(s), p = position(s), count = w * h;
    if (p >= count) return s;
    if (t == TYPE_TUPLE) {
        bool owned = notify(s, series::change::change, p, 1);
        OS_image::set_pixel(node_of(s), uint64_t(p), tuple_to_pixel(value));
        set_series_head(s, uint32_t(p + 1));
        series::notify_after(owned, s, series::change::changed, int32_t(p), 1);
        return s;
    }
    cell source = *value;
    int64_t sw = width_of(&source), sh = height_of(&source);
    if (sw * sh == 0) return s;
    int64_t column = p % w, row = p / w;
    int64_t columns = std::min(sw, w - column), rows = std::min(sh, h - row);
    bool owned = notify(s, series::change::change, p, columns * rows);
    // Read after the report, whose handler ran code. Bottom-up rows are
    // safe when the source is this very store: each row is read before a
    // later one can overwrite it, and memmove takes the overlap in a row.
    uint32_t* into = OS_image::pixels_of(node_of(s));
    const uint32_t* from = OS_image::pixels_of(node_of(&source));
    for (int64_t y = rows - 1; y >= 0; y--)
        std::memmove(into + (row + y) * w + column, from + y * sw, size_t(columns) * 4);
    OS_image::record_of(node_of(s))->flags |= OS_image::FLAG_CHANGED;
    set_series_head(s, uint32_t((row + rows - 1) * w + std::min(column + sw, w)));
    series::notify_after(owned, s, series::change::changed, int32_t(p), int32_t(columns * rows));
    return s;
}

// ---- comparison ----

// By pixel count, then by the bytes of every pixel from the first one;
// the positions take no part, except in same?. Images have no order for
// the ordering operators.
int compare(cell* a, cell* b, int op) {
    if (type_of(b) != TYPE_IMAGE) return COMPARE_NOT_COMPARABLE;
    bool same_place = node_of(a) == node_of(b) && position(a) == position(b);
    switch (op) {
        case COMP_SAME:
            return same_place ? 0 : -1;
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL:
            if (same_place) return 0;
            break;
        case COMP_SORT: case COMP_CASE_SORT: case COMP_FIND_KEY:
            break;
        default:
            return COMPARE_NOT_COMPARABLE;
    }
    int64_t na = pixel_count(a), nb = pixel_count(b);
    if (na != nb) return na < nb ? -1 : 1;
    if (na == 0) return 0;
    int r = std::memcmp(OS_image::pixels_of(node_of(a)), OS_image::pixels_of(node_of(b)),
                        size_t(na) * 4);
    return (r > 0) - (r < 0);
}

}  // namespace

void register_type() {
    OS_image::init();
    datatype::register_type(TYPE_IMAGE, TYPE_SERIES, "image!", {
        .make = make,                     // make
        .random = nullptr,                // random
        .reflect = nullptr,               // reflect
        .to = to,                         // to
        .form = form,                     // form
        .mold = mold,                     // mold
        .eval_path = eval_path,           // eval-path
        .set_path = nullptr,              // set-path
        .compare = compare,               // compare
        .absolute = nullptr,              // absolute
        .add = nullptr,                   // add
        .divide = nullptr,                // divide
        .multiply = nullptr,              // multiply
        .negate = nullptr,                // negate
        .power = nullptr,                 // power
        .remainder = nullptr,             // remainder
        .round = nullptr,                 // round
        .subtract = nullptr,              // subtract
        .even_q = nullptr,                // even?
        .odd_q = nullptr,                 // odd?
        .and_t = nullptr,                 // and~
        .complement = nullptr,            // complement
        .or_t = nullptr,                  // or~
        .xor_t = nullptr,                 // xor~
        .append = nullptr,                // append
        .at = at,                         // at
        .back = datatype::INHERIT,        // back
        .change = change,                 // change
        .clear = nullptr,                 // clear
        .copy = copy,                     // copy
        .find = nullptr,                  // find
        .head = datatype::INHERIT,        // head
        .head_q = datatype::INHERIT,      // head?
        .index_q = datatype::INHERIT,     // index?
        .insert = nullptr,                // insert
        .length_q = length_q,             // length?
        .move = nullptr,                  // move
        .next = next,                     // next
        .pick = pick,                     // pick
        .poke = poke,                     // poke
        .put = nullptr,                   // put
        .remove = nullptr,                // remove
        .reverse = nullptr,               // reverse
        .select = nullptr,                // select
        .sort = nullptr,                  // sort
        .skip = skip,                     // skip
        .swap = nullptr,                  // swap
        .tail = tail,                     // tail
        .tail_q = tail_q_action,          // tail?
        .take = nullptr,                  // take
        .trim = nullptr,                  // trim
        .create = nullptr,                // create
        .close = nullptr,                 // close
        .delete_ = nullptr,               // delete
        .modify = datatype::INHERIT,      // modify
        .open = nullptr,                  // open
        .open_q = nullptr,                // open?
        .query = nullptr,                 // query
        .read = nullptr,                  // read
        .rename = nullptr,                // rename
        .update = nullptr,                // update
        .write = nullptr,                 // write
    });
}

}  // namespace zef::image
