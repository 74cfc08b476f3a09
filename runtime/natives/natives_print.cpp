// print and prin: a block is reduced into the shared print buffer, every
// value is formed, and the text goes to each registered value printer.
#include "runtime/natives/natives_print.h"

#include "runtime/base/actions.h"
#include "runtime/base/print_hooks.h"
#include "runtime/core/block.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/natives.h"

namespace zef::natives {

uint32_t last_lf_q = 0;

namespace {

constexpr uint32_t REDUCE_INDEX = 35;

// The buffer's part in use starts at its head index. A print of a block
// takes the cells after everything in use, so a print running inside the
// reduction of another one works after the outer one's values; on every way
// out, those cells are dropped and the head put back.
class buffer_claim {
public:
    buffer_claim() : saved_head(series_head(&nt.print_buffer)) {
        start = series_buffer_of(&nt.print_buffer)->length();
        set_series_head(&nt.print_buffer, start);
    }
    ~buffer_claim() {
        block::cut_at(&nt.print_buffer, start);
        set_series_head(&nt.print_buffer, uint32_t(saved_head));
    }
    buffer_claim(const buffer_claim&) = delete;
    buffer_claim& operator=(const buffer_claim&) = delete;

    uint32_t start;

private:
    int32_t saved_head;
};

uint32_t reduce_symbol() {
    static const uint32_t id = symbol::make("reduce");
    return id;
}

// The value's text as print writes it: a string! from its position, any
// other value formed into a new string pushed on the stack.
const cell* text_of(cell* value) {
    if (type_of(value) == TYPE_STRING) {
        string::clamped_head(value);
        return value;
    }
    cell* out = string::push_new(16);
    actions::dispatch_form(value, out, nullptr, NO_PART_LIMIT);
    return out;
}

}  // namespace

uint32_t print_value(bool line_end) {
    cell* value = stack::arg(0);
    if (type_of(value) != TYPE_BLOCK) {
        print_hooks::call_printers(text_of(value), line_end);
    } else {
        buffer_claim claim;
        cell name{TYPE_WORD, 0, reduce_symbol(), 0};
        stack::mark_native(&name);
        stack::push(value);
        stack::push(&nt.print_buffer);
        const int32_t into[1] = {1};
        // Through the table, as a native! value calls it.
        if (uint32_t code = entry(REDUCE_INDEX)(false, into)) return code;
        stack::unwind();
        cell reduced{TYPE_BLOCK, claim.start, series_node(&nt.print_buffer), 0};
        print_hooks::call_printers(text_of(&reduced), line_end);
    }
    last_lf_q = line_end ? 1 : 0;
    stack::set_last(unset_value);
    return 0;
}

uint32_t print_star(bool, const int32_t*) { return print_value(true); }
uint32_t prin_star(bool, const int32_t*) { return print_value(false); }

}  // namespace zef::natives
