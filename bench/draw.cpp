// Drawing a face's draw block of 500 commands (pens, fills, boxes, lines,
// circles, triangles, ellipses, text) on a 200x60 face: the screen cleared
// and the block checked and drawn, best of ROUNDS runs of FRAMES frames.
// The figure is milliseconds per frame against the event loop's frame
// period, 33 ms, timed by the same clock in the same run (target at most
// 0.2 of it). A second figure draws the same block under a shadow from its
// first command, where every command compares the whole face before and
// after it.
//
//   bench_draw
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/same_cpu.h"
#include "gui/draw.h"
#include "gui/screen.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/base/init.h"
#include "runtime/core/stack.h"
#include "runtime/lexer/lexer.h"

namespace {

using namespace zef;

constexpr int ROUNDS = 5;
constexpr int FRAMES = 200;
constexpr int32_t WIDTH = 200, HEIGHT = 60;
constexpr int COMMANDS = 500;
constexpr double PERIOD_MS = 33.0;
constexpr double TARGET = 0.2;

cell* loaded(const std::string& text) {
    cell b{TYPE_UNSET, 0, 0, 0};
    lexer::scan(&b, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return stack::push(&b);
}

// Ten commands a step, each step somewhere else on the face.
std::string commands(bool shadowed) {
    std::string s;
    for (int i = 0; i < COMMANDS / 10; i++) {
        int x = i * 7 % 180, y = i * 3 % 50;
        auto p = [](int a, int b) { return std::to_string(a) + "x" + std::to_string(b); };
        s += "pen " + std::to_string(i % 256) + ".100.200 ";
        s += "fill-pen 20.30." + std::to_string(i % 256) + " ";
        s += "box " + p(x, y) + " " + p(x + 12, y + 5) + " ";
        s += "line " + p(x, y) + " " + p(x + 15, y + 8) + " ";
        s += "circle " + p(x + 8, y + 4) + " 3 ";
        s += "triangle " + p(x, y) + " " + p(x + 6, y) + " " + p(x + 3, y + 4) + " ";
        s += "text " + p(x + 1, y + 1) + " \"label " + std::to_string(i) + "\" ";
        s += "ellipse " + p(x, y) + " 10x4 ";
        s += "fill-pen off ";
        s += i == 0 && shadowed ? "shadow 1x1 0.0.0 " : "line-width 1 ";
    }
    return s;
}

double frames_ms(gui::widget* w, const cell* block) {
    gui::clip_rect clip{0, 0, WIDTH, HEIGHT};
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < FRAMES; f++) {
        gui::clear_screen();
        gui::draw_dialect::render_facet(w, block, 0, 0, clip, 0);
    }
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / FRAMES;
}

}  // namespace

int main() {
    bench::stay_on_this_cpu();
    runtime::init();
    gui::make_lists();
    gui::scr.terminal_mode = true;
    gui::scr.console_width = WIDTH;
    gui::scr.console_height = HEIGHT;
    gui::size_cells(WIDTH, HEIGHT);
    gui::widget* w = gui::make_widget(nullptr);
    for (bool shadowed : {false, true}) {
        cell* block = loaded(commands(shadowed));
        frames_ms(w, block);
        double best = 1e300;
        for (int r = 0; r < ROUNDS; r++) best = std::min(best, frames_ms(w, block));
        double ratio = best / PERIOD_MS;
        std::printf("%dx%d face, %d draw commands%s: %.3f ms per frame, %.4f of the %.0f ms frame period "
                    "(target at most %.1f: %s)\n",
                    WIDTH, HEIGHT, COMMANDS, shadowed ? " under a shadow" : "", best, ratio, PERIOD_MS,
                    TARGET, ratio <= TARGET ? "met" : "not met");
    }
    return 0;
}
