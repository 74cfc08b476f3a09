#include "runtime/eval/natives.h"

#include "runtime/block.h"
#include "runtime/collector.h"

namespace zef::natives {

state nt;

void add_entries(uint32_t count, const entry_fn* list) {
    for (uint32_t i = 0; i < count && nt.count <= TABLE_SLOTS; i++) nt.table[nt.count++] = list[i];
}

namespace {

void mark_print_buffer() { collector::mark_block_cell(&nt.print_buffer); }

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
    collector::add_root_marker(mark_print_buffer);
    add_entries(NATIVE_COUNT, list);
}

uint32_t index_of(entry_fn e) {
    if (!e) return 0;
    for (uint32_t i = 1; i < nt.count; i++)
        if (nt.table[i] == e) return i;
    return 0;
}

}  // namespace zef::natives
