/*
 * Fills, at start-up, the tables of symbol ids and word cells that the runtime reads by slot.
 * init_runtime interns the symbols first, makes global words from some of them, and then loads the
 * words that are given by name. The refinements and the issue are made by separate calls that
 * don't read those tables. The symbol table and the global context must be ready beforehand.
 */
#include "runtime/core/names/words.h"

#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"

namespace zef::words {

uint32_t symbols[SYMBOL_COUNT];
cell* globals[WORD_COUNT];

// Both sides are resolved because the kept symbol may itself be an alias, if another spelling of
// the name was interned before it.
bool names(uint32_t symbol_id, symbol_slot s) {
    return symbol::resolve(symbol_id) == symbol::resolve(symbols[s]);
}
cell* refinements[REFINEMENT_COUNT];
cell* issue_ooo = nullptr;

namespace {

#define ZEF_SYMBOL_TEXT(id, text) text,
// Expanded from the same list as the symbol_slot enum, so a slot number is also the index of its
// text.
const char* const symbol_names[SYMBOL_COUNT] = {ZEF_RUNTIME_SYMBOLS(ZEF_SYMBOL_TEXT)};
#undef ZEF_SYMBOL_TEXT

#define ZEF_NAMED_ENTRY(id, text) {W_##id, text},
struct named_word {
    word_slot slot;
    const char* text;
};
// Each entry carries its slot, so filling globals doesn't depend on the position in this array.
const named_word named_words[] = {ZEF_RUNTIME_NAMED_WORDS(ZEF_NAMED_ENTRY)};
#undef ZEF_NAMED_ENTRY

// The global words made from symbols already kept, in their order of
// making; `collect` comes twice and fills its one slot twice.
struct symbol_word {
    symbol_slot from;
    word_slot slot;
};
const symbol_word symbol_words[] = {
    {SYM_WINDOWS, W_OF_WINDOWS}, {SYM_SYLLABLE, W_OF_SYLLABLE}, {SYM_MACOS, W_OF_MACOS},
    {SYM_LINUX, W_OF_LINUX},     {SYM_NETBSD, W_OF_NETBSD},     {SYM_TO, W_OF_TO},
    {SYM_THRU, W_OF_THRU},       {SYM_NOT, W_OF_NOT},           {SYM_REMOVE, W_OF_REMOVE},
    {SYM_WHILE, W_OF_WHILE},     {SYM_COLLECT, W_OF_COLLECT},   {SYM_KEEP, W_OF_KEEP},
    {SYM_AHEAD, W_OF_AHEAD},     {SYM_BAR, W_OF_BAR},           {SYM_ANY, W_OF_ANY},
    {SYM_SOME, W_OF_SOME},       {SYM_COPY, W_OF_COPY},         {SYM_OPT, W_OF_OPT},
    {SYM_INTO, W_OF_INTO},       {SYM_INSERT, W_OF_INSERT},     {SYM_IF, W_OF_IF},
    {SYM_QUOTE, W_OF_QUOTE},     {SYM_COLLECT, W_OF_COLLECT},   {SYM_SET, W_OF_SET},
    {SYM_CASE, W_OF_CASE},
};

// Must stay in the order of refinement_slot, since the position here is the slot.
const char* const refinement_names[REFINEMENT_COUNT] = {"local", "extern", "compare", "part", "skip", "with"};

}  // namespace

void init_runtime() {
    for (uint32_t i = 0; i < SYMBOL_COUNT; i++) symbols[i] = symbol::make(symbol_names[i]);
    for (const symbol_word& w : symbol_words) globals[w.slot] = _context::add_global(symbols[w.from]);
    // word::load keeps a copy in the root block only while rt.start_up is set, so this has to run
    // during start-up for the slots to hold lasting cells.
    for (const named_word& w : named_words) globals[w.slot] = word::load(w.text);
    collector::gc.self_symbol = symbols[SYM_SELF];
}

void init_refinements() {
    // Context 0 leaves these refinements unbound. Each call appends new cells, so it is meant to
    // run once.
    for (uint32_t i = 0; i < REFINEMENT_COUNT; i++)
        refinements[i] =
            word::append_typed(&root_cell, TYPE_REFINEMENT, 0, symbol::make(refinement_names[i]));
}

// Start-up keeps the issue in the root block, as issue! does for issues made then.
void init_issues() {
    // Bound to the global context with index -1: no slot is looked up or added for it here.
    issue_ooo = word::append_typed(&root_cell, TYPE_ISSUE, _context::ctx.global, symbol::make("ooo"));
}

}  // namespace zef::words
