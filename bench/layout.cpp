// Laying out 1,000 buttons in rows of 10 against 1,000 `make face!` calls
// on the button's template, in one process after the whole start-up, best
// of seven; the ratio is the layout's time over the faces' (target at
// most 2). Text sizes come from a stand-in platform that measures a
// caption in cells, as the terminal does, so no terminal is needed.
//
//   bench_layout
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/booted_code.h"
#include "bench/same_cpu.h"
#include "boot/entry.h"
#include "runtime/core/stack.h"
#include "runtime/eval/interpreter.h"
#include "runtime/lexer/lexer.h"

namespace {

using namespace zef;
using bench::best_ms;
using bench::evaluate;
using bench::lexed;

constexpr double TARGET = 2.0;

}  // namespace

int main() {
    bench::start_booted();
    evaluate(lexed(
        "system/view/platform: object [\n"
        "    size-text: func [face text][text: any [text face/text]\n"
        "        either string? text [as-point2D length? text 1][none]]\n"
        "    on-change-facet: func [owner word target action new [any-type!] index part][]\n"
        "]\n"
        "spec: make block! 1200\n"
        "repeat i 1000 [append spec 'button  if i // 10 = 0 [append spec 'return]]\n"
        "template: select select system/view/VID/styles 'button 'template\n"));
    cell* laid = lexed("layout spec");
    cell* made = lexed("loop 1000 [make face! copy/deep template]");
    double layout_ms = best_ms(laid), faces_ms = best_ms(made);
    double ratio = layout_ms / faces_ms;
    std::printf("layout of 1,000 buttons in rows of 10: %8.2f ms\n", layout_ms);
    std::printf("1,000 make face! on the template:      %8.2f ms\n", faces_ms);
    std::printf("layout / make face!: %.2f (target at most %.1f: %s)\n", ratio, TARGET,
                ratio <= TARGET ? "met" : "not met");
    return 0;
}
