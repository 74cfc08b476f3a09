// Natives whose own component has not been built yet: each raises
// internal/not-done until its real entry replaces the line here.
#include "runtime/eval/natives.h"
#include "runtime/fire.h"

namespace zef::natives {

// The parameters are unnamed because neither is read: the error comes before any argument check,
// whatever the caller passes. The body has no return statement, so it relies on fire never coming
// back.
#define PENDING(name) \
    uint32_t name(bool, const int32_t*) { fire(err::internal_not_done); }

// Each name must match an entry declared from natives.def, since DEFINITIONS takes its address for
// the table. A program may hold one definition per name, so a line here cannot be linked beside a
// real entry.
PENDING(if_star)
PENDING(unless_star)
PENDING(either_star)
PENDING(any_star)
PENDING(all_star)
PENDING(while_star)
PENDING(until_star)
PENDING(loop_star)
PENDING(repeat_star)
PENDING(forever_star)
PENDING(foreach_star)
PENDING(forall_star)
PENDING(remove_each_star)
PENDING(func_star)
PENDING(function_star)
PENDING(does_star)
PENDING(has_star)
PENDING(switch_star)
PENDING(case_star)
PENDING(do_star)
PENDING(get_star)
PENDING(set_star)
PENDING(type_q_star)
PENDING(reduce_star)
PENDING(compose_star)
PENDING(bind_star)
PENDING(in_star)
PENDING(parse_star)
PENDING(dehex_star)
PENDING(enhex_star)
PENDING(construct_star)
PENDING(value_q_star)
PENDING(try_star)
PENDING(as_money_star)
PENDING(break_star)
PENDING(continue_star)
PENDING(exit_star)
PENDING(return_star)
PENDING(throw_star)
PENDING(catch_star)
PENDING(extend_star)
PENDING(debase_star)
PENDING(to_local_file_star)
PENDING(checksum_star)
PENDING(unset_star)
PENDING(enbase_star)
PENDING(context_q_star)
PENDING(compress_star)
PENDING(decompress_star)
PENDING(apply_star)
PENDING(do_codec_star)

#undef PENDING

}  // namespace zef::natives
