// The routines of the zefbin codec object: encode* and decode of
// system/codecs/zefbin. Both take their argument cells and answer the cell
// of their result.
#include "library/routines.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/zefbin/zefbin.h"
#include "runtime/eval/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value encode_star(const machine_value* args) {
    bool compact = type_of(args[1].c) == TYPE_LOGIC && logic_value(args[1].c) != 0;
    return answer_cell(zefbin::encode(args[0].c, compact));
}

// A payload of 10 bytes or fewer cannot hold a header and a body; it is
// refused before the header is looked at. One decoded value is the result
// itself, any other number of them the block.
constexpr int32_t SHORTEST_CONTAINER = 11;

machine_value decode_r(const machine_value* args) {
    cell* payload = args[0].c;
    if (type_of(payload) != TYPE_BINARY || block::zs_length(payload) < 0 ||
        int32_t(series_buffer_of(payload)->used()) - series_head(payload) < SHORTEST_CONTAINER)
        fire(err::script_invalid_data, payload);
    cell* out = block::push_only_star(1);
    zefbin::zb.codec_q = true;
    memory::series_buffer* b = series_buffer_of(payload);
    const uint8_t* data = b->head_ptr() + series_head(payload);
    zefbin::decode(data, b->used() - uint32_t(series_head(payload)), out, true, payload);
    if (series_buffer_of(out)->length() == 1) return answer_cell(block::zs_abs_at(out, 0));
    return answer_cell(out);
}

const routine_def ZEFBIN_ROUTINES[] = {
    {"encode*", encode_star},
    {"decode", decode_r},
};

}  // namespace

routine_table zefbin_routines() {
    return {ZEFBIN_ROUTINES, uint32_t(sizeof ZEFBIN_ROUTINES / sizeof ZEFBIN_ROUTINES[0])};
}

}  // namespace zef::library
