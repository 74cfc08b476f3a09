// Contexts: the maps from words to value slots. The global context holds
// what scripts and the runtime share; each object has a context of its
// own; each function, native, action and routine has one made from its
// spec whose values are the argument cells of the running call.
//
// A context is a node whose buffer holds two cells. Cell 0 is the
// context! cell: the kind in header bits 11-12, bit 22 when the values
// live on the argument stack, bit 24 for object contexts; word 1 the node
// of the word table (a kind-2 hash table whose data block holds one word!
// cell per word, in order of addition); word 2 the node of the values
// block of a heap context, or for a stack context the argument-stack
// position of the running call's first argument + 1 (0 outside a call).
// Cell 1 is the value that owns the context (an object's object! value),
// unset! until the owner stores itself there; `self` evaluates to it.
//
// Word positions are 0-based and stay valid for the context's life: a
// context only ever gains words.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/names/hashtable.h"

namespace zef::_context {

enum context_kind : uint32_t { KIND_GLOBAL = 0, KIND_FUNCTION = 1, KIND_OBJECT = 2 };
constexpr uint32_t KIND_SHIFT = 11;
constexpr uint32_t KIND_MASK = 3u << KIND_SHIFT;
constexpr uint32_t FLAG_STACK = 1u << 22;
constexpr uint32_t FLAG_OBJECT = 1u << 24;
// On a word cell of an object context: the field was set since the object
// machinery last looked.
constexpr uint32_t FLAG_FIELD_CHANGED = 1u << 13;

constexpr uint32_t GLOBAL_WORDS = 4000;

// The object machinery's change handler: called when a field of an
// object context whose owner has event information is set with
// notification. Null until objects install it.
using change_handler = void (*)(cell* owner, cell* word, cell* old_value, cell* new_value);

struct state {
    node global;
    change_handler on_change;
};
extern state ctx;

// The context! cell at the head of a context node. Contexts never grow
// their own two-cell buffer, so the address holds until a collection.
inline cell* context_cell(node c) { return memory::buffer(c)->cells(); }
inline cell* owner_cell(node c) { return memory::buffer(c)->cells() + 1; }
inline uint32_t kind_of(node c) { return (context_cell(c)->header & KIND_MASK) >> KIND_SHIFT; }
inline bool stack_q(node c) { return (context_cell(c)->header & FLAG_STACK) != 0; }

// The word table and the block of word cells.
inline node word_table(node c) { return context_words(context_cell(c)); }
inline node field(node c) { return hashtable::rec(word_table(c))->data; }
inline memory::series_buffer* words_buffer(node c) { return memory::buffer(field(c)); }
inline int32_t word_count(node c) { return int32_t(words_buffer(c)->length()); }
inline cell* word_at(node c, int32_t i) { return words_buffer(c)->cells() + i; }

// The first value cell: the values block of a heap context, the running
// frame's first argument for a stack context, null when there is none.
cell* values(node c);
// Sets or clears (null) the running call's arguments of a stack context;
// the call-frame machinery calls it on entry and restores it on exit.
void set_frame(node c, cell* first_argument);

void init_global();

node make(int32_t capacity, bool stack, bool object, node source, uint32_t kind);
node make_from_spec(cell* spec, bool stack, bool object, uint32_t kind);
// A copy of the value's context (word 1), its word cells rebound to the
// copy; the value's word 1 is set to the new node. Values are not copied:
// a heap copy's values block is empty, with room for every word, for the
// caller to fill in word order.
node clone(cell* value, uint32_t kind);

int32_t find_symbol(node c, uint32_t symbol, bool alias);
int32_t add_symbol(node c, uint32_t symbol, bool alias, int32_t* out);
int32_t find_or_add(node c, const cell* word);
void put_word(node c, const cell* word, const cell* value);
// Null when the word was present already.
cell* add_word_if_missing(node c, const cell* word, const cell* value);

cell* word_value_cell(node c, uint32_t symbol);
cell* word_of_symbol(node c, uint32_t symbol);

cell* global_value_cell(uint32_t symbol);
cell* add_global(uint32_t symbol);
cell* global_word(uint32_t symbol, bool alias, bool copy);

// The value cell of a word in a context; raises not-in-context and
// no-value as the word's state asks.
cell* get_value(const cell* word, node c);
// Stores the value; an object context notifies its owner's handler when
// asked to.
void set_in(cell* word, const cell* value, node c, bool notify);

int32_t bind_word(node c, cell* word);
void bind_block(cell* block, node c, bool self);
// Adds the set-words of the block from its index; true when words were added.
bool collect_set_words(node c, cell* block);

cell* push_value(node c, int32_t i);

void register_type();

}  // namespace zef::_context
