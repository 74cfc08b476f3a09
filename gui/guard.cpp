#include "gui/guard.h"

#include "runtime/core/stack.h"
#include "runtime/eval/exits.h"

namespace zef::gui::guard_detail {

region open(const cell* name) {
    region r{stack::st.top, stack::st.arguments, stack::st.frame_top};
    stack::mark_barrier(name);
    return r;
}

// Every record above the region goes, the function contexts they hold put
// back, and the stacks are as the caller left them.
bool close(const region& r) {
    stack::frame* bottom = r.frame_top;
    while (stack::st.frame_top > bottom) {
        stack::frame* f = --stack::st.frame_top;
        if (stack::kind_of(f) == stack::FRAME_FUNC) stack::restore_context(f);
    }
    if (stack::st.pending_throw_frame >= bottom) stack::st.pending_throw_frame = nullptr;
    stack::st.arguments = r.arguments;
    stack::st.top = r.top;
    bool clean = exits::ex.thrown == 0;
    exits::clear();
    return clean;
}

// An error is taken where it came: its where and call position are read
// from the stacks before they are unrolled.
void caught(const region& r, uint32_t code, cell* error) {
    stack::frame* barrier = r.frame_top;
    if (code == THROW_ERROR && stack::st.frame_top > barrier) {
        cell* e = exits::catch_error(barrier);
        if (error) *error = *e;
    } else if (error) {
        *error = NONE_CELL;
    }
    close(r);
}

}  // namespace zef::gui::guard_detail
