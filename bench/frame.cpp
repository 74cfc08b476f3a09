// Composing one full-screen frame of the terminal backend: a 200x60 screen
// of text with 20 coloured boxes (a background colour each, every other one
// a text colour too), written to a sink that only counts the bytes. Prints
// microseconds per frame, the share of the 33 ms frame period (goal at
// most 0.05), bytes per cell (goal at most 1.3), and the ratio against a
// memcpy of the frame's bytes measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/colors.h"
#include "gui/screen.h"
#include "runtime/base/init.h"

using namespace zef;
using namespace zef::gui;

namespace {

constexpr int32_t WIDTH = 200, HEIGHT = 60, BOXES = 20, BOX_W = 20, BOX_H = 6;
constexpr double FRAME_PERIOD_US = 33000.0;

size_t written;
void count_bytes(const char*, size_t n) { written += n; }

template <typename F>
double best_seconds(int rounds, int reps, F&& f) {
    double best = 1e30;
    for (int i = 0; i < rounds; i++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < reps; k++) f();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count() / reps;
        if (s < best) best = s;
    }
    return best;
}

void fill() {
    static const char TEXT[] = "The quick brown fox jumps over the lazy dog; 0123456789. ";
    for (int32_t y = 0; y < HEIGHT; y++)
        for (int32_t x = 0; x < WIDTH; x++)
            *cell_at(x, y) = tui_cell{uint32_t(TEXT[(x + 7 * y) % (sizeof TEXT - 1)]), 0, 0, 0};
    for (int32_t b = 0; b < BOXES; b++) {
        int32_t left = 4 + (b % 5) * 39, top = 3 + (b / 5) * 14;
        uint32_t bg = color_word(COLOR_PALETTE, uint32_t(17 + 11 * b));
        uint32_t fg = b % 2 ? color_word(COLOR_PALETTE, uint32_t(231 - b)) : 0;
        for (int32_t y = top; y < top + BOX_H; y++)
            for (int32_t x = left; x < left + BOX_W; x++) {
                tui_cell* c = cell_at(x, y);
                c->background = bg;
                c->foreground = fg;
            }
    }
}

}  // namespace

int main() {
    runtime::init();
    make_screen();
    set_write(count_bytes);
    scr.terminal_mode = true;
    scr.full_screen = true;
    scr.console_width = WIDTH;
    scr.console_height = HEIGHT;
    size_cells(WIDTH, HEIGHT);
    fill();

    written = 0;
    write_frame(false);
    size_t frame_bytes = written;
    std::vector<char> frame(frame_bytes), copy(frame_bytes);
    double compose = best_seconds(7, 200, [] { write_frame(false); });
    double plain = best_seconds(7, 200, [&] {
        std::memcpy(copy.data(), frame.data(), frame_bytes);
        asm volatile("" : : "r"(copy.data()) : "memory");
    });
    double us = compose * 1e6;
    std::printf("frame %dx%d with %d boxes: %zu bytes, %.3f bytes per cell (goal 1.3)\n", WIDTH, HEIGHT,
                BOXES, frame_bytes, double(frame_bytes) / (WIDTH * HEIGHT));
    std::printf("compose and write: %.1f us per frame, %.4f of the 33 ms period (goal 0.05); "
                "memcpy of its bytes %.2f us, ratio %.1f\n",
                us, us / FRAME_PERIOD_US, plain * 1e6, compose / plain);
    return 0;
}
