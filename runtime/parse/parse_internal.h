// What the files of the PARSE engine share: the state of one run, the
// layout of the rule stack's entries, the command codes and keywords, and
// the operations that the keyword files call back into the machine for.
//
// The rule stack holds entries of three cells, pushed on top:
// - a block entry (a rule block entered): none; a position marker; the
//   parent rule block, as it was before the block was entered;
// - a command entry (a keyword applied to the rule after it): the word of
//   `copy` and `set`, else a counts marker; a position marker; the command
//   cell.
// Position markers are triple! cells: the rule position to return to (in
// cells from the rule block's head, -1 before the first), the input index
// and the input length (from that index) when the entry was pushed.
// Counts markers are triple! cells too: minimum, maximum (-1 unlimited) or
// a saved value, and the count of runs so far. The command cell is a pair!
// with the code in word 2 and the flag in word 3; its word 1 records the
// code of the last command popped while this entry was below it, which
// `keep` reads to learn that its argument was a `copy`. That record has a
// word of its own so that it never disturbs the input length a repetition
// saved for its progress check.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/series.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"

namespace zef::parse_dialect::detail {

constexpr uint32_t ENTRY_CELLS = 3;
constexpr uint32_t STACK_LIMIT = 10001;  // cells either stack may hold before a push
constexpr int32_t INPUT_STACK_START = 8;
constexpr int32_t RULE_STACK_START = 100;

enum command : int32_t {
    CMD_REPEAT = -1,
    CMD_TO = -2,
    CMD_THRU = -3,
    CMD_COPY = -4,
    CMD_SET = -5,
    CMD_NOT = -6,
    CMD_INTO = -7,
    CMD_REMOVE = -9,
    CMD_WHILE = -11,
    CMD_COLLECT = -12,
    CMD_KEEP = -13,
    CMD_KEEP_PAREN = -14,
    CMD_AHEAD = -16,
    CMD_CHANGE = -17,
    CMD_CHANGE_ONLY = -18,
    CMD_CASE = -19,
};

enum keyword : uint8_t {
    KW_NONE_,  // not a keyword
    KW_ANY, KW_BREAK, KW_COPY, KW_END, KW_FAIL, KW_INTO, KW_OPT, KW_NOT, KW_QUOTE, KW_CASE,
    KW_REJECT, KW_SET, KW_SKIP, KW_SOME, KW_THRU, KW_TO, KW_NONE, KW_BAR, KW_IF, KW_REMOVE,
    KW_WHILE, KW_INSERT, KW_ONLY, KW_COLLECT, KW_KEEP, KW_PICK, KW_AHEAD, KW_AFTER, KW_CHANGE,
    KEYWORD_COUNT
};

enum parse_event : uint8_t { EV_PUSH, EV_POP, EV_FETCH, EV_MATCH, EV_ITERATE, EV_PAREN, EV_END };

// What `break` and `reject` leave pending until a repetition takes it.
enum exit_kind : uint8_t { EXIT_NONE, EXIT_BREAK, EXIT_REJECT };

// Where the machine goes after a keyword or command that another function
// applied: the states of the engine that such a step can lead to (their
// numbers are the engine's), and the ends of a run: done, stopped by a
// callback that answered false, or left by an exit from a paren.
enum step : uint8_t {
    S_PUSH_COMMAND = 2,
    S_APPLY = 3,
    S_AFTER = 4,
    S_ADVANCE = 6,
    S_NEXT = 7,
    S_LITERAL = 8,
    S_DONE = 13,
    S_STOP,
    S_EXIT,
};

enum input_kind : uint8_t { IN_CELLS, IN_TEXT, IN_BYTES };

struct state {
    uint32_t input_slot;  // the stacks' cells in the root block
    uint32_t rule_slot;
    struct run* current;  // the innermost running run, null when none
    uint8_t* keywords;    // keyword by canonical symbol id
    uint32_t keyword_limit;
    uint32_t bar_symbol;  // canonical symbol of `|`
};
extern state ps;

inline cell* root_slot(uint32_t slot) { return block::zs_abs_at(&root_cell, slot); }

// The keyword a word names, by its canonical symbol.
keyword keyword_of(const cell* word);

// A command about to be pushed (state 2): its code and flag, the first cell
// of its entry (the target word, or a counts marker), where its argument
// starts and its keyword, as parse-end names it when the argument is
// missing (unbound: the push event's callback may collect meanwhile).
struct pending_command {
    int32_t code;
    int32_t flag;
    cell argument;
    int32_t argument_pos;
    cell keyword;
};

// The rule value at a position as an error names it: a word loses its
// binding, so that a copy held outside the stacks never refers to a
// context the collector may move.
cell named_value(const run& r, int32_t at);

struct run {
    run* outer;
    // Cells of the evaluation stack, which never moves: the current rule
    // block at its head, the engine's scratch value (a paren's result, the
    // series a copy made), the trace callback (null without one).
    cell* rule;
    cell* scratch;
    const cell* callback;
    // The stack blocks' nodes, read again after anything that may collect.
    // The rule stack's cells and room are kept at hand; its block's tail
    // is brought up to rule_top only when code outside the machine may
    // look at it (the collector, a callback), since only then is it read.
    node rule_stack;
    node input_stack;
    cell* stack_cells;
    uint32_t stack_room;
    uint32_t rule_base, rule_top;  // absolute cell indexes of this run's part
    uint32_t input_base, input_top;
    bool nested;
    // The current input: a copy of its stack cell (kept current by reload),
    // the address of its first unit, its index, its absolute length and the
    // width of its units.
    cell input;
    const uint8_t* units;
    input_kind kind;
    int32_t index;
    int32_t tail;
    uint32_t unit;
    int32_t limit;  // /part as an absolute index of the outermost input, 0 for none
    int mode;
    // The current rule block's cells from its head, the pointer into them
    // (-1 before the first) and their count.
    const cell* rule_cells;
    int32_t pos;
    int32_t rule_length;
    bool match;
    exit_kind exit;
    bool block_at_tail;  // the last block left had its pointer at its tail
    int32_t collect_depth;
    bool collected;
    uint32_t pending_exit;  // the exit code that ended the run (S_EXIT)
    pending_command command;
    cell value;      // the rule value being dispatched (states 5, 8, 9, 11)
    cell sub_block;  // the block state 0 enters
};

// ---- the rule stack ----

inline cell* top_entry(const run& r) { return r.stack_cells + (r.rule_top - ENTRY_CELLS); }
inline bool command_entry_q(const cell* e) { return type_of(e + 2) == TYPE_PAIR; }
inline int32_t entry_code(const cell* e) { return pair_x(e + 2); }
inline int32_t entry_flag(const cell* e) { return pair_y(e + 2); }
inline int32_t recorded_code(const cell* e) { return pair_spare(e + 2); }
inline void record_code(cell* e, int32_t code) { set_pair_spare(e + 2, code); }
inline cell* counts_of(cell* e) { return e; }
inline cell* marker_of(cell* e) { return e + 1; }
inline int32_t saved_pos(const cell* e) { return triple_first(e + 1); }
inline int32_t saved_index(const cell* e) { return triple_second(e + 1); }
inline int32_t saved_length(const cell* e) { return triple_third(e + 1); }
// A repetition's next run starts here: the marker takes the input index
// and the input length from it.
inline void save_input(cell* e, const run& r) {
    set_triple_second(e + 1, r.index);
    set_triple_third(e + 1, r.tail - r.index);
}
inline bool only_outermost_q(const run& r) { return r.rule_top - r.rule_base == ENTRY_CELLS; }

inline int32_t clamp_index(int32_t i, int32_t tail) { return i < 0 ? 0 : i > tail ? tail : i; }


// ---- the input ----

inline bool outermost_input_q(const run& r) { return r.input_top - r.input_base == 1; }
// Where the input ends for matching: its tail, or the /part limit when that
// comes first; no rule consumes past it.
inline int32_t end_of(const run& r) {
    if (r.limit >= 1 && outermost_input_q(r) && r.limit < r.tail) return r.limit;
    return r.tail;
}
inline bool at_end_q(const run& r) { return r.index >= end_of(r); }
inline const uint8_t* input_units(const run& r) { return r.units; }
inline const cell* input_cells(const run& r) { return reinterpret_cast<const cell*>(r.units); }
// The input series at an index.
inline cell input_at(const run& r, int32_t index) {
    cell c = r.input;
    set_series_head(&c, uint32_t(index));
    return c;
}
// The value of one element: an integer! byte, a char!, or the cell itself.
cell element_value(const run& r, int32_t index);
// Whether the value is the input series itself (same datatype, same buffer).
inline bool same_series_q(const run& r, const cell* value) {
    return type_of(value) == type_of(&r.input) && series_node(value) == series_node(&r.input);
}

// ---- the rule block ----

inline const cell* rule_at(const run& r, int32_t p) { return r.rule_cells + p; }
// The value a rule word refers to, null when it has none (unset, unbound).
const cell* word_value(const cell* word);

// ---- calls back into the machine ----

// Reads the addresses and lengths again after anything that may have run
// code: the stacks' nodes, the input (its index pulled back to its tail),
// the rule block (the pointer kept inside it).
void reload(run& r);
// Fires the event when there is a callback; false when it answered false
// (the run then stops, the match flag being its result).
bool event(run& r, parse_event ev);
inline bool fire_event(run& r, parse_event ev) { return !r.callback || event(r, ev); }
// Evaluates a paren of the rules with the stacks' heads moved past their
// content; its value goes to the scratch cell. False when an exit left it
// (r.pending_exit holds the code).
bool eval_paren(run& r, const cell* paren);

// The stack heads moved past their content while code outside the machine
// runs (callbacks, parens, series actions), so that a parse started there
// works above this run's stack content; put back when it ends.
class outside {
public:
    explicit outside(run& r);
    ~outside();
    outside(const outside&) = delete;
    outside& operator=(const outside&) = delete;

private:
    run& r_;
};

// ---- the keywords of other files (each answers the next state) ----

// Literal matches and the fast loops (parse_match.cpp).
// A literal at the input's position: true when it matched (the input then
// moved past it).
bool match_literal(run& r, const cell* rule);
// A datatype or typeset rule on the element at the position (the caller
// has made sure there is one): the units it covers, or -1.
int32_t match_type(run& r, const cell* rule);
// A literal repeated between the bounds from the position; the matches go
// to `count`, and on success the input moves past them.
bool repeat_literal(run& r, const cell* rule, int32_t min, int32_t max, int32_t* count);
// The first place from the position where a literal matches: the input
// moves to it (to) or past it (thru).
bool find_literal(run& r, const cell* rule, bool thru);
// The offset of the next `|` in the rule block from `from`, or -1.
int32_t next_alternative(const run& r, int32_t from);

// Collection (parse_collect.cpp).
step collect_keyword(run& r);
step keep_keyword(run& r);
void apply_copy(run& r, cell* entry);
void apply_set(run& r, cell* entry);
void apply_collect(run& r, cell* entry);
void apply_keep(run& r, cell* entry);

// Changing the input (parse_modify.cpp).
step insert_keyword(run& r);
step change_keyword(run& r);
step remove_keyword(run& r);
step apply_change(run& r, cell* entry);
void apply_remove(run& r, cell* entry);

// The series actions, run in a frame of their own with the stacks' heads
// moved past their content; addresses are read again afterwards. A copy
// of the input's units when it is text or bytes needs neither.
cell series_copy(run& r, const cell* series, int32_t count);
cell series_insert(run& r, const cell* series, const cell* value, bool only, bool append);
cell series_change(run& r, const cell* series, const cell* value, int32_t part, bool only);
void series_remove(run& r, const cell* series, const cell* part);
// Sets a word; its object may run code.
void set_word(run& r, const cell* word, const cell* value);

}  // namespace zef::parse_dialect::detail
