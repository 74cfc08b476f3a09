// Path evaluation: the first element is a word whose value is the starting
// container; each further element selects from the current container
// through its datatype's eval-path action; a function met on the way is
// called with the remaining elements as its refinements.
//
// Between elements the current value is an address (the pair inside an
// object's field must be changed where it lives), which is good only while
// nothing runs. A paren selector or a trace callback runs code, so before
// it runs the current value's location is recorded by index, and found
// again afterwards.
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/path_write.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/trace.h"

namespace zef::interpreter {

namespace {

enum location_kind { LOC_HEAD = 0, LOC_STACK = 1, LOC_SERIES = 2, LOC_FIELD = 3, LOC_COPY = 4 };

// Where the current value lives while a paren selector runs; the copies
// are guarded, so they survive whatever the paren does.
struct location {
    int kind = LOC_COPY;
    uint32_t index = 0;
    cell* stack_cell = nullptr;
    cell current{TYPE_UNSET, 0, 0, 0};
    cell parent{TYPE_UNSET, 0, 0, 0};
};

bool in_buffer(const cell* c, memory::series_buffer* b) {
    return c >= b->cells() && c < b->cells_tail();
}

bool block_like(uint32_t t) { return block::block_type_q(t) || t == TYPE_MAP; }
bool object_like(uint32_t t) { return t == TYPE_OBJECT || t == TYPE_ERROR || t == TYPE_PORT; }

// The values block of an object-like value's context, or null when its
// values are on the stack.
memory::series_buffer* field_buffer(const cell* object) {
    const cell* cc = binding::context_cell(object_context(object));
    if (binding::stack_context_q(cc) || !context_values(cc)) return nullptr;
    return memory::buffer(context_values(cc));
}

// The parent of a head word's value: the owner cell of a context that is
// not an object's.
const cell* head_parent(const cell* word) {
    if (!word_context(word)) return nullptr;
    const cell* owner = binding::context_cell(word_context(word)) + 1;
    uint32_t t = type_of(owner);
    return t == TYPE_OBJECT || t == TYPE_UNSET ? nullptr : owner;
}

void record(location& loc, int32_t step, const cell* current, const cell* parent) {
    loc.current = *current;
    loc.parent = parent ? *parent : UNSET_CELL;
    if (step == 0) {
        loc.kind = LOC_HEAD;
    } else if (current >= stack::bottom() && current < stack::top()) {
        loc.kind = LOC_STACK;
        loc.stack_cell = const_cast<cell*>(current);
    } else if (parent && block_like(type_of(parent)) && series_node(parent) &&
               in_buffer(current, series_buffer_of(parent))) {
        loc.kind = LOC_SERIES;
        loc.index = uint32_t(current - series_buffer_of(parent)->cells());
    } else if (parent && object_like(type_of(parent)) && field_buffer(parent) &&
               in_buffer(current, field_buffer(parent))) {
        loc.kind = LOC_FIELD;
        loc.index = uint32_t(current - field_buffer(parent)->cells());
    } else {
        loc.kind = LOC_COPY;
    }
}

// The current value and parent found again after code ran.
const cell* relocate(location& loc, const cell* head_word, const cell*& parent) {
    parent = type_of(&loc.parent) == TYPE_UNSET ? nullptr : &loc.parent;
    switch (loc.kind) {
        case LOC_HEAD:
            parent = head_parent(head_word);
            return binding::value_cell(head_word);
        case LOC_STACK:
            return loc.stack_cell;
        case LOC_SERIES: {
            memory::series_buffer* b = series_buffer_of(&loc.parent);
            if (loc.index < b->length()) return b->cells() + loc.index;
            return &loc.current;
        }
        case LOC_FIELD: {
            memory::series_buffer* b = field_buffer(&loc.parent);
            if (b && loc.index < b->length()) return b->cells() + loc.index;
            return &loc.current;
        }
        default:
            return &loc.current;
    }
}

inline bool function_q(uint32_t t) {
    return t == TYPE_FUNCTION || t == TYPE_NATIVE || t == TYPE_ACTION || t == TYPE_ROUTINE;
}

}  // namespace

int32_t eval_path(const cell* path_in, int32_t pc, int32_t end, const cell* code, bool set, bool get,
                  bool sub, bool case_) {
    cell path = *path_in;
    collector::root_guard path_guard(&path);
    int32_t head = series_head(&path);
    if (head >= code_length(&path)) fire(err::script_empty_path);
    // A trace callback may cut the path short.
    if (trace::on(trace::EV_ENTER)) [[unlikely]] {
        trace::fire(trace::EV_ENTER, &path, head, nullptr, nullptr);
        if (head >= code_length(&path)) fire(err::script_empty_path);
    }
    if (trace::on(trace::EV_FETCH)) [[unlikely]] {
        trace::fire(trace::EV_FETCH, &path, head, nullptr, code_at(&path, head));
        if (head >= code_length(&path)) fire(err::script_empty_path);
    }

    cell first = *code_at(&path, head);
    collector::root_guard first_guard(&first);
    if (type_of(&first) != TYPE_WORD) fire(err::script_word_first, &path);
    const cell* current = binding::value_cell(&first);
    const cell* parent = head_parent(&first);
    uint32_t t = type_of(current);
    if (function_q(t)) {
        if (set) fire(err::script_invalid_path_set, &path);
        if (get) fire(err::script_invalid_path_get, &path);
        cell fn = *current;
        pc = eval_code(&fn, pc, end, code,
                       {.sub = sub, .path = &path, .path_index = head, .name = &first});
        if (pc < 0) [[unlikely]] return exits::NO_POSITION;
        if (trace::on(trace::EV_EXIT)) [[unlikely]]
            trace::fire(trace::EV_EXIT, &path, code_length(&path), nullptr, stack::last_pushed());
        return pc;
    }
    if (t == TYPE_UNSET) fire(err::script_unset_path, &path, &first);

    cell* top = stack::top();
    location loc;
    collector::root_guard current_guard(&loc.current);
    collector::root_guard parent_guard(&loc.parent);
    // A trace callback runs any code, as a paren does, so the current value
    // is found again by its location after it.
    auto traced = [&](uint32_t event, int32_t at, const cell* value, int32_t step) {
        record(loc, step, current, parent);
        trace::fire(event, &path, at, nullptr, value);
        current = relocate(loc, &first, parent);
    };
    if (trace::on(trace::EV_PUSH)) [[unlikely]] traced(trace::EV_PUSH, head, current, 0);
    cell item = first;
    for (int32_t k = head + 1; k < code_length(&path); k++) {
        cell element = *code_at(&path, k);
        if (trace::on(trace::EV_FETCH)) [[unlikely]] {
            traced(trace::EV_FETCH, k, &element, k - head - 1);
            if (k >= code_length(&path)) break;  // the callback cut the path here
            element = *code_at(&path, k);
        }
        const cell* selector = &element;
        if (type_of(&element) == TYPE_GET_WORD) {
            selector = binding::value_cell(&element);
        } else if (type_of(&element) == TYPE_PAREN) {
            record(loc, k - head - 1, current, parent);
            cell* slot = stack::push(&element);
            if (eval_block(slot, false)) [[unlikely]] return exits::NO_POSITION;
            *slot = slot[1];
            stack::st.top = slot + 1;
            selector = slot;
            current = relocate(loc, &first, parent);
        }
        cell sel = *selector;
        if (trace::on(trace::EV_PUSH)) [[unlikely]] {
            // A copy, guarded: the callback may change the word it came from.
            collector::root_guard sel_guard(&sel);
            traced(trace::EV_PUSH, k, &sel, k - head - 1);
        }
        if (type_of(&sel) == TYPE_UNSET) fire(err::script_invalid_path, &path, &element);
        bool last = k == code_length(&path) - 1;
        cell* value = set && last ? stack::arg(0) : nullptr;
        bool notify = set && last && k - head >= 2 && path_write::wanted(parent, current, &item);
        const cell* holder = current;
        current = actions::dispatch_eval_path(const_cast<cell*>(current), &sel, value, &path,
                                              const_cast<cell*>(parent), &item, k - head, case_,
                                              get, last, notify);
        // A datatype may leave the value it selects in the selector's own
        // cell (a series pick past the end does); it must outlive this step.
        if (current == &sel) [[unlikely]] current = stack::push(&sel);
        if (!set && !get && function_q(type_of(current))) {
            cell fn = *current;
            pc = eval_code(&fn, pc, end, code,
                           {.sub = sub, .path = &path, .path_index = k, .name = &element});
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            if (stack::top() != top + 1) [[unlikely]] {
                // Paren results or selected values lie below the call's
                // result: it goes where the caller looks for it.
                current = stack::last_pushed();
                break;
            }
            if (trace::on(trace::EV_EXIT)) [[unlikely]]
                trace::fire(trace::EV_EXIT, &path, code_length(&path), nullptr, stack::last_pushed());
            return pc;
        }
        item = element;
        parent = holder;
    }
    cell result = *current;
    if (trace::on(trace::EV_EXIT)) [[unlikely]] {
        collector::root_guard result_guard(&result);
        trace::fire(trace::EV_EXIT, &path, code_length(&path), nullptr, &result);
    }
    stack::st.top = top;
    if (sub) stack::push(&result);
    else stack::reset_to_last(&result);
    return pc;
}

}  // namespace zef::interpreter
