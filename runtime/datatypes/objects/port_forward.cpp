// Forwarding of the series and port actions to a port's actor object.
//
// Each action opens a function frame named by the action's own word and
// runs the actor's function of that name with the port and the action's
// arguments in a fixed order: refinements arrive as logic! values, a
// refinement's argument as its value or none, the /part and /dup counts
// that the stack entries already hold as numbers as integer! or none.
// Every argument is pushed on the argument stack before the call, so the
// collector sees it while the actor runs; nothing lives only in C++ locals
// across it. read and write are composed from open, copy, insert and close.
#include "runtime/core/names/context.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/port.h"
#include "runtime/datatypes/objects/port_internal.h"
#include "runtime/core/stack.h"
#include "runtime/base/evaluator.h"
#include "runtime/base/fire.h"
#include "runtime/core/names/symbol.h"

namespace zef::port::forward {

namespace {

// The actor's function for the action: the port's actor must be an
// object (access/invalid-port), and its field of the action's name must
// hold a function! (access/no-port-action with the word).
cell actor_function(const cell* port, const cell* word) {
    const cell* slot = field(port, "actor");
    if (!slot || type_of(slot) != TYPE_OBJECT) fire(err::access_invalid_port);
    cell actor = *slot;
    node ctx = object_context(&actor);
    int32_t i = object::find_symbol(ctx, word_symbol(word));
    cell fn = i >= 0 ? _context::values(ctx)[i] : NONE_CELL;
    if (type_of(&fn) != TYPE_FUNCTION) fire(err::access_no_port_action, word);
    return fn;
}

// One call of the actor: the port, then the arguments in the order the
// action hands them on, each pushed as it is named.
class actor_call {
public:
    explicit actor_call(const cell* port) : base_(stack::top()) { stack::push(port); }

    actor_call& value(const cell* v) {
        stack::push(v ? v : &NONE_CELL);
        return *this;
    }
    actor_call& flag(bool on) { return value(on ? &TRUE_CELL : &FALSE_CELL); }
    // A refinement with an argument: whether it was given, and its value.
    actor_call& refinement(const cell* arg) { return flag(arg != nullptr).value(arg); }
    // A count the stack entry already holds as a number: given, and the
    // integer! or none.
    actor_call& count(int32_t n, bool given) {
        cell c{TYPE_INTEGER, 0, uint32_t(n), 0};
        return flag(given).value(given ? &c : nullptr);
    }

    // Runs the actor's function and copies its result into the cell, which
    // lies below the pushed arguments; they are dropped afterwards.
    cell* run(uint32_t action, cell* result) {
        cell word = action_word(action);
        cell fn = actor_function(base_, &word);
        uint32_t n = uint32_t(stack::top() - base_);
        hooks.run_callback(&fn, &word, base_, n, result, trace::CAT_PORT);
        stack::pop(n);
        return result;
    }

private:
    cell* base_;
};

actor_call& search(actor_call& call, const search_options& how) {
    return call.refinement(how.part)
        .flag(how.only)
        .flag(how.case_sensitive)
        .flag(how.same)
        .flag(how.any)
        .refinement(how.with)
        .refinement(how.skip)
        .flag(how.last)
        .flag(how.reverse);
}

// The composed read and write share their open and copy calls; each
// answers in a scratch cell of its own.
void open_for(cell* port, bool write, bool seek, cell* scratch) {
    actor_call(port).flag(false).flag(false).flag(write).flag(seek).value(nullptr).run(ACT_OPEN,
                                                                                       scratch);
}
void copy_part(cell* port, cell* part, cell* result) {
    actor_call(port).refinement(part).flag(false).refinement(nullptr).run(ACT_COPY, result);
}

}  // namespace

template <uint32_t Action>
cell* direct() {
    return actor_call(stack::arg(0)).run(Action, stack::arg(0));
}
template <uint32_t Action>
cell* direct_second() {
    return actor_call(stack::arg(0)).value(stack::arg(1)).run(Action, stack::arg(0));
}
template <uint32_t Action>
cell* one(cell* port) {
    return actor_call(port).run(Action, port);
}
template <uint32_t Action>
cell* two(cell* port, cell* other) {
    return actor_call(port).value(other).run(Action, port);
}
template <uint32_t Action>
cell* append(cell* port, cell* value, int32_t part, bool only, int32_t dup, bool) {
    return actor_call(port).value(value).count(part, part >= 0).flag(only).count(dup, dup > 1).run(
        Action, port);
}

template cell* direct<ACT_BACK>();
template cell* direct<ACT_HEAD>();
template cell* direct<ACT_HEAD_Q>();
template cell* direct<ACT_INDEX_Q>();
template cell* direct<ACT_NEXT>();
template cell* direct<ACT_TAIL>();
template cell* direct<ACT_TAIL_Q>();
template cell* direct_second<ACT_AT>();
template cell* direct_second<ACT_SKIP>();
template cell* one<ACT_CLEAR>(cell*);
template cell* one<ACT_CREATE>(cell*);
template cell* one<ACT_CLOSE>(cell*);
template cell* one<ACT_DELETE>(cell*);
template cell* one<ACT_QUERY>(cell*);
template cell* one<ACT_UPDATE>(cell*);
template cell* two<ACT_SWAP>(cell*, cell*);
template cell* two<ACT_RENAME>(cell*, cell*);
template cell* append<ACT_APPEND>(cell*, cell*, int32_t, bool, int32_t, bool);
template cell* append<ACT_INSERT>(cell*, cell*, int32_t, bool, int32_t, bool);

cell* change(cell* port, cell* value, int32_t part, bool only, int32_t dup) {
    return append<ACT_CHANGE>(port, value, part, only, dup, false);
}

cell* copy(cell* port, cell* result, cell* part, bool deep, cell* types) {
    return actor_call(port).refinement(part).flag(deep).refinement(types).run(ACT_COPY, result);
}

cell* find(cell* port, cell* value, const search_options& how) {
    actor_call call(port);
    search(call.value(value), how).flag(how.tail).flag(how.match);
    return call.run(ACT_FIND, port);
}

cell* select(cell* port, cell* value, const search_options& how) {
    actor_call call(port);
    search(call.value(value), how);
    return call.run(ACT_SELECT, port);
}

// The integer the actor answered; any other answer is none.
int32_t length_q(cell* port) {
    cell* result = stack::push(&NONE_CELL);
    actor_call(port).run(ACT_LENGTH_Q, result);
    int32_t n = type_of(result) == TYPE_INTEGER ? cell_ops::get_int(result) : -1;
    stack::pop(1);
    return n < 0 ? -1 : n;
}

cell* move(cell* port, cell* target, cell* part) {
    return actor_call(port).value(target).refinement(part).run(ACT_MOVE, port);
}
cell* pick(cell* port, int32_t, cell* boxed) {
    return actor_call(port).value(boxed).run(ACT_PICK, port);
}
cell* poke(cell* port, int32_t, cell* data, cell* boxed) {
    return actor_call(port).value(boxed).value(data).run(ACT_POKE, port);
}
cell* put(cell* port, cell* key, cell* value, bool case_) {
    return actor_call(port).value(key).value(value).flag(case_).run(ACT_PUT, port);
}
cell* remove(cell* port, cell* part, cell*) {
    return actor_call(port).refinement(part).run(ACT_REMOVE, port);
}
cell* reverse(cell* port, cell* part, cell*) {
    return actor_call(port).refinement(part).run(ACT_REVERSE, port);
}
cell* sort(cell* port, bool case_, cell* skip, cell* comparator, cell* part, bool all,
           bool reverse, bool stable) {
    return actor_call(port)
        .flag(case_)
        .refinement(skip)
        .refinement(comparator)
        .refinement(part)
        .flag(all)
        .flag(reverse)
        .flag(stable)
        .run(ACT_SORT, port);
}
cell* take(cell* port, cell* part, bool deep, bool last) {
    return actor_call(port).refinement(part).flag(deep).flag(last).run(ACT_TAKE, port);
}
cell* trim(cell* port, bool head, bool tail, bool auto_, bool lines, bool all, cell* with) {
    return actor_call(port)
        .flag(head)
        .flag(tail)
        .flag(auto_)
        .flag(lines)
        .flag(all)
        .refinement(with)
        .run(ACT_TRIM, port);
}
cell* modify(cell* port, cell* field, cell* value, bool case_) {
    return actor_call(port).value(field).value(value).flag(case_).run(ACT_MODIFY, port);
}
cell* open(cell* port, bool new_, bool read, bool write, bool seek, cell* allow) {
    return actor_call(port).flag(new_).flag(read).flag(write).flag(seek).value(allow).run(ACT_OPEN,
                                                                                          port);
}

// open (with the seek flag when /seek is given), copy with the /part
// argument, close; the copy's answer is read's. The other refinements
// are not handed on.
cell* read(cell* port, cell* part, cell* seek, bool, bool, bool, cell*) {
    cell* result = stack::push(&NONE_CELL);
    cell* scratch = stack::push(&NONE_CELL);
    open_for(port, false, seek != nullptr, scratch);
    copy_part(port, part, result);
    one<ACT_CLOSE>(stack::push(port));
    *port = *result;
    stack::pop(3);
    return port;
}

// open for writing, insert of the data (an integer /part as its count),
// copy with the /part argument, close; the copy's answer is write's.
cell* write(cell* port, cell* data, bool, bool, bool, bool, cell* part, cell* seek, cell*,
            cell*) {
    cell* result = stack::push(&NONE_CELL);
    cell* scratch = stack::push(&NONE_CELL);
    open_for(port, true, seek != nullptr, scratch);
    bool counted = part && type_of(part) == TYPE_INTEGER;
    int32_t count = counted ? cell_ops::get_int(part) : -1;
    actor_call(port).value(data).count(count, counted).flag(false).count(0, false).run(ACT_INSERT,
                                                                                      scratch);
    copy_part(port, part, result);
    one<ACT_CLOSE>(stack::push(port));
    *port = *result;
    stack::pop(3);
    return port;
}

}  // namespace zef::port::forward
