// The non-local exit natives. break, continue, return and exit find their
// target on the call stack and report a pending exit; throw carries a
// value and a name to the nearest catch frame as the C++ exception; catch
// and try open the frames that stop a throw or an error and turn what
// arrives into their result.
//
// When catch or try takes an exit, the unwinding has already left the
// stacks at its own frame record: the handler only pops that record, so
// the native's frame is current again with the value as its result.
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/slots.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"
#include "runtime/eval/trace.h"

namespace zef::natives {

namespace {

constexpr uint64_t WORD_ONLY = types_of({TYPE_WORD});
constexpr uint64_t WORD_OR_BLOCK = types_of({TYPE_WORD, TYPE_BLOCK});

// Evaluates the block in the catch or try frame just opened; on the normal
// path the frame is closed with the block's value as the native's.
inline uint32_t eval_in_region(const cell* block) {
    if (uint32_t code = interpreter::eval_block(block, true)) return code;
    stack::unwind_last();
    return 0;
}

// Pops the native's own catch or try record and makes `value` the native's
// result.
void close_region(stack::frame* region, cell* base, const cell* value) {
    cell v = *value;
    stack::st.frame_top = region;
    stack::st.arguments = base;
    stack::st.top = base + 1;
    *base = v;
}

// Whether a throw's name (a word!, or unset! for an unnamed throw) is
// accepted by catch/name: the name word, or any word of the names block,
// compared by canonical symbol. Every element of a names block must be a
// word!, checked when a throw arrives.
bool name_accepted(const cell* names, const cell* thrown) {
    if (type_of(names) == TYPE_BLOCK) {
        int32_t n = block::zs_length(names);
        for (int32_t i = 0; i < n; i++) {
            const cell* w = block::zs_abs_at(names, uint32_t(series_head(names) + i));
            if (type_of(w) != TYPE_WORD) {
                // The throw ends here, in an error of catch's own.
                stack::st.pending_throw_frame = nullptr;
                cell all = *names;
                fire(err::script_invalid_refine_arg, words::global(words::W_NAME), &all);
            }
        }
    }
    if (type_of(thrown) != TYPE_WORD) return false;
    uint32_t s = symbol::resolve(word_symbol(thrown));
    if (type_of(names) == TYPE_WORD) return symbol::resolve(word_symbol(names)) == s;
    int32_t n = block::zs_length(names);
    for (int32_t i = 0; i < n; i++)
        if (symbol::resolve(word_symbol(block::zs_abs_at(names, uint32_t(series_head(names) + i)))) == s)
            return true;
    return false;
}

// Where the throw in progress was raised. A throw that catch/name passes
// on is searched for again from the catch, whose code is current by then:
// when it finds no catch, the error must still show the code that threw.
cell* throw_position() {
    static const uint32_t slot = slots::store(&UNSET_CELL);
    return slots::get(slot);
}

}  // namespace

uint32_t break_star(bool, const int32_t* refs) { return stack::throw_break(refs[0] >= 0, false); }

uint32_t continue_star(bool, const int32_t*) { return stack::throw_break(false, true); }

uint32_t exit_star(bool, const int32_t*) { return stack::throw_return(false); }

uint32_t return_star(bool, const int32_t*) { return stack::throw_return(true); }

// The frame always holds [value name]: an unnamed throw's name is unset.
uint32_t throw_star(bool check, const int32_t* refs) {
    if (check) check_arg(refs[0], 2, WORD_ONLY);
    if (trace::on(trace::EV_THROW)) [[unlikely]]
        trace::fire(trace::EV_THROW, nullptr, -1, nullptr, stack::arguments());
    if (refs[0] < 0) {
        stack::st.top = stack::arguments() + 1;
        stack::push(&UNSET_CELL);
    }
    *throw_position() = interpreter::in.position;
    stack::throw_value(THROW_THROW);
}

// A throw that catch/name does not accept goes on to the next catch with
// the same value and name: they are moved into the native's own frame,
// which the search then starts below.
uint32_t catch_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, BLOCK_ONLY);
        check_arg(refs[0], 2, WORD_OR_BLOCK);
    }
    cell* base = stack::arguments();
    cell* block = stack::arg(0);
    stack::mark_catch(interpreter::in.body_word);
    stack::frame* region = stack::top_frame();
    try {
        if (uint32_t code = eval_in_region(block)) return code;
    } catch (const unwind& u) {
        if (u.code != THROW_THROW) throw;
        cell* caught = stack::arguments();  // [value name], in the catch frame
        if (refs[0] >= 0 && !name_accepted(base + refs[0], caught + 1)) {
            cell value = caught[0];
            cell name = caught[1];
            stack::st.frame_top = region;
            stack::st.arguments = base;
            base[0] = value;
            base[1] = name;
            stack::st.top = base + 2;
            interpreter::in.position = *throw_position();
            stack::throw_value(THROW_THROW);
        }
        exits::clear();
        *throw_position() = UNSET_CELL;
        // The throw has ended here: a later error must not be put down to
        // the call that threw, whose record may be reused by then.
        stack::st.pending_throw_frame = nullptr;
        close_region(region, base, caught);
    }
    if (trace::on(trace::EV_CATCH)) [[unlikely]]
        trace::fire(trace::EV_CATCH, nullptr, -1, nullptr, stack::arguments());
    return 0;
}

// Without /all a break, continue, return or exit passes through try to its
// target, and a throw to its catch; with /all the barrier has already
// turned every one of them into an error before it got here.
uint32_t try_star(bool check, const int32_t* refs) {
    check_args(check, {BLOCK_ONLY});
    bool all = refs[0] >= 0;
    bool keep = refs[1] >= 0;
    cell* base = stack::arguments();
    cell* block = stack::arg(0);
    if (all) stack::mark_barrier(words::global(words::W_TRY));
    else stack::mark_try(words::global(words::W_TRY));
    stack::frame* region = stack::top_frame();
    try {
        if (uint32_t code = eval_in_region(block)) return code;
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) throw;
        close_region(region, base, exits::catch_error(region));
        // The calls that led to the error are popped from here on, and
        // their records reused: they are listed now, while they are there.
        if (keep) error::fill_stack(base);
        else error::fill_calls(base);
    }
    exits::clear();
    return 0;
}

}  // namespace zef::natives
