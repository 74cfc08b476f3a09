#include "runtime/eval/actions.h"

#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"

namespace zef::actions {

// The stack entries in action order; set-path (8) has none, and compare (9)
// is the comparison core, called directly rather than through a frame.
void init_table() {
    static const stack_entry list[ACTION_COUNT] = {
#define ZEF_ACTION(id, word, name, signature, spec) name,
#define ZEF_INTERNAL_ACTION(id, word, name, signature) nullptr,
#include "runtime/base/actions.def"
    };
    fill_table(ACTION_COUNT, list);
}

void compare_to_logic(int op) {
    bool r = compare(stack::arg(0), stack::arg(1), op);
    logic::make_at(stack::arg(0), r);
}

int32_t pick_index() {
    const cell* i = stack::arg(1);
    switch (type_of(i)) {
        case TYPE_LOGIC: return logic_value(i) ? 1 : 2;
        case TYPE_INTEGER: case TYPE_CHAR: return cell_ops::get_int(i);
        default: return 0;
    }
}

}  // namespace zef::actions
