// The collector's figures: peak memory while 10 million short strings and
// blocks are made and dropped, the share of that run spent collecting, and
// the pause of one full collection over a 100 MB live heap.
#include <sys/resource.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/zef_path.h"

#include "runtime/base/init.h"
#include "runtime/base/memory.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/text/string.h"

using namespace zef;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

double peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// A safe point as the interpreter has one between expressions, timed.
// Wall time of one run of the script, from exec to exit.
double run_script(const std::string& zef, const std::string& text) {
    char path[] = "/tmp/zef-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (write(fd, text.data(), text.size()) < 0) text.size();
    close(fd);
    std::string command = zef + " " + path + " > /dev/null 2>&1";
    auto t = clock_type::now();
    int status = std::system(command.c_str());
    double elapsed = seconds_since(t);
    unlink(path);
    return status == 0 ? elapsed : 0;
}

double collect_if_due() {
    if (!memory::mem.collection_due) return 0;
    auto t = clock_type::now();
    collector::collect();
    return seconds_since(t);
}

}  // namespace

int main() {
    runtime::init();
    collector::gc.active = true;

    // 1. Allocate and drop: only the last value of each kind stays reachable.
    cell* keep = block::make_in(&root_cell, 2);
    auto start = clock_type::now();
    double collecting = 0;
    for (int i = 0; i < 10000000; i++) {
        cell s;
        string::make_at(&s, 12);
        string::append_text(&s, "short text");
        cell b;
        block::make_at(&b, 4);
        block::zs_abs_at(keep, 0)[0] = s;
        collecting += collect_if_due();
    }
    double churn = seconds_since(start);
    std::printf("10,000,000 strings and blocks made and dropped: peak RSS %.1f MiB (bound 64 MiB)\n", peak_mib());

    // 2. The share of an allocation-heavy script's run spent collecting:
    //    the same script timed as it is and with the collector held off.
    std::string zef = bench::default_zef();
    const char* body = "loop 1000000 [b: make block! 8 append b 1]";
    double with = run_script(zef, std::string("Zef [] ") + body);
    double without = run_script(zef, std::string("Zef [] recycle/off ") + body);
    std::printf("collection share of making and dropping 1e6 small blocks in a script: %.1f%% "
                "(%.3f s, %.3f s without collections; goal < 20%%); %.1f%% of the C++ string run\n",
                with > without ? 100.0 * (with - without) / with : 0.0, with, without, 100.0 * collecting / churn);

    // 3. One full collection over a live heap of about 100 MB.
    cell* live = block::make_in(&root_cell, 1000000);
    for (int i = 0; i < 1000000; i++) {
        cell s;
        string::make_at(&s, 88);
        for (int k = 0; k < 8; k++) string::append_text(&s, "0123456789");
        block::append_copy(live, &s);
    }
    auto t = clock_type::now();
    collector::collect();
    std::printf("full collection of a ~100 MB live heap: pause %.1f ms\n", seconds_since(t) * 1000.0);
    return 0;
}
