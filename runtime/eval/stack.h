// The argument stack: every call finds its arguments in its frame (cell 0
// is the result slot and also the first argument) and leaves its result
// there. Its cells live in a fixed buffer, so addresses into the stack stay
// valid for the whole run.
#pragma once

#include "runtime/cell.h"

namespace zef::stack {

constexpr uint32_t ARGUMENT_CELLS = 20000;
constexpr uint32_t CALL_FRAMES = 12000;
constexpr uint32_t CALL_STACK_CELLS = 15000;

struct state {
    cell* bottom;
    cell* end;        // just past the last cell
    cell* top;        // next free cell
    cell* arguments;  // base of the current frame
};

extern state st;

// Sets the argument stack over the cells of a fixed block.
void init_cells(cell* first, uint32_t count);

[[noreturn]] void overflow();

inline cell* arguments() { return st.arguments; }
inline cell* arg(int i) { return st.arguments + i; }
inline cell* top() { return st.top; }

// Reserves the cell at the top; the caller writes its header.
inline cell* push_star() {
    cell* c = st.top;
    if (c + 1 >= st.end) overflow();
    st.top = c + 1;
    return c;
}

inline cell* push(const cell* value) {
    *st.top = *value;  // the last cell, never handed out, absorbs an overflowing copy
    return push_star();
}

inline void pop(uint32_t n) {
    st.top = (st.top - st.bottom) > int64_t(n) ? st.top - n : st.bottom;
}

inline cell* last_pushed() { return st.top > st.arguments ? st.top - 1 : st.bottom; }
inline cell* set_last(const cell* value) { return copy_cell(value, st.arguments); }
inline void reset() { st.top = st.arguments; }
inline void keep() { st.top = st.arguments + 1; }

// Optional arguments of typed entries (refinement arguments) are passed as
// null when the refinement was not given.
inline bool given(const cell* c) { return c != nullptr; }

}  // namespace zef::stack
