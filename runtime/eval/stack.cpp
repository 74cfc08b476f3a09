#include "runtime/eval/stack.h"

#include "runtime/fire.h"
#include "runtime/mold.h"

namespace zef::stack {

state st;

void init_cells(cell* first, uint32_t count) {
    st.bottom = st.arguments = st.top = first;
    st.end = first + count;
}

void overflow() {
    mold::cycle_reset();
    fire(err::internal_stack_overflow);
}

}  // namespace zef::stack
