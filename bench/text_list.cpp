// A key in a long text list, from the key to the frame on the terminal: a
// focused list of 10,000 items, 20 rows high, in a window; Down then Up at
// its top (where every item from the first shown row on is formed), each
// followed by the frame pass that renders and writes the window to a sink
// that counts the bytes. Prints milliseconds per key and the ratio against
// one frame period of 33 ms (goal at most 1).
//
//   bench_text_list
#include <chrono>
#include <cstdio>

#include "bench/booted_code.h"
#include "gui/screen.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/eval/interpreter.h"

namespace {

using namespace zef;
using bench::evaluate;
using bench::lexed;

constexpr double FRAME_PERIOD_MS = 33.0;
constexpr int32_t KEY = 13, UP = -20, DOWN = -21;
constexpr int ROUNDS = 7, PAIRS = 20;

size_t written;
void count_bytes(const char*, size_t n) { written += n; }

void press(gui::widget* w, int32_t key) {
    gui::native_event record{w, 0, 0, key, 0};
    w->event(w, KEY, &record);
    gui::render_frame();
}

}  // namespace

int main() {
    bench::start_booted();
    gui::set_write(count_bytes);
    gui::scr.terminal_mode = true;
    gui::scr.console_width = 100;
    gui::scr.console_height = 30;
    evaluate(lexed(
        "p: system/view/platform\n"
        "view-of: func [face parent][face/state: reduce [p/make-view face parent 0 none false] face]\n"
        "win: view-of make face! [type: 'window size: 40x24 pane: copy []] p/make-null-handle\n"
        "items: collect [repeat i 10000 [keep rejoin [\"item \" i]]]\n"
        "list: make face! [type: 'text-list offset: 1x1 size: 30x20 data: items parent: win]\n"
        "append win/pane list\n"
        "view-of list win/state/1\n"
        "p/show-window win/state/1\n"
        "win/selected: list win/state/2: 1024 p/update-view win\n"));
    gui::widget* w = gui::face_handle_q(_context::global_value_cell(symbol::make("list")));
    if (!w || !gui::has_focus_q(w)) {
        std::printf("the list did not take the focus\n");
        return 1;
    }
    double best = 1e300;
    for (int r = 0; r < ROUNDS; r++) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < PAIRS; i++) {
            press(w, DOWN);
            press(w, UP);
        }
        auto end = std::chrono::steady_clock::now();
        double ms = std::chrono::duration<double, std::milli>(end - start).count() / (2 * PAIRS);
        if (ms < best) best = ms;
    }
    std::printf("Down or Up in a list of 10,000 items, key to frame: %.2f ms (%zu bytes written)\n", best,
                written);
    std::printf("key to frame / frame period of %.0f ms: %.3f (goal at most 1: %s)\n", FRAME_PERIOD_MS,
                best / FRAME_PERIOD_MS, best <= FRAME_PERIOD_MS ? "met" : "not met");
    return 0;
}
