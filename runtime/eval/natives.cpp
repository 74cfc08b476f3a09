#include "runtime/eval/natives.h"

#include <iterator>

#include "runtime/block.h"
#include "runtime/collector.h"
#include "runtime/datatypes/logic.h"
#include "runtime/eval/interpreter.h"

namespace zef::natives {

state nt;

void add_entries(uint32_t count, const entry_fn* list) {
    for (uint32_t i = 0; i < count && nt.count <= TABLE_SLOTS; i++) nt.table[nt.count++] = list[i];
}

namespace {

void mark_roots() {
    collector::mark_block_cell(&nt.print_buffer);
    collector::mark_cells(std::begin(nt.first_natives), std::end(nt.first_natives));
}

cell* first_slot(const cell* value) {
    uint32_t i = value->data1;
    return type_of(value) == TYPE_NATIVE && i <= TABLE_SLOTS ? nt.first_natives + i : nullptr;
}

// Entries of two cached argument specs: typesets (their mode in header
// bits 20-21), refinements and the closing refinement count.
bool entry_within(const cell* made, const cell* own) {
    if (type_of(made) != type_of(own)) return false;
    switch (type_of(made)) {
        case TYPE_TYPESET:
            return ((made->header ^ own->header) & (3u << 20)) == 0 &&
                   (made->data1 & ~own->data1) == 0 && (made->data2 & ~own->data2) == 0 &&
                   (made->data3 & ~own->data3) == 0;
        case TYPE_REFINEMENT:
            return made->data3 == own->data3;
        case TYPE_INTEGER:
            return made->data1 == own->data1;
        default:
            return false;
    }
}

}  // namespace

void init_table() {
    static const entry_fn list[NATIVE_COUNT] = {
        if_star,
        unless_star,
        either_star,
        any_star,
        all_star,
        while_star,
        until_star,
        loop_star,
        repeat_star,
        forever_star,
        foreach_star,
        forall_star,
        remove_each_star,
        func_star,
        function_star,
        does_star,
        has_star,
        switch_star,
        case_star,
        do_star,
        get_star,
        set_star,
        print_star,
        prin_star,
        equal_q_star,
        not_equal_q_star,
        strict_equal_q_star,
        lesser_q_star,
        greater_q_star,
        lesser_or_equal_q_star,
        greater_or_equal_q_star,
        same_q_star,
        not_star,
        type_q_star,
        reduce_star,
        compose_star,
        stats_star,
        bind_star,
        in_star,
        parse_star,
        union_star,
        intersect_star,
        unique_star,
        difference_star,
        exclude_star,
        complement_q_star,
        dehex_star,
        enhex_star,
        negative_q_star,
        positive_q_star,
        max_star,
        min_star,
        shift_star,
        to_hex_star,
        sine_star,
        cosine_star,
        tangent_star,
        arcsine_star,
        arccosine_star,
        arctangent_star,
        arctangent2_star,
        NaN_q_star,
        log_2_star,
        log_10_star,
        log_e_star,
        exp_star,
        square_root_star,
        construct_star,
        value_q_star,
        try_star,
        uppercase_star,
        lowercase_star,
        as_pair_star,
        as_point2D_star,
        as_point3D_star,
        as_money_star,
        break_star,
        continue_star,
        exit_star,
        return_star,
        throw_star,
        catch_star,
        extend_star,
        debase_star,
        to_local_file_star,
        wait_star,
        checksum_star,
        unset_star,
        new_line_star,
        new_line_q_star,
        enbase_star,
        context_q_star,
        set_env_star,
        get_env_star,
        list_env_star,
        now_star,
        sign_q_star,
        as_star,
        call_star,
        zero_q_star,
        size_q_star,
        browse_star,
        compress_star,
        decompress_star,
        recycle_star,
        transcode_star,
        apply_star,
        do_codec_star,
    };
    nt.count = 1;
    block::make_at(&nt.print_buffer, int32_t(PRINT_BUFFER_CELLS));
    for (cell& c : nt.first_natives) c = NONE_CELL;
    collector::add_root_marker(mark_roots);
    add_entries(NATIVE_COUNT, list);
}

uint32_t index_of(entry_fn e) {
    if (!e) return 0;
    for (uint32_t i = 1; i < nt.count; i++)
        if (nt.table[i] == e) return i;
    return 0;
}

void remember_first(const cell* value) {
    cell* slot = first_slot(value);
    if (slot && type_of(slot) == TYPE_NONE) *slot = *value;
}

bool takes_entry_arguments(const cell* value) {
    const cell* own = first_slot(value);
    if (!own || type_of(own) == TYPE_NONE || own->data2 == value->data2) return true;
    // Making the cached specs may collect: the nodes are read after both.
    interpreter::cached_spec(value);
    interpreter::cached_spec(own);
    memory::series_buffer* made = memory::buffer(interpreter::cached_spec(value));
    memory::series_buffer* first = memory::buffer(interpreter::cached_spec(own));
    uint32_t n = made->length();
    if (n != first->length()) return false;
    for (uint32_t i = 0; i < n; i++)
        if (!entry_within(made->cells() + i, first->cells() + i)) return false;
    return true;
}

}  // namespace zef::natives
