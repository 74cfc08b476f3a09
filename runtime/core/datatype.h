// The datatype registry and the flat action table: one row of 62
// implementations per datatype, at index type * 256 + action - 1. A row is
// filled once, when the datatype registers; an inherited entry is copied from
// the parent's row at that moment, so parents register before children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"

namespace zef::datatype {

constexpr uint32_t MAX_TYPES = 57;
constexpr uint32_t ROW = 256;

using entry_fn = void (*)();

struct inherit_t {};
inline constexpr inherit_t INHERIT{};

// One action entry as a registration gives it: an implementation, INHERIT
// (the parent's entry) or nullptr (the action is not supported).
struct action_entry {
    enum kind_t : uint8_t { UNSUPPORTED, INHERITED, IMPLEMENTED } kind;
    entry_fn fn;

    constexpr action_entry(std::nullptr_t) : kind(UNSUPPORTED), fn(nullptr) {}
    constexpr action_entry(inherit_t) : kind(INHERITED), fn(nullptr) {}

protected:
    explicit action_entry(entry_fn f) : kind(IMPLEMENTED), fn(f) {}
};

// The entry of an action whose implementations have the signature Sig: a
// function of another shape does not convert, so a registration that names
// one fails to build.
template <typename Sig>
struct typed_entry : action_entry {
    constexpr typed_entry(std::nullptr_t) : action_entry(nullptr) {}
    constexpr typed_entry(inherit_t) : action_entry(INHERIT) {}
    typed_entry(Sig f)
        requires std::is_function_v<std::remove_pointer_t<Sig>>
        : action_entry(reinterpret_cast<entry_fn>(f)) {}
};

// A datatype's registration: one member per action, in the fixed order and
// under the names of actions.def (.make, .even_q, .delete_), written with
// designated initializers. A member left out inherits: it takes the
// parent's entry, and a datatype without a parent has none there; nullptr
// refuses an action the parent has. So a datatype lists what it implements
// and what it refuses of its parent's, and nothing else.
struct action_row {
#define ZEF_ACTION(id, word, name, signature, spec) \
    typed_entry<action_sig::signature> name = INHERIT;
#include "runtime/base/actions.def"
};

struct registry_entry {
    const char* name;      // "integer!"
    uint32_t name_length;  // without the final "!"
    uint32_t symbol;       // symbol id of the name's word, 0 until the symbol table exists
};

extern registry_entry registry[MAX_TYPES];
extern entry_fn action_table[MAX_TYPES * ROW];
extern uint32_t highest_type;

// Fills the type's registry entry and table row from its entries in action
// order. A count other than 62 entries stops the process with the
// "*** Datatype Error" report.
void register_entries(uint32_t type, uint32_t parent, const char* name,
                      const action_entry* entries, size_t count);

// The same from a registration row, whose count is fixed when it builds.
inline void register_type(uint32_t type, uint32_t parent, const char* type_name,
                          const action_row& row) {
    const action_entry entries[] = {
#define ZEF_ACTION(id, word, name, signature, spec) row.name,
#include "runtime/base/actions.def"
    };
    static_assert(sizeof entries / sizeof entries[0] == ACTION_COUNT);
    register_entries(type, parent, type_name, entries, ACTION_COUNT);
}

// The implementation of an action for a datatype, already cast to the
// action's signature; null when the datatype does not support it.
template <typename Sig>
inline Sig implementation(uint32_t type, uint32_t action) {
    return reinterpret_cast<Sig>(action_table[type * ROW + action - 1]);
}

// A datatype whose actions are not built yet: its name and id exist (so
// its word names a datatype!), every action stays unsupported.
void register_unbuilt(uint32_t type, const char* name);

void append(cell* block, uint32_t type);
inline void make_at(cell* c, uint32_t type) { *c = cell{TYPE_DATATYPE, type, 0, 0}; }
// The datatype! value of a type, as errors name it.
inline cell value(uint32_t type) { return cell{TYPE_DATATYPE, type, 0, 0}; }

void init_type();
// Gives every registered datatype its name's symbol and global word, once
// the symbol table exists; a type registered later is named at once.
void resolve_names();

}  // namespace zef::datatype
