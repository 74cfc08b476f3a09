// The natives table: 120 entry-point slots indexed from 1, of which 1 to
// 108 are filled at start-up in the fixed order below. The index is a
// native's identity outside the running program (the boot image and zefbin
// store a native! as its index); the order is neither alphabetical nor the
// order in which the boot code defines the native words.
//
// Calling convention: the current frame holds the native's arguments, the
// mandatory ones from cell 0 in spec order, then the arguments of the
// refinements given. `check` asks the native to test its arguments' types
// first (compiled-style callers that do not know them); the interpreter has
// already checked and passes false. `refs` holds one integer per refinement
// of the spec, in spec order: -1 when not given, else the cell index of the
// refinement's first argument (any non-negative value for a refinement
// without arguments). The native stores its result in cell 0.
//
// The returned value is 0, or the code of a pending exit (break, continue,
// return, exit; see eval/exits.h) that the native hands outward: a native
// that evaluates code returns what the evaluation reported unless the exit
// is its own to take.
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace zef::natives {

constexpr uint32_t TABLE_SLOTS = 120;
constexpr uint32_t NATIVE_COUNT = 108;
constexpr uint32_t PRINT_BUFFER_CELLS = 32;
// The comparison natives, in their table order: equal?, not-equal?,
// strict-equal?, lesser?, greater?, lesser-or-equal?, greater-or-equal?.
constexpr uint32_t INDEX_EQUAL_Q = 25;
constexpr uint32_t INDEX_GREATER_OR_EQUAL_Q = 31;
constexpr uint32_t INDEX_EXIT = 79;
constexpr uint32_t INDEX_RETURN = 80;

using entry_fn = uint32_t (*)(bool check, const int32_t* refs);

struct state {
    entry_fn table[TABLE_SLOTS + 1];  // indexed from 1
    uint32_t count;                   // the next free index
    cell print_buffer;                // a block print and prin reuse
};

extern state nt;

void init_table();
void add_entries(uint32_t count, const entry_fn* list);

// The entry of a table index; null for an empty slot (109-120) or an index
// outside the table, which makers and decoders of native! values refuse.
inline entry_fn entry(uint32_t index) {
    return index >= 1 && index <= TABLE_SLOTS ? nt.table[index] : nullptr;
}
// The table index of an entry point, 0 when it is none.
uint32_t index_of(entry_fn e);

// The entry points, in table order.
uint32_t if_star(bool check, const int32_t* refs);  // 1 if
uint32_t unless_star(bool check, const int32_t* refs);  // 2 unless
uint32_t either_star(bool check, const int32_t* refs);  // 3 either
uint32_t any_star(bool check, const int32_t* refs);  // 4 any
uint32_t all_star(bool check, const int32_t* refs);  // 5 all
uint32_t while_star(bool check, const int32_t* refs);  // 6 while
uint32_t until_star(bool check, const int32_t* refs);  // 7 until
uint32_t loop_star(bool check, const int32_t* refs);  // 8 loop
uint32_t repeat_star(bool check, const int32_t* refs);  // 9 repeat
uint32_t forever_star(bool check, const int32_t* refs);  // 10 forever
uint32_t foreach_star(bool check, const int32_t* refs);  // 11 foreach
uint32_t forall_star(bool check, const int32_t* refs);  // 12 forall
uint32_t remove_each_star(bool check, const int32_t* refs);  // 13 remove-each
uint32_t func_star(bool check, const int32_t* refs);  // 14 func
uint32_t function_star(bool check, const int32_t* refs);  // 15 function
uint32_t does_star(bool check, const int32_t* refs);  // 16 does
uint32_t has_star(bool check, const int32_t* refs);  // 17 has
uint32_t switch_star(bool check, const int32_t* refs);  // 18 switch
uint32_t case_star(bool check, const int32_t* refs);  // 19 case
uint32_t do_star(bool check, const int32_t* refs);  // 20 do
uint32_t get_star(bool check, const int32_t* refs);  // 21 get
uint32_t set_star(bool check, const int32_t* refs);  // 22 set
uint32_t print_star(bool check, const int32_t* refs);  // 23 print
uint32_t prin_star(bool check, const int32_t* refs);  // 24 prin
uint32_t equal_q_star(bool check, const int32_t* refs);  // 25 equal?
uint32_t not_equal_q_star(bool check, const int32_t* refs);  // 26 not-equal?
uint32_t strict_equal_q_star(bool check, const int32_t* refs);  // 27 strict-equal?
uint32_t lesser_q_star(bool check, const int32_t* refs);  // 28 lesser?
uint32_t greater_q_star(bool check, const int32_t* refs);  // 29 greater?
uint32_t lesser_or_equal_q_star(bool check, const int32_t* refs);  // 30 lesser-or-equal?
uint32_t greater_or_equal_q_star(bool check, const int32_t* refs);  // 31 greater-or-equal?
uint32_t same_q_star(bool check, const int32_t* refs);  // 32 same?
uint32_t not_star(bool check, const int32_t* refs);  // 33 not
uint32_t type_q_star(bool check, const int32_t* refs);  // 34 type?
uint32_t reduce_star(bool check, const int32_t* refs);  // 35 reduce
uint32_t compose_star(bool check, const int32_t* refs);  // 36 compose
uint32_t stats_star(bool check, const int32_t* refs);  // 37 stats
uint32_t bind_star(bool check, const int32_t* refs);  // 38 bind
uint32_t in_star(bool check, const int32_t* refs);  // 39 in
uint32_t parse_star(bool check, const int32_t* refs);  // 40 parse
uint32_t union_star(bool check, const int32_t* refs);  // 41 union
uint32_t intersect_star(bool check, const int32_t* refs);  // 42 intersect
uint32_t unique_star(bool check, const int32_t* refs);  // 43 unique
uint32_t difference_star(bool check, const int32_t* refs);  // 44 difference
uint32_t exclude_star(bool check, const int32_t* refs);  // 45 exclude
uint32_t complement_q_star(bool check, const int32_t* refs);  // 46 complement?
uint32_t dehex_star(bool check, const int32_t* refs);  // 47 dehex
uint32_t enhex_star(bool check, const int32_t* refs);  // 48 enhex
uint32_t negative_q_star(bool check, const int32_t* refs);  // 49 negative?
uint32_t positive_q_star(bool check, const int32_t* refs);  // 50 positive?
uint32_t max_star(bool check, const int32_t* refs);  // 51 max
uint32_t min_star(bool check, const int32_t* refs);  // 52 min
uint32_t shift_star(bool check, const int32_t* refs);  // 53 shift
uint32_t to_hex_star(bool check, const int32_t* refs);  // 54 to-hex
uint32_t sine_star(bool check, const int32_t* refs);  // 55 sine
uint32_t cosine_star(bool check, const int32_t* refs);  // 56 cosine
uint32_t tangent_star(bool check, const int32_t* refs);  // 57 tangent
uint32_t arcsine_star(bool check, const int32_t* refs);  // 58 arcsine
uint32_t arccosine_star(bool check, const int32_t* refs);  // 59 arccosine
uint32_t arctangent_star(bool check, const int32_t* refs);  // 60 arctangent
uint32_t arctangent2_star(bool check, const int32_t* refs);  // 61 arctangent2
uint32_t NaN_q_star(bool check, const int32_t* refs);  // 62 NaN?
uint32_t log_2_star(bool check, const int32_t* refs);  // 63 log-2
uint32_t log_10_star(bool check, const int32_t* refs);  // 64 log-10
uint32_t log_e_star(bool check, const int32_t* refs);  // 65 log-e
uint32_t exp_star(bool check, const int32_t* refs);  // 66 exp
uint32_t square_root_star(bool check, const int32_t* refs);  // 67 square-root
uint32_t construct_star(bool check, const int32_t* refs);  // 68 construct
uint32_t value_q_star(bool check, const int32_t* refs);  // 69 value?
uint32_t try_star(bool check, const int32_t* refs);  // 70 try
uint32_t uppercase_star(bool check, const int32_t* refs);  // 71 uppercase
uint32_t lowercase_star(bool check, const int32_t* refs);  // 72 lowercase
uint32_t as_pair_star(bool check, const int32_t* refs);  // 73 as-pair
uint32_t as_point2D_star(bool check, const int32_t* refs);  // 74 as-point2D
uint32_t as_point3D_star(bool check, const int32_t* refs);  // 75 as-point3D
uint32_t as_money_star(bool check, const int32_t* refs);  // 76 as-money
uint32_t break_star(bool check, const int32_t* refs);  // 77 break
uint32_t continue_star(bool check, const int32_t* refs);  // 78 continue
uint32_t exit_star(bool check, const int32_t* refs);  // 79 exit
uint32_t return_star(bool check, const int32_t* refs);  // 80 return
uint32_t throw_star(bool check, const int32_t* refs);  // 81 throw
uint32_t catch_star(bool check, const int32_t* refs);  // 82 catch
uint32_t extend_star(bool check, const int32_t* refs);  // 83 extend
uint32_t debase_star(bool check, const int32_t* refs);  // 84 debase
uint32_t to_local_file_star(bool check, const int32_t* refs);  // 85 to-local-file
uint32_t wait_star(bool check, const int32_t* refs);  // 86 wait
uint32_t checksum_star(bool check, const int32_t* refs);  // 87 checksum
uint32_t unset_star(bool check, const int32_t* refs);  // 88 unset
uint32_t new_line_star(bool check, const int32_t* refs);  // 89 new-line
uint32_t new_line_q_star(bool check, const int32_t* refs);  // 90 new-line?
uint32_t enbase_star(bool check, const int32_t* refs);  // 91 enbase
uint32_t context_q_star(bool check, const int32_t* refs);  // 92 context?
uint32_t set_env_star(bool check, const int32_t* refs);  // 93 set-env
uint32_t get_env_star(bool check, const int32_t* refs);  // 94 get-env
uint32_t list_env_star(bool check, const int32_t* refs);  // 95 list-env
uint32_t now_star(bool check, const int32_t* refs);  // 96 now
uint32_t sign_q_star(bool check, const int32_t* refs);  // 97 sign?
uint32_t as_star(bool check, const int32_t* refs);  // 98 as
uint32_t call_star(bool check, const int32_t* refs);  // 99 call
uint32_t zero_q_star(bool check, const int32_t* refs);  // 100 zero?
uint32_t size_q_star(bool check, const int32_t* refs);  // 101 size?
uint32_t browse_star(bool check, const int32_t* refs);  // 102 browse
uint32_t compress_star(bool check, const int32_t* refs);  // 103 compress
uint32_t decompress_star(bool check, const int32_t* refs);  // 104 decompress
uint32_t recycle_star(bool check, const int32_t* refs);  // 105 recycle
uint32_t transcode_star(bool check, const int32_t* refs);  // 106 transcode
uint32_t apply_star(bool check, const int32_t* refs);  // 107 apply
uint32_t do_codec_star(bool check, const int32_t* refs);  // 108 do-codec

}  // namespace zef::natives
