/*
 * Keeps two tables indexed by type id, one for names and one for action functions laid out in
 * rows. Registering a type fills both and copies inherited slots from the parent's row, so a
 * parent has to register before its children. Names become symbols at registration when the symbol
 * table already exists, otherwise in a later pass over the registered ids. The rest is the
 * datatype! type itself, whose values carry a type id in data1: form and mold look up its name in
 * the same registry, and compare checks the ids.
 */
#include "runtime/datatype.h"

#include <cstdio>
#include <cstring>

#include "runtime/datatypes/string.h"
#include "runtime/eval/stack.h"
#include "runtime/fire.h"
#include "runtime/series.h"
#include "runtime/symbol.h"
#include "runtime/word.h"

namespace zef::datatype {

registry_entry registry[MAX_TYPES];
entry_fn action_table[MAX_TYPES * ROW];
// Upper bound of the pass in resolve_names; both registration functions raise it.
uint32_t highest_type = 0;

namespace {

void name_type(uint32_t type) {
    registry[type].symbol = symbol::make(registry[type].name);
    word::load(registry[type].name);
}

// The signature each action's implementations must have; a registration
// that names a function of another shape is a build mistake, caught when the
// type registers rather than when the action first runs.
const void* expected_signature(uint32_t action) {
    // Each shape is identified by the address of its own signature_tag instance, so comparing
    // pointers is enough. Actions sharing a shape can't be told apart: add and subtract exchanged
    // in a list would still pass.
    switch (action) {
        case ACT_MAKE: case ACT_TO: return &signature_tag<action_sig::make>;
        case ACT_RANDOM: return &signature_tag<action_sig::random>;
        case ACT_REFLECT: return &signature_tag<action_sig::reflect>;
        case ACT_FORM: return &signature_tag<action_sig::form>;
        case ACT_MOLD: return &signature_tag<action_sig::mold>;
        case ACT_EVAL_PATH: return &signature_tag<action_sig::eval_path>;
        // Null, as for unlisted actions: an implemented entry then passes only if its own
        // signature is null too.
        case ACT_SET_PATH: return nullptr;
        case ACT_COMPARE: return &signature_tag<action_sig::compare>;
        case ACT_ABSOLUTE: case ACT_ADD: case ACT_DIVIDE: case ACT_MULTIPLY: case ACT_POWER:
        case ACT_REMAINDER: case ACT_SUBTRACT: case ACT_AND_T: case ACT_OR_T: case ACT_XOR_T:
        case ACT_AT: case ACT_BACK: case ACT_HEAD: case ACT_HEAD_Q: case ACT_INDEX_Q:
        case ACT_NEXT: case ACT_SKIP: case ACT_TAIL: case ACT_TAIL_Q:
            return &signature_tag<action_sig::direct>;
        case ACT_NEGATE: case ACT_COMPLEMENT: case ACT_CLEAR: case ACT_CREATE: case ACT_CLOSE:
        case ACT_DELETE: case ACT_OPEN_Q: case ACT_QUERY: case ACT_UPDATE:
            return &signature_tag<action_sig::one>;
        case ACT_ROUND: return &signature_tag<action_sig::round>;
        case ACT_EVEN_Q: case ACT_ODD_Q: return &signature_tag<action_sig::predicate>;
        case ACT_APPEND: case ACT_INSERT: return &signature_tag<action_sig::append>;
        case ACT_CHANGE: return &signature_tag<action_sig::change>;
        case ACT_COPY: return &signature_tag<action_sig::copy>;
        case ACT_FIND: return &signature_tag<action_sig::find>;
        case ACT_LENGTH_Q: return &signature_tag<action_sig::length>;
        case ACT_MOVE: return &signature_tag<action_sig::move>;
        case ACT_PICK: return &signature_tag<action_sig::pick>;
        case ACT_POKE: return &signature_tag<action_sig::poke>;
        case ACT_PUT: return &signature_tag<action_sig::put>;
        case ACT_REMOVE: return &signature_tag<action_sig::remove>;
        case ACT_REVERSE: return &signature_tag<action_sig::reverse>;
        case ACT_SELECT: return &signature_tag<action_sig::select>;
        case ACT_SORT: return &signature_tag<action_sig::sort>;
        case ACT_SWAP: case ACT_RENAME: return &signature_tag<action_sig::two>;
        case ACT_TAKE: return &signature_tag<action_sig::take>;
        case ACT_TRIM: return &signature_tag<action_sig::trim>;
        case ACT_MODIFY: return &signature_tag<action_sig::modify>;
        case ACT_OPEN: return &signature_tag<action_sig::open>;
        case ACT_READ: return &signature_tag<action_sig::read>;
        case ACT_WRITE: return &signature_tag<action_sig::write>;
        default: return nullptr;
    }
}

}  // namespace

void register_type(uint32_t type, uint32_t parent, const char* name,
                   std::initializer_list<action_entry> entries) {
    if (type > highest_type) highest_type = type;
    // The stored length leaves out the last character: "datatype!" has 9, so 8 is kept. The name
    // needs at least one character, or the unsigned subtraction wraps.
    registry[type] = registry_entry{name, uint32_t(std::strlen(name)) - 1, 0};
    // Without a symbol table the name can't be interned yet; resolve_names does it later.
    if (symbol::sym.table) name_type(type);

    // The list is positional: a missing entry would shift the actions after it and leave the end
    // of the row unset, so the count is checked before any slot is written.
    if (entries.size() != ACTION_COUNT) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "*** Datatype Error: invalid actions count for type: %u\n*** Found: %zu\n"
                      "*** Expected: %u\n",
                      type, entries.size(), ACTION_COUNT);
        stop_with_report(text);
    }

    uint32_t action = 1;
    for (const action_entry& e : entries) {
        // Actions count from 1 but a row starts at column 0: for type 3, action 1 sits at 3 * ROW
        // and action 5 at 3 * ROW + 4.
        entry_fn& slot = action_table[type * ROW + action - 1];
        // The parent's pointer is copied as it stands now, so later changes to the parent's row
        // don't reach this one. With parent 0, an inherited entry falls through to the last branch
        // and the slot becomes null.
        if (e.kind == action_entry::INHERITED && parent != 0) {
            slot = action_table[parent * ROW + action - 1];
        } else if (e.kind == action_entry::IMPLEMENTED) {
            if (e.signature != expected_signature(action)) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "*** Datatype Error: invalid action signature for type: %u\n"
                              "*** Action: %u\n",
                              type, action);
                stop_with_report(text);
            }
            slot = e.fn;
        } else {
            slot = nullptr;
        }
        action++;
    }
}

// Needs the symbol table in place. Ids without a name are gaps in the numbering and are skipped;
// types already named at registration go through name_type again.
void resolve_names() {
    for (uint32_t t = 1; t <= highest_type; t++)
        if (registry[t].name) name_type(t);
}

// Leaves the type's action row alone, which is all null if nothing has registered there, as static
// storage starts zeroed. No symbol is made even when the table exists, so resolve_names has to run
// afterwards.
void register_unbuilt(uint32_t type, const char* name) {
    if (type > highest_type) highest_type = type;
    registry[type] = registry_entry{name, uint32_t(std::strlen(name)) - 1, 0};
}

void append(cell* block, uint32_t type) { make_at(cell_ops::append_slot(block), type); }

namespace {

// Prints the name without its last character and takes that length off the budget: "datatype!"
// with part 20 appends "datatype" and answers 12. Nothing is cut short here, so the answer can go
// negative.
int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    const registry_entry& e = registry[value->data1];
    string::append_bytes(memory::buffer(buffer->data2), reinterpret_cast<const uint8_t*>(e.name),
                         e.name_length);
    return part - int32_t(e.name_length);
}

// The + 1 restores the character that name_length leaves out, and the 3 covers "#(" and ")". With
// all set, "#(datatype!)" takes 12 from part, so 20 becomes 8.
int32_t mold(cell* value, cell* buffer, bool, bool all, bool, cell*, int32_t part, int32_t) {
    const registry_entry& e = registry[value->data1];
    if (all) string::append_text(buffer, "#(");
    string::append_text(buffer, e.name);
    if (all) string::append_text(buffer, ")");
    return part - int32_t(e.name_length + 1) - (all ? 3 : 0);
}

int compare(cell* value, cell* other, int op) {
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME:
        case COMP_FIND_KEY:
            // The type is tested first because data1 holds a datatype id only in a datatype! cell.
            // Answers 0 for a match and 1 otherwise, not inverted for COMP_NOT_EQUAL; ordering
            // operations are refused below.
            return type_of(other) == TYPE_DATATYPE && other->data1 == value->data1 ? 0 : 1;
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

}  // namespace

void init_type() {
    // Position alone ties an entry to its action, so this order must follow the action numbers;
    // the names in the margin are not checked. Parent 0 means nothing is inherited.
    register_type(TYPE_DATATYPE, 0, "datatype!", {
        nullptr,    // make
        nullptr,    // random
        nullptr,    // reflect
        nullptr,    // to
        form,       // form
        mold,       // mold
        nullptr,    // eval-path
        nullptr,    // set-path
        compare,    // compare
        nullptr,    // absolute
        nullptr,    // add
        nullptr,    // divide
        nullptr,    // multiply
        nullptr,    // negate
        nullptr,    // power
        nullptr,    // remainder
        nullptr,    // round
        nullptr,    // subtract
        nullptr,    // even?
        nullptr,    // odd?
        nullptr,    // and~
        nullptr,    // complement
        nullptr,    // or~
        nullptr,    // xor~
        nullptr,    // append
        nullptr,    // at
        nullptr,    // back
        nullptr,    // change
        nullptr,    // clear
        nullptr,    // copy
        nullptr,    // find
        nullptr,    // head
        nullptr,    // head?
        nullptr,    // index?
        nullptr,    // insert
        nullptr,    // length?
        nullptr,    // move
        nullptr,    // next
        nullptr,    // pick
        nullptr,    // poke
        nullptr,    // put
        nullptr,    // remove
        nullptr,    // reverse
        nullptr,    // select
        nullptr,    // sort
        nullptr,    // skip
        nullptr,    // swap
        nullptr,    // tail
        nullptr,    // tail?
        nullptr,    // take
        nullptr,    // trim
        nullptr,    // create
        nullptr,    // close
        nullptr,    // delete
        nullptr,    // modify
        nullptr,    // open
        nullptr,    // open?
        nullptr,    // query
        nullptr,    // read
        nullptr,    // rename
        nullptr,    // update
        nullptr,    // write
    });
}

}  // namespace zef::datatype
