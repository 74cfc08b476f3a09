// The set operation natives: one core checks that the two sets can meet
// and hands them to the set algorithm of the first one's datatype, which
// leaves a new set in the result slot (the arguments stay as they were).
// difference also measures the time between two dates.
#include "runtime/base/fire.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/numbers/date.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/time.h"
#include "runtime/datatypes/series/bitset.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/typeset.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"

namespace zef::natives {

namespace {

constexpr uint64_t BLOCK_SETS = types_of({TYPE_BLOCK, TYPE_HASH});
constexpr uint64_t SETS = BLOCK_SETS | types_of({TYPE_STRING, TYPE_BITSET, TYPE_TYPESET});

// The time between two dates: whole days as 24 hours each, plus the
// difference of their times of day.
void date_difference(cell* a, const cell* b) {
    double days = double(date::to_days(date_bits(a))) - double(date::to_days(date_bits(b)));
    double seconds = cell_ops::get_double(a) - cell_ops::get_double(b);
    time::make_at(days * date::SECONDS_PER_DAY + seconds, a);
}

// refs[0] is /case, refs[1] /skip with its size.
uint32_t set_operation(bool check, const int32_t* refs, int op) {
    bool single = op == OP_UNIQUE;
    if (check) {
        check_arg(0, 0, single ? BLOCK_SETS | types_of({TYPE_STRING})
                               : SETS | (op == OP_DIFFERENCE ? types_of({TYPE_DATE}) : 0));
        if (!single) check_arg(1, 1, SETS | (op == OP_DIFFERENCE ? types_of({TYPE_DATE}) : 0));
        check_arg(refs[1], single ? 1 : 2, types_of({TYPE_INTEGER}));
    }
    cell* set1 = stack::arg(0);
    if (!single) {
        // Blocks and hashes mix; every other set meets only its own kind.
        cell* set2 = stack::arg(1);
        bool blocks = type_in(set1, BLOCK_SETS);
        if (blocks ? !type_in(set2, BLOCK_SETS) : type_of(set1) != type_of(set2)) {
            cell t1, t2;
            datatype::make_at(&t1, type_of(set1));
            datatype::make_at(&t2, type_of(set2));
            fire(err::script_expect_val, &t1, &t2);
        }
    }
    bool case_ = refs[0] != -1;
    cell* skip = refs[1] == -1 ? nullptr : stack::arg(refs[1]);
    switch (type_of(set1)) {
        case TYPE_BLOCK: case TYPE_HASH:
            block::set_operation(case_, skip, op);
            return 0;
        case TYPE_TYPESET:
            typeset::bitwise_op(op);
            return 0;
        case TYPE_BITSET:
            bitset::bitwise_op(op);
            return 0;
        case TYPE_STRING:
            string::set_operation(case_, skip, op);
            return 0;
        case TYPE_DATE:
            if (op == OP_DIFFERENCE) {
                date_difference(set1, stack::arg(1));
                return 0;
            }
            runtime::fire_expect_arg(set1, 1);
        default:
            runtime::fire_expect_arg(set1, 0);
    }
}

}  // namespace

uint32_t union_star(bool check, const int32_t* refs) { return set_operation(check, refs, OP_UNION); }
uint32_t intersect_star(bool check, const int32_t* refs) {
    return set_operation(check, refs, OP_INTERSECT);
}
uint32_t unique_star(bool check, const int32_t* refs) { return set_operation(check, refs, OP_UNIQUE); }
uint32_t difference_star(bool check, const int32_t* refs) {
    return set_operation(check, refs, OP_DIFFERENCE);
}
uint32_t exclude_star(bool check, const int32_t* refs) {
    return set_operation(check, refs, OP_EXCLUDE);
}

// Its own type test whatever `check` says: only a bitset has the flag.
uint32_t complement_q_star(bool, const int32_t*) {
    cell* bits = stack::arg(0);
    if (type_of(bits) != TYPE_BITSET) runtime::fire_expect_arg(bits, 0);
    logic::make_at(bits, bitset::complemented_q(bits));
    return 0;
}

}  // namespace zef::natives
