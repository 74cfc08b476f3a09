// Rendering one frame of a full window into the cells: a 200x60 window
// holding 300 text faces (coloured boxes, a font colour, half of them
// centred and wrapping, a third with an SGR colour in their text), the
// screen cleared and the widget tree drawn, best of ROUNDS runs of FRAMES
// frames. The figure is microseconds per frame against the frame period
// of the event loop, 33 ms, measured in the same run by the clock that
// times the frames (target at most 0.1 of it). Then what 1,000 frames
// allocate: managed series (nodes and frame bytes taken) and C++ heap
// allocations, counted through the global operator new (target 0).
//
//   bench_render
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/same_cpu.h"
#include "gui/faces.h"
#include "gui/render.h"
#include "gui/screen.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/base/init.h"
#include "runtime/base/memory.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/lexer/lexer.h"

namespace {

uint64_t heap_allocations = 0;

}  // namespace

void* operator new(std::size_t n) {
    heap_allocations++;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    heap_allocations++;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zef;

constexpr int ROUNDS = 7;
constexpr int FRAMES = 1000;
constexpr int32_t WIDTH = 200, HEIGHT = 60;
constexpr int32_t COLUMNS = 15, ROWS = 20;  // 300 faces of 13x3 cells
constexpr double PERIOD_US = 33000.0;
constexpr double TARGET = 0.1;

// A value made from source text, kept on the argument stack.
cell* loaded(const std::string& text) {
    cell b{TYPE_UNSET, 0, 0, 0};
    lexer::scan(&b, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return stack::push(&b);
}

cell* object_of(const std::string& spec) { return stack::push(object::construct(loaded(spec), nullptr, true)); }

// A face of the text with a state block headed by the widget's handle.
cell* face_for(gui::widget* w, int32_t i, const cell* para, const cell* font) {
    std::string text = i % 3 == 0 ? "^[[1;31mitem^[[0m " + std::to_string(i) : "label " + std::to_string(i);
    std::string spec = "type: 'text offset: 0x0 size: 13x3 text: \"" + text +
                       "\" image: none color: " + std::to_string(100 + i % 100) +
                       ".200.255 menu: data: none enabled?: visible?: true selected: flags: options: "
                       "parent: pane: none state: [0] rate: edge: para: font: actors: extra: draw: none";
    cell* face = object_of(spec);
    if (i % 2 == 0) *gui::facet(face, gui::FACE_PARA) = *para;
    *gui::facet(face, gui::FACE_FONT) = *font;
    cell state = *gui::facet(face, gui::FACE_STATE);
    handle::make_at(block::zs_head(&state), w->handle, handle::WINDOW);
    return face;
}

void frame(gui::widget* window) {
    gui::clear_screen();
    gui::render_tree(window);
}

double frames_us(gui::widget* window) {
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < FRAMES; f++) frame(window);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / FRAMES;
}

struct taken {
    int64_t nodes, bytes;
    uint64_t heap;
};

taken in_use() {
    taken t{0, 0, heap_allocations};
    for (memory::node_frame* f = memory::mem.first_node_frame; f; f = f->next) t.nodes += f->in_use;
    for (memory::series_frame* f = memory::mem.first_series_frame; f; f = f->next)
        t.bytes += f->free - f->data_start();
    return t;
}

}  // namespace

int main() {
    bench::stay_on_this_cpu();
    runtime::init();
    gui::install_renderers();
    gui::make_lists();
    gui::scr.terminal_mode = true;
    gui::scr.console_width = WIDTH;
    gui::scr.console_height = HEIGHT;

    gui::widget* window = gui::make_widget(nullptr);
    window->right = WIDTH;
    window->bottom = HEIGHT;
    gui::make_window_record(window);
    cell* para = object_of("origin: padding: scroll: none align: 'center v-align: 'middle wrap?: true parent: none");
    cell* font = object_of("name: size: style: weight: none angle: 0 color: 20.20.80 anti-alias?: false "
                           "shadow: state: parent: none");
    cell* pane = stack::push(&UNSET_CELL);
    block::make_at(pane, COLUMNS * ROWS);
    for (int32_t i = 0; i < COLUMNS * ROWS; i++) {
        gui::widget* w = gui::make_widget(window);
        w->left = float(i % COLUMNS * 13);
        w->top = float(i / COLUMNS * 3);
        w->right = w->left + 13;
        w->bottom = w->top + 3;
        cell* face = face_for(w, i, para, font);
        w->face = *face;
        block::append_copy(pane, face);
    }
    cell* window_face = object_of("type: 'window offset: size: text: image: color: menu: data: none enabled?: "
                                  "visible?: true selected: flags: options: parent: pane: none state: "
                                  "rate: edge: para: font: actors: extra: draw: none");
    *gui::facet(window_face, gui::FACE_PANE) = *pane;
    window->face = *window_face;
    gui::size_cells(WIDTH, HEIGHT);

    frame(window);
    double best = 1e300;
    for (int r = 0; r < ROUNDS; r++) {
        double us = frames_us(window);
        if (us < best) best = us;
    }
    double ratio = best / PERIOD_US;
    std::printf("%dx%d window, %d text faces: %.1f us per frame, %.4f of the %.0f ms frame period "
                "(target at most %.1f: %s)\n",
                WIDTH, HEIGHT, COLUMNS * ROWS, best, ratio, PERIOD_US / 1000, TARGET,
                ratio <= TARGET ? "met" : "not met");

    bool active = collector::gc.active;
    collector::gc.active = false;
    taken before = in_use();
    for (int f = 0; f < FRAMES; f++) frame(window);
    taken after = in_use();
    collector::gc.active = active;
    long long nodes = after.nodes - before.nodes, bytes = after.bytes - before.bytes;
    unsigned long long heap = after.heap - before.heap;
    std::printf("allocations in %d frames: %lld series, %lld bytes, %llu heap (target 0: %s)\n", FRAMES, nodes,
                bytes, heap, nodes == 0 && bytes == 0 && heap == 0 ? "met" : "not met");
    // What the first three faces look like, to see that the frame drew them.
    for (int32_t y = 0; y < 3; y++) {
        char row[40] = {};
        for (int32_t x = 0; x < 39; x++) row[x] = char(gui::cell_at(x, y)->code_point);
        std::printf("|%s|\n", row);
    }
    return 0;
}
