// The DRAW dialect's interpreter: one walk over a command block, each
// command's arguments checked by datatype before its back-end operation
// runs. A fault raises draw-invalid at the first value that does not fit,
// after the commands before it have drawn; a block met again inside itself
// raises draw-infinite instead of recursing for ever.
#include "gui/draw.h"

#include <algorithm>

#include "gui/colors.h"
#include "runtime/base/fire.h"
#include "runtime/base/unwind.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"

namespace zef::gui {

// The operations used by a context that brings none of its own. It starts zeroed, and the
// interpreter tests each entry before calling it, so with an empty table a block is still checked
// in full but nothing is drawn.
draw_backend draw_ops{};

// Switching the pen off keeps its last colour and leaves the text colour alone. Switching it on
// also recolours text, unless a font has already given the text its colour.
void set_context_pen(tui_draw_context& c, uint32_t color, bool off) {
    if (off) {
        c.pen_on = 0;
        return;
    }
    c.pen_color = color;
    c.pen_on = 1;
    if (!c.text_color_from_font) c.text_color = color;
}

// Works as the pen does, except that the text colour never follows the fill colour.
void set_context_fill_pen(tui_draw_context& c, uint32_t color, bool off) {
    if (off) {
        c.fill_on = 0;
        return;
    }
    c.fill_color = color;
    c.fill_on = 1;
}

namespace draw_dialect {

namespace {

// The keywords, in the order the symbol table gets them.
enum keyword : uint32_t {
    K_LINE, K_LINE_WIDTH, K_BOX, K_TRIANGLE, K_PEN, K_FILL_PEN, K_POLYGON, K_CIRCLE,
    K_ANTI_ALIAS, K_FONT, K_TEXT, K_ELLIPSE, K_ARC, K_CURVE, K_SPLINE, K_LINE_JOIN,
    K_LINE_CAP, K_LINE_PATTERN, K_MATRIX, K_APPEND, K_PREPEND, K_INVERT_MATRIX,
    K_RESET_MATRIX, K_PUSH, K_CLIP, K_CROP, K_REPLACE, K_INTERSECT, K_UNION, K_XOR,
    K_EXCLUDE, K_COMPLEMENT, K_ROTATE, K_SCALE, K_TRANSLATE, K_SKEW, K_TRANSFORM, K_SHAPE,
    K_CURV, K_HLINE, K_VLINE, K_MOVE, K_QCURV, K_QCURVE, K_SWEEP, K_LARGE, K_CLOSE, K_OFF,
    K_CLOSED, K_MITER, K_MITER_BEVEL, K_ROUND, K_BEVEL, K_SQUARE, K_FLAT, K_BORDER,
    K_REPEAT, K_REFLECT, K_LINEAR, K_RADIAL, K_DIAMOND, K_PATTERN, K_BITMAP, K_PAD,
    K_REPEAT2, K_REFLECT2, K_TILE, K_FLIP_X, K_FLIP_Y, K_FLIP_XY, K_CLAMP, K_SHADOW,
    K_INSET, K_COUNT
};
// A keyword added to the enum changes the count and stops the build here, as a reminder that the
// name list must grow at the same position.
static_assert(K_COUNT == 73);

// Entry i is the spelling of enum value i; a name out of place would make one command answer to
// another's word. Too few names would compile and leave null pointers at the end for
// `make_keywords` to pass on.
constexpr const char* KEYWORD_NAMES[K_COUNT] = {
    "line", "line-width", "box", "triangle", "pen", "fill-pen", "polygon", "circle",
    "anti-alias", "font", "text", "ellipse", "arc", "curve", "spline", "line-join",
    "line-cap", "line-pattern", "matrix", "append", "prepend", "invert-matrix",
    "reset-matrix", "push", "clip", "crop", "replace", "intersect", "union", "xor",
    "exclude", "complement", "rotate", "scale", "translate", "skew", "transform", "shape",
    "curv", "hline", "vline", "move", "qcurv", "qcurve", "sweep", "large", "close", "off",
    "closed", "miter", "miter-bevel", "round", "bevel", "square", "flat", "border",
    "repeat", "reflect", "linear", "radial", "diamond", "pattern", "bitmap", "pad",
    "repeat", "reflect", "tile", "flip-x", "flip-y", "flip-xy", "clamp", "shadow",
    "inset",
};

// The canonical symbols are looked up once and kept, so matching a word against a keyword is one
// integer comparison, and case variants of a word match too.
struct keyword_table {
    bool made;
    uint32_t canonical[K_COUNT];
    uint32_t image;  // a command, though not one of the keywords
    uint32_t system, view, silent_q;
};
keyword_table kw;

void make_keywords() {
    if (kw.made) return;
    for (uint32_t i = 0; i < K_COUNT; i++) {
        // `pen` goes through the table's second lookup, as the dialect's
        // own module has always made it.
        uint32_t s = i == K_PEN ? symbol::make_alt(KEYWORD_NAMES[i]) : symbol::make(KEYWORD_NAMES[i]);
        kw.canonical[i] = symbol::resolve(s);
    }
    kw.image = symbol::resolve(symbol::make("image"));
    kw.system = symbol::resolve(symbol::make("system"));
    kw.view = symbol::resolve(symbol::make("view"));
    kw.silent_q = symbol::resolve(symbol::make("silent?"));
    kw.made = true;
}

void interpret(tui_draw_context& c, const cell* commands, bool facet);

// Raised instead of an error when system/view/silent? is on.
struct abandoned {};

// Follows system, then view, then silent? through the two objects. A missing link, a value of
// another type or a silent? that is not a logic counts as off, so faults are then raised as
// errors.
bool silent_q() {
    const cell* system = _context::global_value_cell(kw.system);
    if (!system || !type_in_q(system, OBJECT_TYPES)) return false;
    const cell* view = _context::word_value_cell(object_context(system), kw.view);
    if (!view || !type_in_q(view, OBJECT_TYPES)) return false;
    const cell* silent = _context::word_value_cell(object_context(view), kw.silent_q);
    return silent && type_of(silent) == TYPE_LOGIC && truthy(silent);
}

bool point_q(const cell* v) { return type_of(v) == TYPE_PAIR || type_of(v) == TYPE_POINT2D; }
bool number_q(const cell* v) { return type_of(v) == TYPE_INTEGER || type_of(v) == TYPE_FLOAT; }
bool scale_q(const cell* v) { return number_q(v) || type_of(v) == TYPE_PERCENT; }

uint32_t canonical_of(const cell* v) { return symbol::resolve(word_symbol(v)); }

// Whatever is not an integer is read as a float, percents included, so callers must have checked
// the type with `number` or `scale_number` first.
double number_of(const cell* v) { return type_of(v) == TYPE_INTEGER ? integer_value(v) : float_value(v); }

const draw_backend& ops_of(const tui_draw_context& c) { return c.ops ? *c.ops : draw_ops; }

// One block being walked: the block, held by a collector root, and the
// index of the next value from its head.
struct walker {
    tui_draw_context& ctx;
    const draw_backend& ops;
    // A copy of the caller's cell, so the caller's own position in the block does not move during
    // the walk.
    cell blk;
    // Declared after `blk` because it takes that member's address, and members are built in order
    // of declaration. For the same reason a walker must stay where it was built and not be copied.
    collector::root_guard guard;
    int32_t i;
    // True when the block is a face's draw facet, which may be drawn after the function that built
    // it has returned; words bound to a function are then refused.
    bool facet;

    walker(tui_draw_context& c, const cell* b, bool f)
        : ctx(c), ops(ops_of(c)), blk(*b), guard(&blk), i(0), facet(f) {}

    // Asked anew at each use and not kept, so the walk respects the block's present length if a
    // command's evaluation changes it.
    int32_t length() const { return block::zs_length(&blk); }
    // The value at the index from the head, null past the tail.
    const cell* at(int32_t n) const {
        if (n < 0 || n >= length()) return nullptr;
        // The index counts from the position the block was given at: with a series head of 2,
        // index 0 reads the absolute cell 2.
        return block::zs_abs_at(&blk, uint32_t(series_head(&blk) + n));
    }
    const cell* peek() const { return at(i); }
    bool peek_type(uint32_t t) const {
        const cell* v = peek();
        return v && type_of(v) == t;
    }
    bool peek_word(keyword k) const {
        const cell* v = peek();
        return v && type_of(v) == TYPE_WORD && canonical_of(v) == kw.canonical[k];
    }

    // The error carries the block itself, positioned at the value that does not fit. The index is
    // held to the length, so an argument missing at the end is reported at the tail. In silent
    // mode the walk is abandoned by an exception that the outer entry points catch.
    [[noreturn]] void fail_at(int32_t n) {
        if (silent_q()) throw abandoned{};
        cell where = blk;
        set_series_head(&where, uint32_t(series_head(&blk) + std::min(n, length())));
        fire(err::script_draw_invalid, &where);
    }
    [[noreturn]] void fail() { fail_at(i); }

    // The value of a word argument; in a facet the word must be bound
    // outside a function, whose values are gone by the time it is drawn.
    // Null when the word has no usable value.
    const cell* word_value(const cell* w, bool required) {
        node c = word_context(w);
        // An unbound word, or one bound to a function in a facet, ends the walk when the argument
        // is required. Otherwise null lets the caller go on as though the optional argument were
        // not there.
        if (c == 0 || (facet && _context::kind_of(c) == _context::KIND_FUNCTION)) {
            if (required) fail();
            return nullptr;
        }
        return word::value_cell(w);
    }

    // A tuple, or a word that holds one; the argument is not taken when
    // it is neither.
    bool opt_color(uint32_t* packed) {
        const cell* v = peek();
        if (!v) return false;
        if (type_of(v) == TYPE_WORD) v = word_value(v, false);
        // `packed` is written only on success, so a caller that wants a default must set it
        // beforehand, as `shadow` does with 0.
        if (!v || type_of(v) != TYPE_TUPLE) return false;
        *packed = tuple_to_color(v);
        i++;
        return true;
    }
    uint32_t color() {
        uint32_t packed = 0;
        if (!opt_color(&packed)) fail();
        return packed;
    }

    // The readers from here on share one rule. A plain name takes a required argument and fails at
    // the value that does not fit; an `opt_` name steps past the value only when it matches and
    // otherwise leaves the index where it was.
    const cell* point() {
        const cell* v = peek();
        if (!v || !point_q(v)) fail();
        i++;
        return v;
    }
    bool opt_point() {
        const cell* v = peek();
        if (!v || !point_q(v)) return false;
        i++;
        return true;
    }
    // Points from the index, at least `least` of them; answers how many.
    // Too few are refused where the run began.
    int32_t points(int32_t least) {
        int32_t from = i, n = 0;
        while (opt_point()) n++;
        if (n < least) fail_at(from);
        return n;
    }
    void number() {
        const cell* v = peek();
        if (!v || !number_q(v)) fail();
        i++;
    }
    bool opt_number() {
        const cell* v = peek();
        if (!v || !number_q(v)) return false;
        i++;
        return true;
    }
    void scale_number() {
        const cell* v = peek();
        if (!v || !scale_q(v)) fail();
        i++;
    }
    bool opt_type(uint32_t t) {
        if (!peek_type(t)) return false;
        i++;
        return true;
    }
    void require_type(uint32_t t) {
        if (!opt_type(t)) fail();
    }
    bool opt_word(keyword k) {
        if (!peek_word(k)) return false;
        i++;
        return true;
    }
    // Takes at most one of the words, so a second mode or style word is left for the caller to
    // meet.
    bool opt_word_of(const keyword* ks, int n) {
        for (int k = 0; k < n; k++)
            if (opt_word(ks[k])) return true;
        return false;
    }
    // An object!, an image! or the like, given as itself or by a word.
    const cell* value_of_type(uint64_t types) {
        const cell* v = peek();
        // The word is required to have a value, so an unbound word fails here. The index moves by
        // one either way, though the answered cell may then lie outside the block.
        if (v && type_of(v) == TYPE_WORD) v = word_value(v, true);
        if (!v || !type_in_q(v, types)) fail();
        i++;
        return v;
    }

    // Runs a back-end drawing operation between the shadow's two steps.
    template <typename F>
    void drawing(F op) {
        // Either shadow step may be absent on its own. Arguments are checked before this is
        // called, so a command that fails has not begun its shadow.
        if (ops.shadow_prepare) ops.shadow_prepare(ctx);
        op();
        if (ops.shadow_apply) ops.shadow_apply(ctx);
    }

    void walk();
    void command(uint32_t symbol);
    void pen_form(bool fill);
    void color_stops();
    void gradient(keyword kind);
    void shape_block(const cell* shape);
    template <typename F>
    void saved_block(int32_t at_index, F inside);
    void saved_block(int32_t at_index) {
        saved_block(at_index, [] {});
    }
    void nested(int32_t at_index);
    void transformation(keyword k);
};

// The cycle stack holds each block being walked, innermost last.
struct cycle_entry {
    // Popping in the destructor keeps the stack balanced when an error unwinds through the walk; a
    // copy would pop twice, hence no copying.
    explicit cycle_entry(node n) { mold::cycle_push(n); }
    ~cycle_entry() { mold::cycle_pop(); }
    cycle_entry(const cycle_entry&) = delete;
    cycle_entry& operator=(const cycle_entry&) = delete;
};

// The caller must have checked that a block stands at the index. It runs in the same context
// without saving any state, so a pen set inside stays set after it.
void walker::nested(int32_t at_index) {
    const cell* v = at(at_index);
    // The search is by series node, not by position, so the same block met again at another offset
    // also counts as a cycle.
    if (mold::cycle_find(series_node(v))) {
        if (silent_q()) throw abandoned{};
        cell where = *v;
        fire(err::script_draw_infinite, &where);
    }
    cell inner = *v;
    parse_commands(ctx, &inner, facet);
}

// `push` and the block forms: the block runs inside a saved state that is
// restored whatever way it ends; `inside` (a transformation, a clip) is
// done in the state before the block.
template <typename F>
void walker::saved_block(int32_t at_index, F inside) {
    // Each level keeps its saved state in its own C++ frame, so nested blocks restore in reverse
    // order.
    draw_saved_state saved{};
    if (ops.push_state) ops.push_state(ctx, saved);
    try {
        // Run inside the try, so that a transformation or clip that throws is undone as well.
        inside();
        nested(at_index);
    } catch (...) {
        if (ops.pop_state) ops.pop_state(ctx, saved);
        throw;
    }
    if (ops.pop_state) ops.pop_state(ctx, saved);
}

// A stop is a colour with an optional float after it: `red 0.0 blue 1.0` makes two stops, and so
// does `red blue`. An integer is not taken as an offset. Fewer than two stops fail at the value
// that ended the run.
void walker::color_stops() {
    int32_t stops = 0;
    uint32_t packed;
    while (opt_color(&packed)) {
        opt_type(TYPE_FLOAT);
        stops++;
    }
    if (stops < 2) fail();
}

void walker::gradient(keyword kind) {
    // A leading point selects the form with its numbers first: a point, two integers, up to three
    // more numbers, then the colours. Without it the colours come first and the geometry may
    // follow.
    if (peek() && point_q(peek())) {
        point();
        require_type(TYPE_INTEGER);
        require_type(TYPE_INTEGER);
        for (int n = 0; n < 3 && opt_number(); n++) {}
        color_stops();
        return;
    }
    color_stops();
    if (opt_point()) {
        // Once a first point is given, the rest depends on the kind: radial needs a number and may
        // take a point, linear needs a second point, and diamond needs a second and may take a
        // third.
        if (kind == K_RADIAL) {
            number();
            opt_point();
        } else {
            point();
            if (kind == K_DIAMOND) opt_point();
        }
    }
    static constexpr keyword SPREADS[] = {K_PAD, K_REPEAT, K_REFLECT};
    opt_word_of(SPREADS, 3);
}

void walker::pen_form(bool fill) {
    static constexpr keyword TILES[] = {K_TILE, K_FLIP_X, K_FLIP_Y, K_FLIP_XY, K_CLAMP};
    auto set_pen = fill ? ops.fill_pen : ops.pen;
    if (opt_word(K_OFF)) {
        if (set_pen) set_pen(ctx, 0, true);
        return;
    }
    // A gradient is checked but sets no pen, so the pen or fill colour in force before it stays in
    // force.
    for (keyword k : {K_LINEAR, K_RADIAL, K_DIAMOND})
        if (opt_word(k)) return gradient(k);
    if (opt_word(K_PATTERN)) {
        point();
        // One point is required and two more are optional; the third is looked for only after the
        // second was found.
        if (opt_point()) opt_point();
        opt_word_of(TILES, 5);
        if (!peek_type(TYPE_BLOCK)) fail();
        // The pattern's own commands are checked in a context that draws
        // nowhere.
        cell pattern = *peek();
        i++;
        // The fresh context has no target, and nothing the pattern's commands set in it reaches
        // the outer drawing.
        tui_draw_context inner{};
        interpret(inner, &pattern, facet);
        return;
    }
    if (opt_word(K_BITMAP)) {
        // Here the image must be given by a word; an image! standing in the block itself is
        // refused.
        if (!peek_type(TYPE_WORD)) fail();
        value_of_type(type_bit(TYPE_IMAGE));
        if (opt_point()) opt_point();
        opt_word_of(TILES, 5);
        return;
    }
    // No keyword matched, so a tuple or a word that holds one is required.
    uint32_t packed = color();
    if (set_pen) set_pen(ctx, packed, false);
}

// Checks the commands of a shape without drawing them. It uses a walker of its own, so an error
// shows the position inside the shape block and the outer index does not move. Words and lit-words
// are accepted alike.
void walker::shape_block(const cell* shape) {
    walker s(ctx, shape, facet);
    while (const cell* v = s.peek()) {
        uint32_t t = type_of(v);
        if (t != TYPE_WORD && t != TYPE_LIT_WORD) s.fail();
        uint32_t sym = canonical_of(v);
        s.i++;
        auto is = [&](keyword k) { return sym == kw.canonical[k]; };
        if (is(K_MOVE)) s.point();
        else if (is(K_LINE)) s.points(1);
        else if (is(K_HLINE) || is(K_VLINE)) s.number();
        else if (is(K_ARC)) {
            s.point();
            s.number();
            s.number();
            s.number();
            s.opt_word(K_SWEEP);
            s.opt_word(K_LARGE);
        } else if (is(K_CURVE)) s.points(3);
        else if (is(K_CURV) || is(K_QCURVE)) s.points(2);
        else if (is(K_QCURV)) s.points(1);
        else if (!is(K_CLOSE)) s.fail_at(s.i - 1);
    }
}

// A transformation of a pen or fill-pen (its gradient or pattern) has
// nothing to change here, since neither is drawn.
void walker::transformation(keyword k) {
    bool of_pen = false;
    if (peek_type(TYPE_LIT_WORD)) {
        uint32_t s = canonical_of(peek());
        // Only 'pen and 'fill-pen are taken. Another lit-word stays in place and fails as the
        // first argument, or, for a command without arguments, when the walk meets it.
        if (s == kw.canonical[K_PEN] || s == kw.canonical[K_FILL_PEN]) i++, of_pen = true;
    }
    draw_transform t{};
    auto centre = [&] {
        if (!opt_point()) return;
        const cell* p = at(i - 1);
        t.centred = true;
        t.cx = type_of(p) == TYPE_PAIR ? pair_x(p) : point_coord(p, 0);
        t.cy = type_of(p) == TYPE_PAIR ? pair_y(p) : point_coord(p, 1);
    };
    // Reads the value just accepted, at i - 1, so it must follow its reader at once, before the
    // index moves again.
    auto take = [&](int n) { t.v[n] = number_of(at(i - 1)); };
    auto take_point = [&](int n) {
        const cell* p = at(i - 1);
        t.v[n] = type_of(p) == TYPE_PAIR ? pair_x(p) : point_coord(p, 0);
        t.v[n + 1] = type_of(p) == TYPE_PAIR ? pair_y(p) : point_coord(p, 1);
    };
    switch (k) {
        case K_ROTATE: case K_SKEW:
            t.kind = k == K_ROTATE ? draw_transform::ROTATE : draw_transform::SKEW;
            number();
            take(0);
            // The second number is optional; without it the second slot keeps its initial value.
            if (opt_number()) take(1);
            centre();
            break;
        case K_SCALE:
            t.kind = draw_transform::SCALE;
            scale_number();
            take(0);
            scale_number();
            take(1);
            centre();
            break;
        case K_TRANSLATE:
            t.kind = draw_transform::TRANSLATE;
            point();
            take_point(0);
            break;
        // The slots are filled in the order the arguments come, after an optional centre: the
        // number in 0, the two scales in 1 and 2, and the point's coordinates in 3 and 4.
        case K_TRANSFORM:
            t.kind = draw_transform::TRANSFORM;
            centre();
            number();
            take(0);
            scale_number();
            take(1);
            scale_number();
            take(2);
            point();
            take_point(3);
            break;
        case K_MATRIX: {
            if (!peek_type(TYPE_BLOCK)) fail();
            // A walker of its own reads the six numbers, so a wrong one is reported inside the
            // matrix block. Its index starts at 0 and moves by one for each number, so the nth
            // number is at n.
            walker m(ctx, peek(), facet);
            t.kind = draw_transform::MATRIX;
            for (int n = 0; n < 6; n++) {
                m.number();
                t.v[n] = number_of(m.at(n));
            }
            // A seventh value is refused.
            if (m.peek()) m.fail();
            i++;
            break;
        }
        default:
            t.kind = k == K_INVERT_MATRIX ? draw_transform::INVERT : draw_transform::RESET;
            break;
    }
    auto apply = [&] {
        // For a pen the arguments have been checked by now and nothing else happens.
        if (!of_pen && ops.transform) ops.transform(ctx, t);
    };
    // With a block the transformation holds for that block only; without one it lasts for the
    // commands that follow. The matrix commands never take a block this way, so one after them is
    // walked as an ordinary nested block.
    if (k != K_MATRIX && k != K_RESET_MATRIX && k != K_INVERT_MATRIX && peek_type(TYPE_BLOCK))
        saved_block(i++, apply);
    else
        apply();
}

void walker::command(uint32_t sym) {
    auto is = [&](keyword k) { return sym == kw.canonical[k]; };
    // Index of the first argument, the command word being at start - 1. Operations fetch their
    // cells again by index when they run, and no cell pointer is held from the time of checking.
    int32_t start = i;
    if (is(K_PEN) || is(K_FILL_PEN)) {
        pen_form(is(K_FILL_PEN));
    } else if (is(K_BOX)) {
        point();
        point();
        bool radius = opt_number();
        drawing([&] {
            if (ops.box) ops.box(ctx, at(start), at(start + 1), radius ? at(start + 2) : nullptr);
        });
    } else if (is(K_LINE)) {
        int32_t n = points(2);
        // The operation gets the first point and the count; the other points are the cells that
        // follow it in the block.
        drawing([&] {
            if (ops.polyline) ops.polyline(ctx, at(start), n);
        });
    } else if (is(K_TRIANGLE)) {
        point();
        point();
        point();
        drawing([&] {
            if (ops.triangle) ops.triangle(ctx, at(start), at(start + 1), at(start + 2));
        });
    } else if (is(K_POLYGON)) {
        int32_t n = points(3);
        drawing([&] {
            if (ops.polygon) ops.polygon(ctx, at(start), n);
        });
    } else if (is(K_CIRCLE)) {
        point();
        number();
        // With one radius the same cell serves for both: `circle 50x50 20` passes 20 twice, while
        // `circle 50x50 20 10` passes 20 and 10.
        int32_t radius = opt_number() ? start + 2 : start + 1;
        drawing([&] {
            if (ops.circle) ops.circle(ctx, at(start), at(start + 1), at(radius));
        });
    } else if (is(K_ELLIPSE)) {
        point();
        point();
        drawing([&] {
            if (ops.ellipse_box) ops.ellipse_box(ctx, at(start), at(start + 1));
        });
    } else if (is(K_ARC)) {
        point();
        point();
        number();
        number();
        bool closed = opt_word(K_CLOSED);
        drawing([&] {
            if (ops.arc) ops.arc(ctx, at(start), at(start + 1), at(start + 2), at(start + 3), closed);
        });
    } else if (is(K_CURVE)) {
        point();
        point();
        point();
        // A fourth point is optional, and the count tells the operation which form it got.
        int32_t n = opt_point() ? 4 : 3;
        drawing([&] {
            if (ops.curve) ops.curve(ctx, at(start), n);
        });
    } else if (is(K_SPLINE)) {
        int32_t n = points(2);
        bool closed = opt_word(K_CLOSED);
        drawing([&] {
            if (ops.spline) ops.spline(ctx, at(start), n, closed);
        });
    } else if (is(K_TEXT)) {
        point();
        const cell* v = peek();
        // The string or object must stand in the block itself; a word that refers to one is not
        // looked up here.
        if (!v || !(type_of(v) == TYPE_STRING || type_in_q(v, type_bit(TYPE_OBJECT)))) fail();
        i++;
        drawing([&] {
            if (ops.text) ops.text(ctx, at(start), at(start + 1));
        });
    } else if (is(K_FONT)) {
        const cell* f = value_of_type(type_bit(TYPE_OBJECT));
        if (ops.font) {
            // The value may belong to a word outside the block, so the operation gets a local
            // copy.
            cell font = *f;
            ops.font(ctx, &font);
        }
    } else if (is(K_ANTI_ALIAS)) {
        require_type(TYPE_WORD);
        // Whatever word is given switches it on, except `off`.
        if (ops.anti_alias) ops.anti_alias(ctx, canonical_of(at(start)) != kw.canonical[K_OFF]);
    } else if (is(K_LINE_JOIN) || is(K_LINE_CAP)) {
        require_type(TYPE_WORD);
        uint32_t style = canonical_of(at(start));
        auto named = [&](keyword k) { return style == kw.canonical[k]; };
        if (is(K_LINE_JOIN) && ops.line_join) {
            // `miter-bevel` is drawn as `miter`. A word that names no known style is accepted and
            // leaves the style as it was; the same goes for the caps below.
            if (named(K_MITER) || named(K_MITER_BEVEL)) ops.line_join(ctx, JOIN_MITER);
            else if (named(K_ROUND)) ops.line_join(ctx, JOIN_ROUND);
            else if (named(K_BEVEL)) ops.line_join(ctx, JOIN_BEVEL);
        } else if (is(K_LINE_CAP) && ops.line_cap) {
            if (named(K_FLAT)) ops.line_cap(ctx, CAP_FLAT);
            else if (named(K_ROUND)) ops.line_cap(ctx, CAP_ROUND);
            else if (named(K_SQUARE)) ops.line_cap(ctx, CAP_SQUARE);
        }
    } else if (is(K_LINE_WIDTH)) {
        number();
        if (ops.line_width) ops.line_width(ctx, at(start));
    } else if (is(K_LINE_PATTERN)) {
        int32_t n = 0;
        while (opt_type(TYPE_INTEGER)) n++;
        // No integers at all is valid and gives a count of 0; the cell passed is then not part of
        // a pattern and is null at the tail, so the count must be looked at first.
        if (ops.line_pattern) ops.line_pattern(ctx, at(start), n);
    } else if (sym == kw.image) {
        cell picture = *value_of_type(type_bit(TYPE_IMAGE));
        // The points are optional. With a count of 0 the cell after the image is not a point and
        // may be null.
        int32_t n = points(0);
        uint32_t key;
        opt_color(&key);
        if (!opt_word(K_BORDER) && opt_word(K_CROP)) {
            point();
            point();
        }
        drawing([&] {
            if (ops.image) ops.image(ctx, &picture, at(start + 1), n);
        });
    } else if (is(K_SHADOW)) {
        if (opt_word(K_OFF)) {
            // A null offset is how the operation is told to drop the shadow.
            if (ops.shadow) ops.shadow(ctx, nullptr, 0, 0, 0, 0);
            return;
        }
        point();
        int32_t blur = 0, spread = 0;
        if (peek_type(TYPE_INTEGER)) {
            // A negative blur becomes 0, while the spread keeps its sign. The spread is looked for
            // only after a blur, so a single integer is the blur.
            blur = std::max(0, integer_value(peek()));
            i++;
            if (peek_type(TYPE_INTEGER)) spread = integer_value(peek()), i++;
        }
        // Without a colour the shadow is 0, opaque black in the packed form.
        uint32_t packed = 0;
        opt_color(&packed);
        int32_t inset = opt_word(K_INSET) ? 1 : 0;
        if (ops.shadow) {
            cell offset = *at(start);
            ops.shadow(ctx, &offset, blur, spread, packed, inset);
        }
    } else if (is(K_CLIP)) {
        // A clip by a shape clips nothing: shapes are not drawn.
        bool box = !peek_type(TYPE_BLOCK);
        if (!box) {
            shape_block(peek());
            i++;
        } else {
            point();
            point();
        }
        static constexpr keyword MODES[] = {K_REPLACE, K_INTERSECT, K_UNION, K_XOR, K_EXCLUDE};
        // Read before the mode word is taken, since taking it moves the index. Only `intersect`
        // gives a mode of its own; the other words, or none, give replace.
        draw_clip_mode mode = peek_word(K_INTERSECT) ? CLIP_INTERSECT : CLIP_REPLACE;
        opt_word_of(MODES, 5);
        auto clip = [&] {
            if (box && ops.clip_box) ops.clip_box(ctx, at(start), at(start + 1), mode);
        };
        // As with a transformation, a block after the clip confines it to that block.
        if (peek_type(TYPE_BLOCK))
            saved_block(i++, clip);
        else
            clip();
    } else if (is(K_SHAPE)) {
        if (!peek_type(TYPE_BLOCK)) fail();
        // The shape's commands are checked, and no drawing operation is called.
        shape_block(peek());
        i++;
    } else if (is(K_PUSH)) {
        if (!peek_type(TYPE_BLOCK)) fail();
        // The index steps past the block before the block runs, while the old index goes to the
        // call.
        saved_block(i++);
    } else if (is(K_ROTATE)) {
        transformation(K_ROTATE);
    } else if (is(K_SCALE)) {
        transformation(K_SCALE);
    } else if (is(K_TRANSLATE)) {
        transformation(K_TRANSLATE);
    } else if (is(K_SKEW)) {
        transformation(K_SKEW);
    } else if (is(K_TRANSFORM)) {
        transformation(K_TRANSFORM);
    } else if (is(K_MATRIX)) {
        transformation(K_MATRIX);
    } else if (is(K_RESET_MATRIX) || is(K_INVERT_MATRIX)) {
        transformation(is(K_RESET_MATRIX) ? K_RESET_MATRIX : K_INVERT_MATRIX);
    } else {
        // Reports the unknown word itself, which lies just before the first argument.
        fail_at(start - 1);
    }
}

void walker::walk() {
    while (const cell* v = peek()) {
        switch (type_of(v)) {
            case TYPE_WORD: {
                uint32_t sym = canonical_of(v);
                // Stepping past the word first makes the index point at the first argument when
                // the command starts.
                i++;
                command(sym);
                break;
            }
            case TYPE_SET_WORD: {
                node c = word_context(v);
                // In a facet a word of a function is refused here as well, as setting it would
                // write to a call that may be over.
                if (facet && c != 0 && _context::kind_of(c) == _context::KIND_FUNCTION) fail();
                cell name = *v;
                cell rest = blk;
                set_series_head(&rest, uint32_t(series_head(&blk) + i + 1));
                collector::root_guard keep_name(&name);
                collector::root_guard keep_rest(&rest);
                i++;
                word::set(&name, &rest);
                break;
            }
            case TYPE_BLOCK:
                // A bare block groups commands but saves nothing; `push` is the form that restores
                // the state afterwards.
                nested(i++);
                break;
            default:
                fail();
        }
    }
}

}  // namespace

void parse_commands(tui_draw_context& c, const cell* commands, bool facet) {
    make_keywords();
    walker w(c, commands, facet);
    // The block is entered before the walk starts, so a block that contains itself directly is
    // already found on the first nested call.
    cycle_entry entry(series_node(commands));
    w.walk();
}

namespace {

// Begins the context, interprets the block and ends the context however
// the interpretation ends.
void interpret(tui_draw_context& c, const cell* commands, bool facet) {
    cell blk = *commands;
    collector::root_guard keep(&blk);
    const draw_backend& ops = ops_of(c);
    if (ops.begin) ops.begin(c);
    try {
        // A value that is not a block still gets its begin and end, with no commands between them.
        if (type_of(&blk) == TYPE_BLOCK) parse_commands(c, &blk, facet);
    } catch (...) {
        if (ops.end) ops.end(c);
        throw;
    }
    if (ops.end) ops.end(c);
}

}  // namespace

void run(widget* w, const cell* commands, bool facet, bool drop_errors) {
    // Without a widget there is nothing to do for an empty or non-block value. With one the
    // context is begun and ended all the same.
    if (!w && (type_of(commands) != TYPE_BLOCK || block::zs_length(commands) <= 0)) return;
    make_keywords();
    tui_draw_context c{};
    c.target = w;
    try {
        interpret(c, commands, facet);
    } catch (const abandoned&) {
    } catch (const unwind&) {
        // Abandoned drawings end quietly in either case; a raised error passes on to the caller
        // unless it asked for errors to be dropped.
        if (!drop_errors) throw;
    }
}

// Draws into a context the caller has prepared, with its own operations if it set any. Function
// words are allowed, since the block is drawn at once, and errors reach the caller.
void run_in(tui_draw_context& c, const cell* commands) {
    make_keywords();
    try {
        interpret(c, commands, false);
    } catch (const abandoned&) {
    }
}

// Draws a facet during rendering: the context gets the origin, clip and attributes of the frame,
// and function words are refused. Errors outside silent mode pass on to the caller.
void render_facet(widget* w, const cell* commands, int32_t x, int32_t y, const clip_rect& clip,
                  uint32_t attributes) {
    make_keywords();
    tui_draw_context c{};
    c.target = w;
    c.origin_x = x;
    c.origin_y = y;
    c.clip = clip;
    c.attributes = attributes;
    try {
        interpret(c, commands, true);
    } catch (const abandoned&) {
        // Silent mode: the frame goes on without the rest of the drawing.
    }
}

// Until this runs, `draw_hook` does not lead to this interpreter.
void install() { draw_hook = render_facet; }

}  // namespace draw_dialect

}  // namespace zef::gui
