// Blocks, parens, maps and paths while the lexer runs: an opening delimiter
// appends an open-series marker to the output, the values scanned after it
// pile up behind it, and the closing delimiter folds the marker and those
// values into one series value in the marker's place. Point literals look
// like parens and are told apart when the paren opens.
#include <cmath>
#include <limits>

#include "runtime/base/series.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {

// Commas are counted above the 16 type bits of a marker's kind, so marker_type still reads the
// type unchanged.
constexpr uint32_t COMMA_COUNT_SHIFT = 16;

// Depends on the path types having ids in one run from TYPE_PATH to TYPE_GET_PATH.
bool path_type_q(uint32_t t) { return t >= TYPE_PATH && t <= TYPE_GET_PATH; }

// The bytes a point literal may hold before its first comma.
constexpr bool point_byte_q(uint8_t b) {
    // Besides digits, signs and blanks, this admits exponents and the letters of 1.#INF and
    // 1.#NaN. Any other byte ends the look-ahead in point_ahead_q.
    switch (b) {
        case '\t': case ' ': case '#': case '+': case '-': case '.': case 'A': case 'E': case 'F':
        case 'I': case 'N': case 'a': case 'e': case 'f': case 'i': case 'n':
            return true;
        default:
            return b >= '0' && b <= '9';
    }
}

// Valid only while has_marker holds, since series_start then lies just after the marker.
size_t marker_index(const scan_state& s) { return s.series_start - 1; }

// After a series closes, the scan goes back into path mode when the series
// was an element of a path.
uint32_t entry_after_close(const scan_state& s) {
    // Reads the marker that encloses the closed series, so series_start must already be moved
    // back. In a/(b)/c, closing the paren finds the path marker and resumes in S_PATH.
    if (!has_marker(s)) return S_START;
    uint32_t t = marker_type(innermost_marker(s));
    return (t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_MAP) ? S_START : S_PATH;
}

// Turns the block that close_series has just left at the output tail into a map. Keys sit at the
// even indexes, so #[a 1 b], with three values, is refused.
void finish_map(scan_state& s, const uint8_t* start, const uint8_t* end) {
    cell* map = out(s.out_tail - 1);
    memory::series_buffer* b = series_buffer_of(map);
    uint32_t n = b->length();
    bool keys_ok = n % 2 == 0;
    for (uint32_t i = 0; keys_ok && i < n; i += 2)
        keys_ok = map_key_type_q(type_of(b->cells() + i));
    if (!keys_ok) {
        // The block is dropped before the error is raised, so it does not stay behind as a value.
        s.out_tail--;
        throw_error(s, start, end, TYPE_MAP);
    }
    make_map(map);
}

// One coordinate of a point literal, stored later as a 32-bit float.
float read_coordinate(scan_state& s, const uint8_t*& p, const uint8_t* end, const uint8_t* paren,
                      bool load, int32_t point_type) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    // An empty coordinate, as in (1,,2), is refused. Here end is at the closing paren, so end + 1
    // puts it in the reported text.
    if (p >= end || *p == ',') throw_error(s, paren, end + 1, point_type);
    const uint8_t* begin = p;
    // A # anywhere in the coordinate sends it to the special float reader.
    bool special = false;
    while (p < end && *p != ',' && *p != ' ' && *p != '\t') special |= *p++ == '#';
    double d;
    if (special) {
        if (!special_float(begin, p, &d)) throw_error(s, paren, end + 1, TYPE_FLOAT);
    } else if (load) {
        if (size_t(p - begin) > MAX_FLOAT_TEXT || !read_decimal(begin, p, 0, &d))
            throw_error(s, paren, end + 1, TYPE_FLOAT);
    } else {
        if (!float_syntax_q(begin, p)) throw_error(s, paren, end + 1, TYPE_FLOAT);
        // Without load only the syntax matters; load_point makes no cell then, so this NaN is
        // never stored.
        d = std::numeric_limits<double>::quiet_NaN();
    }
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    // p is left at the first byte that is not a blank, and the caller decides whether it fits: for
    // (1 2, 3) it is at the 2, where load_point wants a comma.
    return float(d);
}

}  // namespace

// Decides by the first byte that cannot belong to a coordinate: (1, 2) stops at the comma and is a
// point, (1 + 2) stops at the closing paren and is not. The shortest point, 1,2) after the opening
// paren, needs four bytes.
bool point_ahead_q(const uint8_t* p, const uint8_t* end) {
    if (end - p < 4) return false;
    while (p < end && point_byte_q(*p)) p++;
    return p == end || *p == ',';
}

void open_series(scan_state& s, uint32_t type, const uint8_t* start, const uint8_t* end) {
    if (has_marker(s) && marker_type(innermost_marker(s)) == TYPE_POINT2D)
        throw_error(s, start, end + 1, TYPE_POINT2D);
    // A declined open appends no marker and leaves series_start alone; scan_path_head recognises
    // this by the unchanged tail.
    if (s.callback && !fire_event(s, EVENT_OPEN, int32_t(type), nullptr, start, end)) return;
    // Measured before alloc_cell moves the tail. With series_start 5 and out_tail 8, back is 3,
    // the marker lands at index 8 and series_start becomes 9.
    size_t back = s.out_tail - s.series_start;
    cell* m = alloc_cell(s);
    set_cell(m, MARKER_TYPE, uint32_t(back), type, uint32_t(start - s.input_start));
    s.series_start = s.out_tail;
    s.entry_state = S_START;
}

// A negative type closes whatever is innermost. The result is the type the marker was opened with,
// which lets scan_block_close recognise a map, or 0 when a callback declines the close.
int32_t close_series(scan_state& s, const uint8_t* start, const uint8_t* end, int32_t type,
                     bool silent) {
    bool marker = has_marker(s);
    uint32_t mtype = marker ? marker_type(innermost_marker(s)) : 0;
    if (!silent && s.callback) {
        // The event names the marker's type when the caller gave none, and also when a ] closes a
        // map, which arrives here as a block.
        bool report_marker =
            marker && (type < 1 || (mtype == TYPE_MAP && type != int32_t(TYPE_MAP)));
        const uint8_t* from = marker ? s.input_start + marker_offset(innermost_marker(s)) : start;
        if (!fire_event(s, EVENT_CLOSE, report_marker ? int32_t(mtype) : type, nullptr, from,
                        end)) {
            s.entry_state = S_START;
            return 0;
        }
    }
    if (!marker) {
        s.error_series_type = type;
        throw_error(s, start, end, REQ_MISSING);
    }
    uint32_t closing = type < 0 ? mtype : uint32_t(type);
    // Two mismatches are allowed: a path that ends in a colon becomes a set-path, and a map is
    // closed by a block's bracket. Otherwise the error names the series still open, so [(] reports
    // the paren.
    if (type >= 0 && !(closing == TYPE_SET_PATH && mtype == TYPE_PATH) && closing != mtype &&
        !(mtype == TYPE_MAP && closing == TYPE_BLOCK)) {
        s.error_series_type = int32_t(mtype);
        throw_error(s, start, end, REQ_MISSING);
    }
    size_t mi = marker_index(s);
    size_t n = s.out_tail - s.series_start;
    size_t back = marker_back(out(mi));
    // Undoes the step taken in open_series: a marker at index 8 with back 3 restores series_start
    // 5. A distance reaching before this scan's output falls back to out_head.
    s.series_start = back <= mi - s.out_head ? mi - back : s.out_head;
    // The new series replaces its marker, and cutting the tail to mi + 1 then removes the values
    // it copied. A map is stored as a block here and converted later by finish_map.
    store_series(out(mi), out(mi + 1), n, closing);
    s.out_tail = mi + 1;
    s.token_type = int32_t(closing);
    s.entry_state = entry_after_close(s);
    return int32_t(mtype);
}

// Folds open blocks and parens from the inside out, without events. Each round removes one marker,
// so the loop ends.
void close_all(scan_state& s) {
    while (has_marker(s)) {
        uint32_t t = marker_type(innermost_marker(s));
        if (t == TYPE_BLOCK || t == TYPE_PAREN) {
            close_series(s, nullptr, nullptr, -1, true);
            continue;
        }
        // An unfinished map, path or point is discarded together with the values gathered since
        // its marker.
        size_t mi = marker_index(s);
        size_t back = marker_back(out(mi));
        s.series_start = back <= mi - s.out_head ? mi - back : s.out_head;
        s.out_tail = mi;
    }
}

void scan_open(scan_state& s, const uint8_t*, const uint8_t* end, uint32_t, bool) {
    if (*end == '(') {
        if (point_ahead_q(end + 1, s.input_end)) {
            // load_point puts this count back before making its cell, so the line feeds before the
            // paren still decide whether the point starts a line.
            s.saved_breaks = s.token_breaks;
            s.token_type = 0;
            s.position = end + 1;
            s.entry_state = S_POINT;
            return;
        }
        // The position moves first because open_series can throw or be declined.
        s.position = end + 1;
        open_series(s, TYPE_PAREN, end, end);
        return;
    }
    s.position = end + 1;
    open_series(s, TYPE_BLOCK, end, end);
}

// The position moves past the bracket before the close can fail, so that a
// declined error does not meet the same bracket again.
void scan_block_close(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t,
                      bool load) {
    const uint8_t* after = end + 1;
    int32_t closed;
    try {
        closed = close_series(s, end, end, TYPE_BLOCK, false);
    } catch (...) {
        s.position = after;
        throw;
    }
    s.position = after;
    if (closed == int32_t(TYPE_MAP)) {
        s.token_type = TYPE_MAP;
        if (load) finish_map(s, start, after);
    }
}

void scan_paren_close(scan_state& s, const uint8_t*, const uint8_t* end, uint32_t, bool) {
    // As in scan_block_close, the position passes the delimiter even when the close fails. A paren
    // that scan_comma has turned into a point no longer matches TYPE_PAREN and fails here.
    try {
        close_series(s, end, end, TYPE_PAREN, false);
    } catch (...) {
        s.position = end + 1;
        throw;
    }
    s.position = end + 1;
}

void scan_map_open(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    s.position = end + 1;
    if (*start != '#') throw_error(s, start, end + 1, TYPE_MAP);
    open_series(s, TYPE_MAP, start, end);
}

// Opens the path and loads its first word in one step; later elements end in path_element_end. The
// mark before the name, ' or :, selects the path type and is not part of the word.
void scan_path_head(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
                    bool load) {
    uint32_t type = *start == '\'' ? TYPE_LIT_PATH : *start == ':' ? TYPE_GET_PATH : TYPE_PATH;
    s.position = end + 1;
    if (s.position >= s.input_end) throw_error(s, start, s.input_end, TYPE_PATH);
    size_t before = s.out_tail;
    open_series(s, type, start, end);
    if (s.out_tail == before) return;  // a callback declined the path
    const uint8_t* name = type == TYPE_PATH ? start : start + 1;
    s.forced_type = TYPE_WORD;
    if (load) {
        // The colon of a get-path belongs to the path, so the word is loaded without its flag.
        flags &= ~F_COLON;
        if (!s.callback || fire_event(s, EVENT_SCAN, TYPE_WORD, nullptr, start, end)) {
            size_t mark = s.out_tail;
            load_word(s, name, end, flags, true);
            if (s.callback && s.out_tail > mark) {
                // The callback gets a copy, as the output buffer can move when it grows.
                cell value = *out(s.out_tail - 1);
                // Declining the word removes only the word; the path marker stays open.
                if (!fire_event(s, EVENT_LOAD, int32_t(type_of(&value)), &value, start, end))
                    s.out_tail = mark;
            }
        }
    }
    // Replaces the S_START that open_series set, so the next token is read as a path element.
    s.entry_state = S_PATH;
    s.position = end + 1;
}

void path_element_end(scan_state& s) {
    const uint8_t* p = s.position;
    const uint8_t* end = s.input_end;
    // At an ending byte the path closes: a/b: becomes a set-path, while a/b:/ is refused.
    // Otherwise one separator byte is skipped, and something must follow it.
    if (p >= end || path_ending_q(class_of(*p))) {
        if (p < end && *p == ':') {
            if (p + 1 < end && p[1] == '/') throw_error(s, nullptr, p + 2, TYPE_PATH);
            s.position = p + 1;
            close_series(s, p, p + 1, TYPE_SET_PATH, false);
        } else {
            close_series(s, p, p, -1, false);
        }
        return;
    }
    if (p + 1 >= end) throw_error(s, nullptr, end, TYPE_PATH);
    s.position = p + 1;
}

void scan_comma(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    s.position = end + 1;
    if (has_marker(s)) {
        cell* m = innermost_marker(s);
        uint32_t t = marker_type(m);
        if (t == TYPE_POINT2D) {
            // Each further comma adds 65536 to the kind, leaving its type bits unchanged.
            set_marker_kind(m, marker_kind(m) + (1u << COMMA_COUNT_SHIFT));
            return;
        }
        if (t == TYPE_PAREN) {
            // The first comma in a paren turns its marker into a point with a count of 1. From
            // then on open_series refuses any series inside it.
            set_marker_kind(m, TYPE_POINT2D | (1u << COMMA_COUNT_SHIFT));
            return;
        }
    }
    throw_error(s, start, end + 1, TYPE_POINT2D);
}

// The text between the parens holds two or three coordinates.
void load_point(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // Set before anything can throw, so a failed literal does not leave the scan in S_POINT.
    s.entry_state = S_START;  // the literal ends here, read or not
    const uint8_t* paren = start > s.input_start ? start - 1 : start;
    const uint8_t* p = start;
    float x = read_coordinate(s, p, end, paren, load, TYPE_POINT2D);
    if (p >= end || *p != ',') throw_error(s, paren, end + 1, TYPE_POINT2D);
    p++;
    float y = read_coordinate(s, p, end, paren, load, TYPE_POINT2D);
    // Must come before alloc_cell, which uses the count to decide whether the value starts a line.
    s.token_breaks = s.saved_breaks;
    if (p < end && *p == ',') {
        p++;
        float z = read_coordinate(s, p, end, paren, load, TYPE_POINT3D);
        if (p != end) throw_error(s, paren, end + 1, TYPE_POINT3D);
        if (load) make_point3d(alloc_cell(s), x, y, z);
        s.token_type = TYPE_POINT3D;
    } else {
        if (p != end) throw_error(s, paren, end + 1, TYPE_POINT2D);
        if (load) make_point2d(alloc_cell(s), x, y);
        s.token_type = TYPE_POINT2D;
    }
    // A point that was an element of a path returns the scan to path mode.
    s.entry_state =
        has_marker(s) && path_type_q(marker_type(innermost_marker(s))) ? S_PATH : S_START;
    s.position = end + 1;
}

}  // namespace zef::lexer
