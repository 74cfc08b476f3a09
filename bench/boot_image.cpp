// Start-up's reading of the library: decoding the boot image against
// lexing the same sources, in one process and one run. Each side runs
// ROUNDS times over every boot script and the library; the best round is
// printed, with the ratio (the image is meant to be at least 3 times
// faster).
//
//   bench_boot_image
#include <chrono>
#include <cstdio>

#include "boot/image.h"
#include "boot/loader.h"
#include "boot/sources.h"
#include "runtime/base/init.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/zefbin/zefbin.h"
#include "runtime/eval/stack.h"

namespace {

using namespace zef;

constexpr int ROUNDS = 30;

template <typename F>
double best_ms(F run) {
    double best = 1e300;
    for (int i = 0; i < ROUNDS; i++) {
        cell* top = stack::st.top;
        auto start = std::chrono::steady_clock::now();
        run();
        auto end = std::chrono::steady_clock::now();
        stack::st.top = top;
        collector::collect();
        double ms = std::chrono::duration<double, std::milli>(end - start).count();
        if (ms < best) best = ms;
    }
    return best;
}

}  // namespace

int main() {
    runtime::init();
    boot::define_datatype_words();
    boot::image im = boot::embedded_image();
    if (!im.data) {
        std::printf("no boot image linked\n");
        return 1;
    }
    double lexing = best_ms([] {
        cell* scripts = block::push_only_star(int32_t(boot::SOURCE_COUNT));
        for (uint32_t i = 0; i < boot::SOURCE_COUNT; i++) {
            cell code;
            boot::lex_source(i, &code);
            block::append_copy(scripts, &code);
        }
    });
    double decoding = best_ms([im] {
        cell* out = block::push_only_star(1);
        zefbin::decode(im.data, im.size, out, false);
    });
    std::printf("lexing the library:      %.3f ms (best of %d)\n", lexing, ROUNDS);
    std::printf("decoding the boot image: %.3f ms (best of %d, %zu bytes)\n", decoding, ROUNDS, im.size);
    std::printf("ratio lexing / decoding: %.2f\n", lexing / decoding);
    return 0;
}
