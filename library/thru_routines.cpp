// The disk cache's two system-level routines, which path-thru, read-thru
// and load-thru call from their bodies: one makes or checks a directory of
// the cache, the other writes an entry whole or not at all.
#include <algorithm>
#include <string>

#include "library/routines.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/file.h"
#include "runtime/eval/stack.h"
#include "runtime/platform/cache_dir.h"

namespace zef::library {

namespace {

using routine::machine_value;

// The answer stands in the frame's first cell, where the call's result is
// taken from.
machine_value logic_answer(bool value) {
    logic::make_at(stack::arg(0), value);
    machine_value r;
    r.c = stack::arguments();
    return r;
}

// The directory and its missing parents are made private; one that is
// not safe to run code from raises access/cannot-open, one that cannot
// be made access/no-create.
machine_value thru_dir(const machine_value*) {
    cell* dir = stack::arg(0);
    std::string path;
    if (!file::to_OS_path(dir, path)) fire(err::access_cannot_open, dir);
    switch (platform::make_private_directory(path)) {
        case platform::private_dir::ready: break;
        case platform::private_dir::cannot_make: fire(err::access_no_create, dir);
        case platform::private_dir::unsafe: fire(err::access_cannot_open, dir);
    }
    return logic_answer(true);
}

// False when the entry could not be written; the cache keeps what it had.
machine_value thru_write(const machine_value*) {
    std::string path;
    if (!file::to_OS_path(stack::arg(0), path)) return logic_answer(false);
    const cell* data = stack::arg(1);
    memory::series_buffer* b = series_buffer_of(data);
    uint32_t used = b->used();
    uint32_t head = std::min(uint32_t(series_head(data)), used);
    return logic_answer(platform::replace_file(path, b->head_ptr() + head, used - head));
}

const routine_def THRU_ROUTINES[] = {
    {"thru-dir", thru_dir},
    {"thru-write", thru_write},
};

}  // namespace

routine_table thru_routines() {
    return {THRU_ROUTINES, uint32_t(sizeof THRU_ROUTINES / sizeof THRU_ROUTINES[0]), false};
}

}  // namespace zef::library
