/*
 * Turns face facets and strings into plain numbers: flag words into bits, text into columns and
 * lines, words into canonical symbols. Words are compared after symbol::resolve, so two symbols
 * that resolve alike count as one word. A function that walks a block or string works on a copy of
 * its cell. The only state kept is a symbol table filled at the first flag lookup.
 */
#include "gui/utilities.h"

#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/numbers/point.h"

namespace zef::gui {

namespace {

struct flag_name {
    const char* name;
    uint32_t bit;
};
// An entry's place here is also its index in the table of flag_symbols, so both must keep the same
// order.
constexpr flag_name FLAG_NAMES[] = {
    {"all-over", FACE_ALL_OVER},     {"focusable", FACE_FOCUSABLE},   {"tri-state", FACE_TRI_STATE},
    {"scrollable", FACE_SCROLLABLE}, {"password", FACE_PASSWORD},     {"no-sync", FACE_NO_SYNC},
    {"fullscreen", FACE_FULLSCREEN}, {"popup", FACE_POPUP},           {"modal", FACE_MODAL},
    {"resize", FACE_RESIZE},         {"no-buttons", FACE_NO_BUTTONS}, {"no-max", FACE_NO_MAX},
    {"no-min", FACE_NO_MIN},         {"no-title", FACE_NO_TITLE},     {"no-border", FACE_NO_BORDER},
};
constexpr uint32_t FLAG_COUNT = sizeof FLAG_NAMES / sizeof FLAG_NAMES[0];

// The canonical symbols of the flag words, made at the first use: symbols
// live for the run, so the table never goes stale.
const uint32_t* flag_symbols() {
    static uint32_t symbols[FLAG_COUNT];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < FLAG_COUNT; i++) symbols[i] = symbol::resolve(symbol::make(FLAG_NAMES[i].name));
        made = true;
    }
    return symbols;
}

bool flag_word_q(uint32_t t) { return t == TYPE_WORD || t == TYPE_LIT_WORD; }

uint32_t flag_bit(const cell* word) {
    uint32_t s = symbol::resolve(word_symbol(word));
    const uint32_t* symbols = flag_symbols();
    for (uint32_t i = 0; i < FLAG_COUNT; i++)
        if (symbols[i] == s) return FLAG_NAMES[i].bit;
    fire(err::script_invalid_arg, word);
}

}  // namespace

uint32_t get_flags(const cell* facet) {
    uint32_t t = type_of(facet);
    if (flag_word_q(t)) return flag_bit(facet);
    if (t != TYPE_BLOCK) return 0;
    cell b = *facet;
    uint32_t bits = 0;
    int32_t n = block::zs_length(&b);
    for (int32_t i = 0; i < n; i++) {
        const cell* v = block::zs_head(&b) + i;
        // Values in a block that are not flag words are skipped without an error.
        if (flag_word_q(type_of(v))) bits |= flag_bit(v);
    }
    return bits;
}

bool find_flag_q(const cell* facet, const cell* flag) {
    uint32_t s = symbol::resolve(word_symbol(flag));
    uint32_t t = type_of(facet);
    // A facet that is a single lit-word! does not match here, though get_flags accepts one.
    if (t == TYPE_WORD) return symbol::resolve(word_symbol(facet)) == s;
    if (t != TYPE_BLOCK) return false;
    cell b = *facet;
    int32_t n = block::zs_length(&b);
    const cell* v = block::zs_head(&b);
    for (int32_t i = 0; i < n; i++)
        if (flag_word_q(type_of(v + i)) && symbol::resolve(word_symbol(v + i)) == s) return true;
    return false;
}

text_measure measure_text(const cell* string, int32_t max_width) {
    text_measure m{0, 0, 1};
    cell s = *string;
    int32_t n = string::zs_length(&s);
    memory::series_buffer* b = series_buffer_of(&s);
    uint32_t unit = b->unit();
    const uint8_t* p = string::zs_head(&s);
    int32_t column = 0, last = 0;
    for (int32_t i = 0; i < n && column < max_width; i++) {
        uint32_t cp = string::get_char(p + size_t(i) * unit, unit);
        if (cp == '\n') {
            m.lines++;
            m.width = std::max(m.width, column);
            column = 0;
            last = 0;
        } else {
            last = char_width(int32_t(cp));
            column += last;
        }
        m.count++;
    }
    m.width = std::max(m.width, column);
    // Only a wide last character can pass a positive limit. With max_width 3, "ab" and a
    // two-column character reach column 4; taking it back leaves width 2, count 2.
    if (m.width > max_width) {
        m.width -= last;
        m.count--;
    }
    return m;
}

void pair_to_point(cell* c) {
    if (type_of(c) != TYPE_PAIR) return;
    // Both coordinates are read first, because make_at overwrites the cell they come from.
    float x = float(pair_x(c)), y = float(pair_y(c));
    point2D::make_at(c, x, y);
}

int32_t utf16_count(const cell* string, int32_t offset, int32_t count, int32_t delta) {
    cell s = *string;
    memory::series_buffer* b = series_buffer_of(&s);
    if (b->unit() != 4) return count;
    int32_t length = string::zs_length(&s);
    if (offset < 0) offset = 0;
    const uint8_t* p = string::zs_head(&s);
    int32_t end = std::min(count, length - offset);
    for (int32_t i = 0; i < end; i++) {
        if (string::get_char(p + size_t(offset + i) * 4, 4) < 0x10000) continue;
        count += delta;
        // Such a character uses up two of the units, so one character fewer is left to visit: 4
        // units of "a", one such character, "b", "c" give 3 characters.
        if (delta < 0) end--;
    }
    return count;
}

uint32_t canonical_symbol(const char* name) { return symbol::resolve(symbol::make(name)); }

uint32_t word_canonical(const cell* c) {
    uint32_t t = type_of(c);
    // Relies on the four word types having adjacent type numbers.
    if (t < TYPE_WORD || t > TYPE_GET_WORD) return 0;
    return symbol::resolve(word_symbol(c));
}

}  // namespace zef::gui
