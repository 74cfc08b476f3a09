// Function application: the cached argument spec, argument fetching in
// every call mode, refinements from a path, and running natives, actions
// and interpreted function bodies.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/datatypes/objects/routine.h"
#include "runtime/datatypes/series/typeset_bits.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/call_internal.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/fastops.h"
#include "runtime/eval/infix_fast.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/trace.h"

namespace zef::interpreter {

namespace {

// Argument modes of a cached-spec entry (header bits 20-21 of its typeset).
enum arg_mode : uint32_t { MODE_WORD = 0, MODE_GET = 1, MODE_LIT = 2, MODE_RETURN = 3 };
constexpr uint32_t MODE_SHIFT = 20;
inline uint32_t mode_of(const cell* entry) { return (entry->header >> MODE_SHIFT) & 3; }

// A native's refinement entry keeps the refinement's 1-based number among
// the native's refinements in its word index.
inline int32_t refinement_number(const cell* entry) { return word_index(entry); }
inline void set_refinement_number(cell* entry, int32_t n) { set_word_index(entry, n); }

// Call-mode bits of `apply`.
constexpr uint32_t CALL_ALL = 1;
constexpr uint32_t CALL_REFINEMENTS = 2;
constexpr uint32_t CALL_SAFER = 4;

constexpr uint32_t FLAG_NO_TRACE = 0x200;
constexpr uint32_t FLAG_TRACE = 0x400;

inline bool native_q(const cell* fn) {
    return type_of(fn) == TYPE_NATIVE || type_of(fn) == TYPE_ACTION;
}

inline uint32_t local_symbol() { return word_symbol(words::refinements[words::R_LOCAL]); }
inline uint32_t return_symbol() { return words::symbol(words::SYM_RETURN); }

// The word block of the function's context: the function's own context, or
// for a native or action the copy of its context cell in its more block.
node word_block(const cell* fn) {
    if (!native_q(fn)) return _context::field(function_context(fn));
    return hashtable::rec(context_words(more_block(fn)))->data;
}

}  // namespace

cell* argument_word(const cell* fn, uint32_t index) {
    return memory::buffer(word_block(fn))->cells() + index;
}

namespace {

// --- The cached spec ------------------------------------------------------------

[[noreturn]] void bad_spec(node spec) {
    cell whole{TYPE_BLOCK, 0, spec, 0};
    fire(err::script_bad_func_def, &whole);
}

// Built off the stack: an operator's left operand sits unprotected at the
// top while its cached spec is made.
node preprocess_spec(const cell* fn) {
    cell entries_cell;
    block::make_at(&entries_cell, 8);
    collector::root_guard guard(&entries_cell);
    cell* entries = &entries_cell;
    bool native = native_q(fn);
    node spec = function_spec(fn);
    int32_t refinement_number = 1;
    int32_t refinements = 0;
    int32_t locals = 0;
    bool in_locals = false;
    // An argument block is shared with its maker's caller, who may change it
    // before the first call: the entries must still name the context's
    // words one to one, or fetching would read and write past the frame.
    node words = word_block(fn);
    uint32_t word_index = 0;
    auto next_word = [&](const cell* item) {
        memory::series_buffer* w = memory::buffer(words);
        if (word_index >= w->length() ||
            symbol::resolve(word_symbol(w->cells() + word_index)) != symbol::resolve(word_symbol(item))) {
            bad_spec(spec);
        }
        word_index++;
    };
    for (uint32_t i = 0; i < memory::buffer(spec)->length(); i++) {
        cell item = memory::buffer(spec)->cells()[i];
        const cell* next = i + 1 < memory::buffer(spec)->length() ? memory::buffer(spec)->cells() + i + 1 : nullptr;
        uint32_t t = type_of(&item);
        if (in_locals) {
            if (t == TYPE_SET_WORD) {
                in_locals = false;
            } else if (t == TYPE_WORD) {
                next_word(&item);
                locals++;
            } else if (t >= TYPE_WORD && t <= TYPE_REFINEMENT) {
                bad_spec(spec);  // a context word with no entry and no local cell
            }
            continue;
        }
        if (t == TYPE_WORD || t == TYPE_GET_WORD || t == TYPE_LIT_WORD || t == TYPE_REFINEMENT)
            next_word(&item);
        switch (t) {
            case TYPE_WORD: case TYPE_GET_WORD: case TYPE_LIT_WORD: case TYPE_SET_WORD: {
                uint32_t mode = t == TYPE_WORD ? MODE_WORD : t == TYPE_GET_WORD ? MODE_GET
                              : t == TYPE_LIT_WORD ? MODE_LIT : MODE_RETURN;
                if (mode == MODE_RETURN && symbol::resolve(word_symbol(&item)) != symbol::resolve(return_symbol()))
                    fire(err::script_bad_func_def, &item);
                cell ts;
                if (next && type_of(next) == TYPE_BLOCK && block::zs_length(next) > 0) {
                    cell types = *next;
                    typeset_bits::from_spec(&ts, &types);
                } else {
                    typeset_bits::any_value(&ts);
                }
                ts.header |= mode << MODE_SHIFT;
                block::append_copy(entries, &ts);
                break;
            }
            case TYPE_REFINEMENT: {
                if (symbol::resolve(word_symbol(&item)) == symbol::resolve(local_symbol())) {
                    in_locals = true;
                    locals = 1;
                    break;
                }
                cell r = item;
                if (native) set_refinement_number(&r, refinement_number++);
                refinements++;
                block::append_copy(entries, &r);
                break;
            }
            default:
                break;
        }
    }
    if (word_index != memory::buffer(words)->length()) bad_spec(spec);
    if (!native && locals > 0) {
        cell n = integer_cell(locals);
        block::append_copy(entries, &n);
    } else if (native && refinements > 0) {
        cell n = integer_cell(refinements);
        block::append_copy(entries, &n);
    }
    return series_node(entries);
}

// Refinements, when the evaluated arguments come first, make a lead
// summary instead: called by a word, a native's or action's refinements are
// all off, and a function's are off with their arguments none, so the
// leading arguments are all it takes. The return types, which no call
// reads, may follow the arguments.
uint32_t summarize(node spec, bool native) {
    memory::series_buffer* b = memory::buffer(spec);
    uint32_t n = cell_count(b);
    cell any;
    typeset_bits::any_value(&any);
    uint32_t args = 0, flags = SUMMARY_SIMPLE | SUMMARY_ANY, locals = 0;
    bool returns = false;
    for (uint32_t i = 0; i < n; i++) {
        const cell* e = b->cells() + i;
        if (type_of(e) == TYPE_INTEGER && i == n - 1) {
            locals = uint32_t(cell_ops::get_int(e));
        } else if (type_of(e) == TYPE_TYPESET && mode_of(e) == MODE_RETURN) {
            returns = true;
        } else if (type_of(e) == TYPE_TYPESET && mode_of(e) == MODE_WORD && !returns) {
            args++;
            if (!typeset_same_q(e, &any)) flags &= ~SUMMARY_ANY;
        } else if (type_of(e) == TYPE_REFINEMENT) {
            const cell* last = b->cells() + n - 1;
            if (args > SUMMARY_ARGS) return 0;
            if (native && (type_of(last) != TYPE_INTEGER ||
                           cell_ops::get_int(last) > int32_t(MAX_REFINEMENTS_OFF)))
                return 0;
            return (flags & SUMMARY_ANY) | SUMMARY_LEAD | args;
        } else {
            return 0;
        }
    }
    if (args > SUMMARY_ARGS || locals > 0xFFFF) return 0;
    return flags | args | (locals << SUMMARY_LOCALS_SHIFT);
}

int32_t refinement_entry(const cell* fn, const cell* word, int32_t& index);

// Each refinement the path names after its head, given its spec entry to
// `each`: false once an item is no word or names no refinement after the
// leading arguments (before entry `first`), or `each` answers false.
template <class F>
bool each_refinement(const cell* fn, const cell* path, uint32_t first, F each) {
    memory::series_buffer* items = series_buffer_of(path);
    for (uint32_t k = uint32_t(series_head(path)) + 1; k < cell_count(items); k++) {
        const cell* item = items->cells() + k;
        if (type_of(item) != TYPE_WORD) return false;
        int32_t index;
        int32_t entry = refinement_entry(fn, item, index);
        if (entry < int32_t(first) || !each(uint32_t(entry))) return false;
    }
    return true;
}

}  // namespace

bool argument_modes(const cell* fn, const cell* path, std::vector<uint8_t>& modes) {
    const cell* slot = more_block(fn) + 1;
    if (type_of(slot) != TYPE_BLOCK) return false;
    memory::series_buffer* spec = memory::buffer(series_node(slot));
    uint32_t n = cell_count(spec);
    const cell* entries = spec->cells();
    // The arguments of one stretch of entries, up to the next refinement.
    auto take = [&](uint32_t& i) {
        for (; i < n && type_of(entries + i) == TYPE_TYPESET; i++) {
            uint32_t mode = mode_of(entries + i);
            if (mode != MODE_RETURN) modes.push_back(uint8_t(mode));
        }
        return i == n || type_of(entries + i) == TYPE_REFINEMENT ||
               (type_of(entries + i) == TYPE_INTEGER && i == n - 1);
    };
    uint32_t first = 0;
    if (!take(first)) return false;
    if (!path) return true;
    return each_refinement(fn, path, first, [&](uint32_t entry) {
        uint32_t i = entry + 1;
        return take(i);
    });
}

bool refined_arguments(const cell* fn, const cell* path, refined_call& call) {
    const cell* slot = more_block(fn) + 1;
    if (type_of(slot) != TYPE_BLOCK || !native_q(fn)) return false;
    memory::series_buffer* spec = memory::buffer(series_node(slot));
    uint32_t n = cell_count(spec);
    const cell* entries = spec->cells();
    call.entries.clear();
    call.given.clear();
    uint32_t i = 0;
    for (; i < n && type_of(entries + i) == TYPE_TYPESET; i++) {
        if (mode_of(entries + i) != MODE_WORD) return false;
        call.entries.push_back(i);
    }
    return each_refinement(fn, path, i, [&](uint32_t entry) {
        uint32_t number = uint32_t(refinement_number(entries + entry));
        for (const auto& g : call.given)
            if (g.first == number) return false;
        call.given.push_back({number, uint32_t(call.entries.size())});
        for (uint32_t j = entry + 1; j < n && type_of(entries + j) == TYPE_TYPESET; j++) {
            if (mode_of(entries + j) != MODE_WORD) return false;
            call.entries.push_back(j);
        }
        return true;
    });
}

void push_refinements_off(const cell* fn, uint32_t args) {
    memory::series_buffer* spec = memory::buffer(series_node(more_block(fn) + 1));
    uint32_t n = cell_count(spec);
    for (uint32_t i = 0; i < n; i++) {
        const cell* e = spec->cells() + i;
        if (type_of(e) == TYPE_REFINEMENT) {
            stack::push(&FALSE_CELL);
        } else if (type_of(e) == TYPE_TYPESET) {
            if (mode_of(e) == MODE_RETURN) continue;
            if (args) args--;
            else stack::push(&NONE_CELL);
        } else if (type_of(e) == TYPE_INTEGER && i == n - 1) {
            push_locals(cell_ops::get_int(e));
        }
    }
}

namespace {

// --- Argument fetching -----------------------------------------------------------

struct call_state {
    const cell* fn;
    const cell* code;
    int32_t pc;
    int32_t end;
    uint32_t mode;
    bool infix;        // the left operand is still to be taken as the first argument
    bool infix_call;   // an operator's arguments are one value each
    bool native;
    int32_t arg_count;
    int32_t* refs;
    uint32_t spec_count;  // entries of the cached spec
};

inline uint32_t spec_length(const cell* fn) { return cell_count(memory::buffer(series_node(more_block(fn) + 1))); }

}  // namespace

cell frame_name() {
    const stack::frame* f = stack::top_frame();
    node c = f->name_ctx ? f->name_ctx : _context::ctx.global;
    cell w = *_context::word_of_symbol(c, stack::symbol_of(f));
    w.header = TYPE_WORD;
    return w;
}

namespace {

[[noreturn]] void no_arg(const call_state& cs, uint32_t word_index) {
    cell name = frame_name();
    fire(err::script_no_arg, &name, argument_word(cs.fn, word_index));
}

void check_type(const call_state& cs, const cell* entry, uint32_t word_index) {
    const cell* value = stack::last_pushed();
    if (typeset_has(entry, type_of(value))) [[likely]] return;
    cell t;
    datatype::make_at(&t, type_of(value));
    cell name = frame_name();
    fire(err::script_expect_arg, &name, &t, argument_word(cs.fn, word_index));
}

// Fetches one argument by the entry's mode onto the stack.
bool fetch_one(call_state& cs, uint32_t mode, uint32_t word_index) {
    if (!more(cs.code, cs.pc, cs.end)) no_arg(cs, word_index);
    switch (mode) {
        case MODE_WORD: {
            int32_t end = (cs.mode & CALL_SAFER) ? cs.pc + 1 : cs.end;
            cs.pc = eval_expression(cs.code, cs.pc, end, cs.infix_call, true, false);
            return cs.pc >= 0;
        }
        case MODE_GET:
            if (trace::on(trace::EV_FETCH)) [[unlikely]] {
                trace::fire(trace::EV_FETCH, cs.code, cs.pc, nullptr, code_at(cs.code, cs.pc));
                // The callback may have cut the code short.
                if (!more(cs.code, cs.pc, cs.end)) no_arg(cs, word_index);
            }
            stack::push(code_at(cs.code, cs.pc));
            cs.pc++;
            if (trace::on(trace::EV_PUSH)) [[unlikely]]
                trace::fire(trace::EV_PUSH, cs.code, cs.pc, nullptr, stack::last_pushed());
            return true;
        default: {
            cell v = *code_at(cs.code, cs.pc);
            cs.pc++;
            switch (type_of(&v)) {
                case TYPE_PAREN:
                    stack::mark_interp_native(in.anon_word);
                    if (eval_block(&v, true)) return false;
                    stack::unwind();
                    break;
                case TYPE_GET_WORD:
                    stack::push(binding::value_cell(&v));
                    break;
                case TYPE_GET_PATH:
                    return eval_path(&v, 0, 0, nullptr, false, true, true, false) >= 0;
                default:
                    stack::push(&v);
                    break;
            }
            return true;
        }
    }
}

// apply's none for a value missing at the end of its block. An entry
// point trusts its argument types, so where argument entry i is mandatory
// or belongs to a refinement that is on, the none must pass them.
[[gnu::noinline, gnu::cold]] void push_missing(const call_state& cs, uint32_t i,
                                               uint32_t word_index) {
    stack::push(&NONE_CELL);
    if (type_of(cs.fn) == TYPE_FUNCTION) return;
    const cell* entries = spec_entry(cs.fn, 0);
    for (uint32_t k = i; k-- > 0;) {
        if (type_of(entries + k) != TYPE_REFINEMENT) continue;
        if (!cs.native || cs.refs[refinement_number(entries + k) - 1] < 0) return;
        break;
    }
    check_type(cs, entries + i, word_index);
}

// apply/all takes the value of an argument of a refinement that is off
// and drops it; with /safer the value is stepped over, not evaluated.
[[gnu::noinline]] bool skip_off_argument(call_state& cs, uint32_t mode, uint32_t word_index) {
    if (cs.mode & CALL_SAFER) {
        if (more(cs.code, cs.pc, cs.end)) cs.pc++;
        return true;
    }
    if (!fetch_one(cs, mode, word_index)) return false;
    stack::pop(1);
    return true;
}

// Phase 1: the arguments in spec order, the refinements off (or, for apply,
// as the block gives them). An ordinary call is compiled apart from
// apply's, so that it carries none of apply's tests.
template <bool EXPLICIT>
bool positional(call_state& cs, bool has_path, bool& has_refinements) {
    bool active = true;
    uint32_t word_index = 0;
    uint32_t n = cs.spec_count;
    // The entries are read from a copy: fetching an argument may run the
    // collector, which may move the cached spec's buffer.
    const cell* entries = spec_entry(cs.fn, 0);
    auto fetch = [&](uint32_t mode) {
        bool ok = fetch_one(cs, mode, word_index);
        entries = spec_entry(cs.fn, 0);
        return ok;
    };
    for (uint32_t i = 0; i < n; i++) {
        const cell e = entries[i];
        uint32_t t = type_of(&e);
        if (t == TYPE_TYPESET) {
            uint32_t mode = mode_of(&e);
            if (mode == MODE_RETURN) continue;
            if (active) {
                bool at_end = !more(cs.code, cs.pc, cs.end);
                if (EXPLICIT && at_end) {
                    push_missing(cs, i, word_index);
                } else if (at_end && mode == MODE_LIT && typeset_has(&e, TYPE_UNSET)) {
                    stack::push(&UNSET_CELL);
                } else {
                    if (cs.infix) {
                        cs.infix = false;
                        stack::st.top++;  // the left operand sits in this cell already
                    } else if (!fetch(mode)) {
                        return false;
                    }
                    check_type(cs, &e, word_index);
                }
                cs.arg_count++;
            } else {
                if (!cs.native) stack::push(&NONE_CELL);
                if (EXPLICIT && (cs.mode & CALL_ALL) && !has_path) {
                    if (!skip_off_argument(cs, mode, word_index)) return false;
                    entries = spec_entry(cs.fn, 0);
                }
            }
            word_index++;
        } else if (t == TYPE_REFINEMENT) {
            // A native's refinements off take no cells: the entries after
            // its first refinement have nothing more to lay.
            if (!EXPLICIT && cs.native) {
                has_refinements = true;
                break;
            }
            if (EXPLICIT && !has_path) {
                bool exhausted = !more(cs.code, cs.pc, cs.end);
                if (exhausted || (cs.mode & CALL_REFINEMENTS)) {
                    if (!cs.native) stack::push(&FALSE_CELL);
                    active = exhausted;
                } else {
                    if (!fetch(MODE_WORD)) return false;
                    cell* v = stack::last_pushed();
                    if (type_of(v) != TYPE_LOGIC) {
                        cell type;
                        datatype::make_at(&type, type_of(v));
                        cell name = frame_name();
                        fire(err::script_expect_arg, &name, &type, argument_word(cs.fn, word_index));
                    }
                    active = logic_value(v) != 0;
                    if (cs.native) {
                        if (active) cs.refs[refinement_number(&e) - 1] = cs.arg_count;
                        stack::pop(1);
                    }
                }
            } else {
                if (!cs.native) stack::push(&FALSE_CELL);
                active = false;
            }
            has_refinements = true;
            word_index++;
        }
    }
    return true;
}

// The entry index of the refinement the word names, and in `index` its
// word's index in the function's context; -1 when the word names none (an
// argument, a local, nothing). Refinements are one of each spelling up to
// case: the one spelled the same is found before any spelling is resolved.
int32_t refinement_entry(const cell* fn, const cell* word, int32_t& index) {
    uint32_t n = spec_length(fn);
    const cell* entries = spec_entry(fn, 0);
    for (int pass = 0; pass < 2; pass++) {
        uint32_t wanted = pass ? symbol::resolve(word_symbol(word)) : word_symbol(word);
        int32_t words = 0;
        for (uint32_t i = 0; i < n; i++) {
            const cell* e = entries + i;
            uint32_t t = type_of(e);
            if (t == TYPE_TYPESET && mode_of(e) == MODE_RETURN) continue;
            if (t != TYPE_TYPESET && t != TYPE_REFINEMENT) break;
            if (t == TYPE_REFINEMENT &&
                (pass ? symbol::resolve(word_symbol(e)) : word_symbol(e)) == wanted) {
                index = words;
                return int32_t(i);
            }
            words++;
        }
    }
    return -1;
}

// Phase 2: refinements named by the path's items after the function (or,
// for apply without /all, by refinement! values in the block).
bool refinements(call_state& cs, const cell* path, int32_t path_index, bool has_refinements) {
    int32_t item_index = path_index + 1;
    cell* base = stack::arguments();
    cell item;
    collector::root_guard item_guard(&item);
    for (;;) {
        if (path) {
            if (item_index >= code_length(path)) break;
            item = series_buffer_of(path)->cells()[item_index++];
        } else {
            if (!more(cs.code, cs.pc, cs.end)) break;
            item = *code_at(cs.code, cs.pc);
        }
        uint32_t t = type_of(&item);
        bool valid = t == TYPE_GET_WORD ||
                     ((cs.mode & CALL_REFINEMENTS) ? t == TYPE_REFINEMENT : t == TYPE_WORD);
        if (!valid) {
            if (!has_refinements && cs.mode > 0) break;
            fire(err::script_bad_refine, &item);
        }
        if (!path) cs.pc++;
        bool on;
        if (path && t != TYPE_GET_WORD) {
            on = true;
        } else if (cs.mode & CALL_REFINEMENTS) {
            if (!more(cs.code, cs.pc, cs.end)) {
                on = false;
            } else {
                cs.pc = eval_expression(cs.code, cs.pc, cs.end, false, true, false);
                if (cs.pc < 0) return false;
                on = logic::true_cell_q(stack::last_pushed(), true, &item);
                stack::pop(1);
            }
        } else {
            on = logic::true_cell_q(binding::value_cell(&item), true, &item);
        }
        int32_t index = -1;
        int32_t entry = refinement_entry(cs.fn, &item, index);
        if (entry < 0) {
            cell name = frame_name();
            fire(err::script_no_refine, &name, &item);
        }
        if (!cs.native) {
            if (truthy(base + index)) fire(err::script_dup_refine, path ? path : &item);
            logic::make_at(base + index, on);
        } else if (on) {
            int32_t& r = cs.refs[refinement_number(spec_entry(cs.fn, uint32_t(entry))) - 1];
            if (r != -1) fire(err::script_dup_refine, path ? path : &item);
            r = cs.arg_count;
        }
        cell* top = stack::top();
        uint32_t n = spec_length(cs.fn);
        int32_t word_index = index + 1;
        for (uint32_t i = uint32_t(entry) + 1; i < n; i++, word_index++) {
            const cell* e = spec_entry(cs.fn, i);
            if (type_of(e) != TYPE_TYPESET || mode_of(e) == MODE_RETURN) break;
            if ((cs.mode & CALL_SAFER) && !on) {
                if (more(cs.code, cs.pc, cs.end)) cs.pc++;
                continue;
            }
            if (!fetch_one(cs, mode_of(e), uint32_t(word_index))) return false;
            if (!on) {
                stack::pop(1);
                continue;
            }
            check_type(cs, spec_entry(cs.fn, i), uint32_t(word_index));
            if (cs.native) {
                cs.arg_count++;
            } else {
                base[word_index] = *stack::last_pushed();
                stack::pop(1);
            }
        }
        if (!cs.native) stack::st.top = top;
    }
    return true;
}


int32_t refinement_count(const cell* fn) {
    uint32_t n = spec_length(fn);
    if (n == 0) return 0;
    const cell* last = spec_entry(fn, n - 1);
    return type_of(last) == TYPE_INTEGER ? cell_ops::get_int(last) : 0;
}


// The common call: evaluated arguments in spec order, nothing else.
[[gnu::always_inline]] inline int32_t fetch_simple(const cell* fn, uint32_t summary, int32_t pc, int32_t end, const cell* code,
                     const cell* name, bool infix) {
    uint32_t args = summary & SUMMARY_ARGS;
    for (uint32_t i = 0; i < args; i++) {
        if (infix && i == 0) {
            stack::st.top++;  // the left operand sits in this cell already
        } else {
            if (!more(code, pc, end)) {
                cell frame_word = frame_name();
                fire(err::script_no_arg, &frame_word, argument_word(fn, i));
            }
            cell quick;
            int32_t next = trace::tr.tracing ? -1 : quick_chain(code, pc, end, !infix, &quick);
            if (next >= 0) {
                stack::push(&quick);
                pc = next;
            } else {
                pc = eval_expression(code, pc, end, infix, true, false);
                if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            }
        }
        const cell* value = stack::last_pushed();
        bool ok = (summary & SUMMARY_ANY) ? type_of(value) != TYPE_UNSET
                                          : typeset_has(spec_entry(fn, i), type_of(value));
        if (!ok) [[unlikely]] {
            cell type;
            datatype::make_at(&type, type_of(value));
            cell frame_word = frame_name();
            fire(err::script_expect_arg, &frame_word, &type, argument_word(fn, i));
        }
    }
    if (trace::on(trace::EV_CALL)) [[unlikely]] trace::fire(trace::EV_CALL, code, pc, name, fn);
    switch (type_of(fn)) {
        case TYPE_NATIVE: {
            natives::entry_fn e = natives::entry(native_entry(fn));
            if (!e) fire(err::internal_not_done);
            if (e(false, no_refinements)) [[unlikely]] return exits::NO_POSITION;
            break;
        }
        case TYPE_ACTION: {
            actions::stack_entry e = actions::entry(native_entry(fn));
            if (!e) fire(err::internal_not_done);
            e(no_refinements);
            break;
        }
        default:
            push_tail(fn, summary);
            break;
    }
    return pc;
}

// Gathers the arguments into the current frame and, for a native or an
// action, calls its entry point.
int32_t fetch_arguments(const cell* fn, int32_t pc, int32_t end, const cell* code,
                        const cell* path, int32_t path_index, const cell* name, uint32_t mode,
                        bool infix) {
    cell* slot = more_block(fn) + 1;
    if (type_of(slot) != TYPE_BLOCK) [[unlikely]] {
        cached_spec(fn);
        slot = more_block(fn) + 1;
    }
    uint32_t summary = series_extra(slot);
    if ((summary & (SUMMARY_SIMPLE | SUMMARY_LEAD)) && mode == 0 && !path) [[likely]]
        return fetch_simple(fn, summary, pc, end, code, name, infix);
    // The cached spec ends with the refinement count of a native or the
    // locals count of a function, when there are any.
    memory::series_buffer* spec = memory::buffer(series_node(slot));
    uint32_t spec_count = cell_count(spec);
    const cell* last = spec_count ? spec->cells() + spec_count - 1 : nullptr;
    int32_t tail_count = last && type_of(last) == TYPE_INTEGER ? cell_ops::get_int(last) : 0;
    bool native = native_q(fn);
    int32_t nrefs = native ? tail_count : 0;
    int32_t small[16];
    std::unique_ptr<int32_t[]> large;
    int32_t* refs = small;
    if (nrefs > 16) {
        large.reset(new int32_t[size_t(nrefs)]);
        refs = large.get();
    }
    for (int32_t i = 0; i < nrefs; i++) refs[i] = -1;

    call_state cs{fn, code, pc, end, mode, infix, infix, native, 0, refs, spec_count};
    bool has_refinements = false;
    bool ok = mode > 0 ? positional<true>(cs, path != nullptr, has_refinements)
                       : positional<false>(cs, path != nullptr, has_refinements);
    if (!ok) return exits::NO_POSITION;
    if (path || (mode & CALL_REFINEMENTS)) {
        if (!refinements(cs, path, path_index, has_refinements)) return exits::NO_POSITION;
    }
    if (trace::on(trace::EV_CALL)) [[unlikely]]
        trace::fire(trace::EV_CALL, code, mode > 0 ? -1 : cs.pc, path ? path : name, fn);
    if (native) {
        uint32_t r;
        if (type_of(fn) == TYPE_NATIVE) {
            natives::entry_fn e = natives::entry(native_entry(fn));
            if (!e) fire(err::internal_not_done);
            r = e(false, refs);
        } else {
            actions::stack_entry e = actions::entry(native_entry(fn));
            if (!e) fire(err::internal_not_done);
            e(refs);
            r = 0;
        }
        if (r) [[unlikely]] return exits::NO_POSITION;
    } else {
        push_locals(tail_count);
    }
    return cs.pc;
}

// The type word written first in an argument's type block, or null.
const cell* routine_type_word(const cell* spec, uint32_t argument) {
    memory::series_buffer* b = series_buffer_of(spec);
    uint32_t seen = 0;
    for (uint32_t i = 0; i < cell_count(b); i++) {
        const cell* c = b->cells() + i;
        uint32_t t = type_of(c);
        if (t == TYPE_REFINEMENT || t == TYPE_SET_WORD) break;
        if (t != TYPE_WORD) continue;
        if (seen++ != argument) continue;
        if (i + 1 >= cell_count(b) || type_of(c + 1) != TYPE_BLOCK) return nullptr;
        const cell* types = c + 1;
        if (block::zs_length(types) <= 0) return nullptr;
        const cell* first = block::zs_abs_at(types, uint32_t(series_head(types)));
        if (type_of(first) != TYPE_WORD) fire(err::script_invalid_type_spec, first);
        return first;
    }
    return nullptr;
}

}  // namespace

// Runs a routine's C++ entry on the frame's argument cells: the cells
// themselves (cell-argument routines), or machine values read from them,
// each checked against the type its spec names first.
void call_routine(const cell* fn) {
    cell* base = stack::arguments();
    uint32_t arity = routine::arity(fn);
    routine::entry_fn entry = routine::entry(uint32_t(cell_ops::get_int(more_block(fn) + 2)));
    if (!entry) fire(err::internal_routines);
    routine::machine_value small[16];
    std::unique_ptr<routine::machine_value[]> large;
    routine::machine_value* args = small;
    if (arity > 16) {
        large.reset(new routine::machine_value[arity]);
        args = large.get();
    }
    int32_t returns = cell_ops::get_int(more_block(fn) + 4);
    if (fn->header & routine::FLAG_CELL_ARGUMENTS) {
        // The cells themselves go in; a result declared logic!, integer! or
        // float! comes back as a machine value, any other as a cell.
        for (uint32_t i = 0; i < arity; i++) args[i].c = base + i;
        stack::mark_native(in.body_word);
        // The routine's own result cell: a routine that leaves it gives
        // unset!, never what an earlier call left in that stack cell.
        stack::push(&UNSET_CELL);
        routine::machine_value r = entry(args);
        cell result;
        switch (returns) {
            case routine::RETURNS_LOGIC: logic::make_at(&result, r.i != 0); break;
            case routine::RETURNS_INTEGER: result = integer_cell(r.i); break;
            case routine::RETURNS_FLOAT: float_::set(&result, r.f); break;
            default: result = r.c ? *r.c : UNSET_CELL; break;
        }
        stack::unwind();
        *base = result;
        return;
    }
    cell spec{TYPE_BLOCK, 0, function_spec(fn), 0};
    uint32_t any_type = symbol::resolve(words::symbol(words::SYM_ANY_TYPE_T));
    for (uint32_t k = arity; k-- > 0;) {
        const cell* value = base + k;
        if (const cell* type_word = routine_type_word(&spec, k)) {
            if (symbol::resolve(word_symbol(type_word)) != any_type) {
                const cell* t = binding::value_cell(type_word);
                bool ok = type_of(t) == TYPE_DATATYPE ? datatype_id(t) == type_of(value)
                        : type_of(t) == TYPE_TYPESET && typeset_has(t, type_of(value));
                if (!ok) {
                    cell type;
                    datatype::make_at(&type, type_of(value));
                    cell frame_word = frame_name();
                    fire(err::script_expect_arg, &frame_word, &type, argument_word(fn, k));
                }
            }
        }
        switch (type_of(value)) {
            case TYPE_LOGIC: args[k].i = truthy(value) ? 1 : 0; break;
            case TYPE_INTEGER: args[k].i = cell_ops::get_int(value); break;
            case TYPE_FLOAT: args[k].f = cell_ops::get_double(value); break;
            default: args[k].c = base + k; break;
        }
    }
    routine::machine_value r = entry(args);
    switch (returns) {
        case routine::RETURNS_LOGIC: logic::make_at(stack::arguments(), r.i != 0); break;
        case routine::RETURNS_INTEGER: *stack::arguments() = integer_cell(r.i); break;
        case routine::RETURNS_FLOAT: float_::set(stack::arguments(), r.f); break;
        default: break;  // the routine set its own result, or has none
    }
}

namespace {

// Puts the function context's values back and clears the returnable bit
// on every way out of a body. The context is taken from the frame record,
// not from the function's stack cell: an error raised with a full stack is
// made in the cells just below the top, before the unwinding reaches here,
// and the collector keeps the record's node current.
// Only a function flagged trace or no-trace puts the tracing switch back on
// its way out: `trace false` inside a traced run must outlast its own call.
struct body_guard {
    stack::frame* frame;
    bool saved_tracing;
    bool switches;
    ~body_guard() {
        stack::clear_returnable(frame);
        stack::restore_context(frame);
        if (switches) trace::tr.tracing = saved_tracing;
    }
};

[[gnu::always_inline]] inline uint32_t eval_function_body(const cell* fn, const cell* name) {
    cell* base = stack::arguments();
    stack::frame* f = stack::top_frame();
    f->func_ctx = function_context(fn);
    f->saved_values = context_values(binding::context_cell(function_context(fn)));
    body_guard guard{f, trace::tr.tracing, (fn->header & (FLAG_TRACE | FLAG_NO_TRACE)) != 0};
    set_context_values(binding::context_cell(function_context(fn)), stack::values_ref(base));
    f->header |= stack::FLAG_RETURNABLE;
    if (fn->header & FLAG_TRACE) trace::tr.tracing = trace::tr.installed;
    if (fn->header & FLAG_NO_TRACE) trace::tr.tracing = false;

    // The body cell is read in place: eval_block copies it before it runs.
    const cell* body = more_block(fn);
    if (trace::on(trace::EV_PROLOG)) [[unlikely]] {
        trace::fire(trace::EV_PROLOG, body, -1, name, fn);
        body = more_block(fn);  // the callback may have run the collector, which moves it
    }
    uint32_t code;
    if (type_of(body) == TYPE_BLOCK) {
        // A return or exit that a datatype's callback could only raise as
        // the exception (an object's block evaluated in the body) is taken
        // as the pending exit it is; the stacks are already at its target.
        try {
            code = eval_repeated_block(body, true, true);
        } catch (const unwind& u) {
            if (!exits::pending_q(u.code)) throw;
            exits::ex.thrown = code = u.code;
        }
    } else {
        *base = UNSET_CELL;
        code = 0;
    }
    if (trace::on(trace::EV_EPILOG)) [[unlikely]] {
        uint32_t thrown = exits::ex.thrown;
        cell b = *more_block(fn);
        trace::fire(trace::EV_EPILOG, &b, -1, name, fn);
        exits::ex.thrown = thrown;
    }
    if (code == THROW_RETURN || code == THROW_EXIT) {
        // The target was this body; a return found through a frame that
        // `do` marked arrives one frame higher and is brought down here.
        if (stack::top_frame() != guard.frame) {
            cell r = *stack::arguments();
            stack::st.frame_top = guard.frame + 1;
            stack::st.arguments = stack::st.top = base;
            *base = r;
        }
        exits::clear();
        return 0;
    }
    return code;
}

}  // namespace

namespace {

inline bool argument_entry_q(const cell* e) {
    return type_of(e) == TYPE_TYPESET && mode_of(e) != MODE_RETURN;
}

// Cuts each argument's types to those the start-up value's entry takes for
// the same argument: a native's entry checks none of its own.
void narrow_types(node spec, node model, node source) {
    memory::series_buffer* a = memory::buffer(spec);
    memory::series_buffer* m = memory::buffer(model);
    uint32_t j = 0, count = cell_count(m);
    for (uint32_t i = 0; i < cell_count(a); i++) {
        cell* e = a->cells() + i;
        if (!argument_entry_q(e)) continue;
        while (j < count && !argument_entry_q(m->cells() + j)) j++;
        if (j == count) bad_spec(source);
        const cell* t = m->cells() + j++;
        typeset_keep_common(e, t);
    }
}

// A native! or action! made from a table number and an argument block of
// its own has its entry read the frame that block lays out: one that does
// not lay out the frame of the number's start-up value is not cached, and
// every call of it raises. An action checks its own argument types; a
// native's are cut to those of the start-up value.
[[gnu::noinline]] node make_cached_spec(const cell* fn) {
    uint32_t type = type_of(fn) == TYPE_OP ? op::source_type(fn) : type_of(fn);
    const cell* model = nullptr;
    if (type == TYPE_NATIVE || type == TYPE_ACTION) {
        model = native::startup_value(type, native_entry(fn));
        if (model && function_more(model) == function_more(fn)) model = nullptr;  // the start-up value itself
        else if (!native::startup_shape_q(type, fn)) bad_spec(function_spec(fn));
        if (type == TYPE_ACTION) model = nullptr;
    }
    node n = preprocess_spec(fn);
    if (model) narrow_types(n, cached_spec(model), function_spec(fn));
    cell* slot = more_block(fn) + 1;
    *slot = cell{TYPE_BLOCK, 0, n, summarize(n, type == TYPE_NATIVE || type == TYPE_ACTION)};
    return n;
}

}  // namespace

node cached_spec(const cell* fn) {
    cell* slot = more_block(fn) + 1;
    if (type_of(slot) == TYPE_BLOCK) [[likely]] return series_node(slot);
    return make_cached_spec(fn);
}

int32_t eval_code(const cell* fn_in, int32_t pc, int32_t end, const cell* code,
                  const call_options& how) {
    const bool sub = how.sub, infix = how.infix;
    const cell* path = how.path;
    const cell* name_in = how.name;
    const uint32_t mode = how.mode;
    const int32_t path_index = how.path_index;
    // The name given is a cell of the caller's own; the cell before the
    // position lies in the code, which evaluation may move: it is copied.
    cell ref_copy;
    const cell* ref = name_in;
    if (!ref) {
        ref_copy = (mode == 0 && code && pc > 0) ? *code_at(code, pc - 1)
                 : path ? *path : *in.anon_word;
        ref = &ref_copy;
    }
    const cell* name = type_of(ref) == TYPE_WORD ? ref : in.anon_word;
    // Traced calls hand the name to events after the arguments ran: it is
    // guarded then, so that its binding stays current.
    cell traced_ref;
    std::optional<collector::root_guard> ref_guard;
    if (trace::tr.tracing) [[unlikely]] {
        traced_ref = *ref;
        ref_guard.emplace(&traced_ref);
        ref = &traced_ref;
    }

    // An operator's function is nowhere on the stack: it is guarded here,
    // as is every function whose open event runs the callback first (the
    // value may lie in a context's values, which the callback can move).
    cell fn_copy;
    std::optional<collector::root_guard> guard;
    if (infix || trace::on(trace::EV_OPEN)) {
        fn_copy = *fn_in;
        guard.emplace(&fn_copy);
        fn_in = &fn_copy;
    }
    if (trace::on(trace::EV_OPEN)) [[unlikely]] {
        if (infix) stack::st.top++;
        trace::fire(trace::EV_OPEN, code, pc, nullptr, name);
        if (infix) stack::st.top--;
    }
    const cell* fn = infix ? fn_in : stack::push(fn_in);

    switch (type_of(fn)) {
        case TYPE_NATIVE: case TYPE_ACTION:
            stack::mark_interp_native(name);
            pc = fetch_arguments(fn, pc, end, code, path, path_index, ref, mode, infix);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            break;
        case TYPE_FUNCTION:
            stack::mark_interp_func(name);
            pc = fetch_arguments(fn, pc, end, code, path, path_index, ref, mode, infix);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            if (call_function(fn, ref, trace::CAT_NONE)) [[unlikely]] return exits::NO_POSITION;
            break;
        case TYPE_ROUTINE:
            stack::mark_interp_native(name);
            pc = fetch_arguments(fn, pc, end, code, path, path_index, ref, mode, infix);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            call_routine(fn);
            break;
        default:
            unreachable_switch();
    }
    end_call(code, pc, ref, sub, infix);
    return pc;
}

void end_call(const cell* code, int32_t pc, const cell* name, bool sub, bool infix) {
    if (sub) stack::unwind();
    else stack::unwind_last();
    if (trace::on(trace::EV_RETURN)) [[unlikely]]
        trace::fire(trace::EV_RETURN, code, pc, name, stack::last_pushed());
    if (!infix) {
        cell result = *stack::last_pushed();
        stack::pop(1);
        *stack::last_pushed() = result;
    }
}

namespace {

[[gnu::always_inline]] inline uint32_t run_function(const cell* fn, const cell* name) {
    collector::safe_point();
    if (trace::on(trace::EV_CALL)) [[unlikely]] trace::fire(trace::EV_CALL, nullptr, -1, name, fn);
    uint32_t code = eval_function_body(fn, name);
    if (trace::on(trace::EV_RETURN)) [[unlikely]]
        trace::fire(trace::EV_RETURN, nullptr, -1, name, stack::arguments());
    return code;
}

}  // namespace

uint32_t run_function_body(const cell* fn, const cell* name) { return run_function(fn, name); }

namespace {


constexpr uint32_t FIRST_CONDITIONAL = natives::INDEX_IF;  // if, unless and either, in table order
constexpr uint32_t LAST_CONDITIONAL = natives::INDEX_EITHER;

// if, unless and either whose condition is a quick value and whose blocks
// are written out, with no operator after the last one: their frame and
// argument cells are laid down as the general call lays them, without its
// argument loop (nothing in the arguments can fail, so no check is due).
// Answers FAST_DECLINED for every other form.
[[gnu::noinline]] int32_t call_conditional(const cell* value, const cell* name, const cell* code,
                                           int32_t pc, int32_t end, bool sub) {
    int32_t blocks = native_entry(value) == LAST_CONDITIONAL ? 2 : 1;
    // A native! made with one of these indexes may have an argument block
    // of its own: the form is taken only when its arguments are these.
    const cell* slot = more_block(value) + 1;
    uint32_t summary = type_of(slot) == TYPE_BLOCK ? series_extra(slot) : 0;
    if (!(summary & SUMMARY_SIMPLE) || (summary & SUMMARY_ARGS) != uint32_t(blocks + 1))
        return FAST_DECLINED;
    memory::series_buffer* b = series_buffer_of(code);
    const cell* cells = b->cells();
    int32_t limit = std::min(end, int32_t(cell_count(b)));
    cell condition;
    int32_t next = pc < limit ? quick_chain_at(cells, pc, limit, true, &condition) : -1;
    if (next < 0 || next + blocks > limit) return FAST_DECLINED;
    for (int32_t k = 0; k < blocks; k++)
        if (type_of(cells + next + k) != TYPE_BLOCK) return FAST_DECLINED;
    int32_t after = next + blocks;
    if (after < limit && type_of(cells + after) == TYPE_WORD) {
        const cell* opv = binding::operator_value(cells + after);
        if (opv && type_of(opv) == TYPE_OP) return FAST_DECLINED;
    }
    if (!(summary & SUMMARY_ANY)) {
        const cell* types = spec_entry(value, 0);
        if (!typeset_has(types, type_of(&condition))) return FAST_DECLINED;
        for (int32_t k = 1; k <= blocks; k++)
            if (!typeset_has(types + k, TYPE_BLOCK)) return FAST_DECLINED;
    }
    cell* fn = stack::push(value);
    stack::push_frame(name, stack::BITS_INTERP_NATIVE);
    stack::push(&condition);
    for (int32_t k = 0; k < blocks; k++) stack::push(cells + next + k);
    if (natives::entry(native_entry(fn))(false, no_refinements)) [[unlikely]] return exits::NO_POSITION;
    close_call(fn, sub);
    return after;
}

}  // namespace

int32_t eval_call(const cell* value, const cell* name, const cell* code, int32_t pc, int32_t end,
                  bool sub) {
    if (type_of(value) == TYPE_NATIVE &&
        native_entry(value) - FIRST_CONDITIONAL <= LAST_CONDITIONAL - FIRST_CONDITIONAL &&
        !trace::tr.tracing) {
        int32_t r = call_conditional(value, name, code, pc, end, sub);
        if (r != FAST_DECLINED) return r;
    }
    const cell* slot = more_block(value) + 1;
    uint32_t summary = type_of(slot) == TYPE_BLOCK ? series_extra(slot) : 0;
    if (!(summary & (SUMMARY_SIMPLE | SUMMARY_LEAD)) || trace::tr.tracing ||
        type_of(value) == TYPE_ROUTINE)
        return eval_code(value, pc, end, code, {.sub = sub, .name = name});
    cell* fn = stack::push(value);
    bool function = type_of(fn) == TYPE_FUNCTION;
    stack::push_frame(name, function ? stack::BITS_INTERP_FUNC : stack::BITS_INTERP_NATIVE);
    pc = fetch_simple(fn, summary, pc, end, code, name, false);
    if (pc < 0) [[unlikely]] return exits::NO_POSITION;
    if (function && run_function(fn, name)) [[unlikely]] return exits::NO_POSITION;
    // A call that switched tracing on ends as a traced one: its return is
    // reported.
    if (trace::tr.tracing) [[unlikely]] end_call(code, pc, name, sub, false);
    else close_call(fn, sub);
    return pc;
}


uint32_t call_function(const cell* fn, const cell* name, uint32_t category) {
    // A callback of a category not asked for runs untraced; the body puts
    // back what it found, this puts back what was before.
    struct restore_tracing {
        bool active = false;
        ~restore_tracing() {
            if (active) trace::tr.tracing = true;
        }
    } restore;
    if (category && trace::tr.tracing && !trace::category_traced(category)) {
        restore.active = true;
        trace::tr.tracing = false;
    }
    return run_function(fn, name);
}

void call_callback(const cell* fn, const cell* name, uint32_t category) {
    if (uint32_t code = call_function(fn, name, category)) exits::raise(code);
}

// --- Infix fast path ---------------------------------------------------------------

namespace {

// The operator's right argument is an expression of its own (a call, a
// paren, a path): it is evaluated in the operator's frame, as a call would
// do it, and the operation is done in place when the operands allow,
// else the entry point is called on the frame.
int32_t framed_infix(const cell* fn_in, int op, bool arith, const cell* opword, const cell* code,
                     int32_t pc, int32_t end, bool sub) {
    cell fn = *fn_in;
    collector::root_guard guard(&fn);
    cached_spec(&fn);
    if (refinement_count(&fn) > 0 || spec_length(&fn) < 2) return FAST_DECLINED;
    stack::mark_interp_native(opword);
    stack::st.top++;  // the left operand is the frame's first cell
    pc = eval_expression(code, pc, end, true, true, false);
    if (pc < 0) [[unlikely]] return exits::NO_POSITION;
    cell* base = stack::arguments();
    cell result;
    if (!infix::compute(op, arith, base, base + 1, &result)) {
        for (uint32_t i = 0; i < 2; i++) {
            if (typeset_has(spec_entry(&fn, i), type_of(base + i))) continue;
            cell type;
            datatype::make_at(&type, type_of(base + i));
            cell name = frame_name();
            fire(err::script_expect_arg, &name, &type, argument_word(&fn, i));
        }
        if (type_of(&fn) == TYPE_NATIVE) {
            if (natives::entry(native_entry(&fn))(false, no_refinements)) [[unlikely]]
                return exits::NO_POSITION;
        } else {
            actions::entry(native_entry(&fn))(no_refinements);
        }
    } else {
        *base = result;
    }
    if (sub) stack::unwind();
    else stack::unwind_last();
    return pc;
}

}  // namespace

int32_t fast_infix(const cell* fn, const cell* opword, const cell* code, int32_t pc, int32_t end,
                   bool sub) {
    if (!more(code, pc, end)) return FAST_DECLINED;
    bool arith;
    int op = infix::fast_code(type_of(fn), fn, arith);
    if (op < 0) return FAST_DECLINED;
    const cell* right = code_at(code, pc);
    switch (type_of(right)) {
        case TYPE_WORD: {
            // A word's number was taken in place already if it could be.
            const cell* v = binding::operator_value(right);
            if (!v || type_of(v) == TYPE_INTEGER || type_of(v) == TYPE_FLOAT) return FAST_DECLINED;
            return framed_infix(fn, op, arith, opword, code, pc, end, sub);
        }
        case TYPE_PAREN: case TYPE_PATH:
            return framed_infix(fn, op, arith, opword, code, pc, end, sub);
        default: return FAST_DECLINED;
    }
}

}  // namespace zef::interpreter
