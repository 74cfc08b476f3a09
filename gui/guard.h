// Code that the backend runs for the language (View's event handlers, a
// whole frame pass) inside a region that nothing leaves: errors, throws,
// break and return end there, the stacks are put back as they were, and
// the caller learns only that it failed.
#pragma once

#include "runtime/base/cell.h"
#include "runtime/base/unwind.h"
#include "runtime/core/stack.h"

namespace zef::gui {

// Runs f inside a barrier frame named by the word cell. Answers true when
// f returned with no exit recorded; false when an error or another exit
// ended it (the error then copied to `error` when that is given) or was
// left recorded. The recorded exit is cleared either way.
template <typename F>
bool guarded(const cell* name, F f, cell* error = nullptr);

namespace guard_detail {
struct region {
    cell* top;
    cell* arguments;
    stack::frame* frame_top;
};
region open(const cell* name);
// Answers whether no exit was left recorded.
bool close(const region& r);
void caught(const region& r, uint32_t code, cell* error);
}  // namespace guard_detail

template <typename F>
bool guarded(const cell* name, F f, cell* error) {
    guard_detail::region r = guard_detail::open(name);
    try {
        f();
    } catch (const unwind& u) {
        guard_detail::caught(r, u.code, error);
        return false;
    }
    return guard_detail::close(r);
}

}  // namespace zef::gui
