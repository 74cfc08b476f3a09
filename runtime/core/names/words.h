// The words the runtime refers to by name: PARSE keywords, path fields of
// the datatypes, change-notification words, event and trace names, error
// classes and more. They are interned once at start-up, in this order, and
// kept in slots, so that later code compares symbol ids or copies word
// cells instead of looking names up. A name listed in two groups gets two
// slots. Slots are written once and never change afterwards.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::words {

// Symbol ids, made in this order.
#define ZEF_RUNTIME_SYMBOLS(M)                                                                   \
    M(SPEC, "spec") M(BODY, "body") M(WORDS, "words") M(CLASS, "class")                           \
    M(LOGIC_T, "logic!") M(INTEGER_T, "integer!") M(CHAR_T, "char!") M(FLOAT_T, "float!")         \
    M(PERCENT_T, "percent!") M(ANY_TYPE_T, "any-type!")                                           \
    M(EXIT, "exit") M(RETURN, "return")                                                           \
    M(WINDOWS, "Windows") M(SYLLABLE, "Syllable") M(MACOS, "macOS") M(LINUX, "Linux")             \
    M(NETBSD, "NetBSD")                                                                           \
    M(REPEAT, "repeat") M(FOREACH, "foreach") M(MAP_EACH, "map-each") M(REMOVE_EACH, "remove-each") \
    M(ANY, "any") M(BREAK, "break") M(COPY, "copy") M(END, "end") M(FAIL, "fail") M(INTO, "into") \
    M(OPT, "opt") M(NOT, "not") M(QUOTE, "quote") M(CASE, "case") M(REJECT, "reject")             \
    M(SET, "set") M(SKIP, "skip") M(SOME, "some") M(THRU, "thru") M(TO, "to") M(NONE, "none")     \
    M(BAR, "|") M(DASH, "-") M(IF, "if") M(REMOVE, "remove") M(WHILE, "while")                    \
    M(INSERT, "insert") M(ONLY, "only") M(COLLECT, "collect") M(KEEP, "keep") M(PICK, "pick")     \
    M(AHEAD, "ahead") M(AFTER, "after")                                                           \
    M(X, "x") M(Y, "y") M(Z, "z")                                                                 \
    M(SELF, "self") M(VALUES, "values") M(OWNER, "owner") M(OWNED, "owned") M(EVENTS_Q, "events?") \
    M(TRUE, "true") M(FALSE, "false") M(YES, "yes") M(NO, "no") M(ON, "on") M(OFF, "off")         \
    M(TYPE, "type") M(FACE, "face") M(WINDOW, "window") M(OFFSET, "offset") M(KEY, "key")         \
    M(FLAG, "flag") M(CODE, "code") M(PICKED, "picked") M(FLAGS, "flags") M(AWAY_Q, "away?")      \
    M(CTRL_Q, "ctrl?") M(SHIFT_Q, "shift?") M(DOWN_Q, "down?") M(MID_DOWN_Q, "mid-down?")         \
    M(ALT_DOWN_Q, "alt-down?") M(AUX_DOWN_Q, "aux-down?") M(ORIENTATION, "orientation")           \
    M(GET, "get") M(PUT, "put") M(POST, "post") M(HEAD, "head") M(SIZE, "size")                   \
    M(RGB, "rgb") M(ALPHA, "alpha") M(ARGB, "argb")                                               \
    M(DATE, "date") M(YEAR, "year") M(MONTH, "month") M(DAY, "day") M(ZONE, "zone")               \
    M(ISOWEEK, "isoweek") M(WEEK, "week") M(WEEKDAY, "weekday") M(YEARDAY, "yearday")             \
    M(JULIAN, "julian") M(TIME, "time") M(HOUR, "hour") M(MINUTE, "minute") M(SECOND, "second")   \
    M(TIMEZONE, "timezone")                                                                       \
    M(MONEY_CODE, "code") M(AMOUNT, "amount")                                                     \
    M(USER, "user") M(HOST, "host")                                                               \
    M(SYSTEM, "system") M(SYSTEM_GLOBAL, "system-global") M(STACK, "stack") M(TRACE, "trace")     \
    M(NO_TRACE, "no-trace")

// Global words made by name, in this order.
#define ZEF_RUNTIME_NAMED_WORDS(M)                                                                \
    M(AT, "at") M(BACK, "back") M(FIND, "find") M(HEAD, "head") M(HEAD_Q, "head?")                \
    M(INDEX_Q, "index?") M(LENGTH_Q, "length?") M(NEXT, "next") M(PICK, "pick") M(SKIP, "skip")   \
    M(SELECT, "select") M(TAIL, "tail") M(TAIL_Q, "tail?")                                        \
    M(CHANGE, "change") M(CHANGED, "changed") M(CLEAR, "clear") M(CLEARED, "cleared")             \
    M(SET_PATH, "set-path") M(APPEND, "append") M(APPENDED, "appended") M(MOVE, "move")           \
    M(MOVED, "moved") M(POKE, "poke") M(POKED, "poked") M(PUT, "put") M(PUT_ED, "put-ed")         \
    M(REMOVED, "removed") M(RANDOM, "random") M(RANDOMIZED, "randomized") M(REVERSE, "reverse")   \
    M(REVERSED, "reversed") M(SORT, "sort") M(SORTED, "sorted") M(SWAP, "swap")                   \
    M(SWAPED, "swaped") M(TAKE, "take") M(TAKEN, "taken") M(TRIM, "trim") M(TRIMMED, "trimmed")   \
    M(INSERTED, "inserted") M(UPPERCASE, "uppercase") M(LOWERCASE, "lowercase")                   \
    M(CHECKSUM, "checksum")                                                                       \
    M(PUSH, "push") M(POP, "pop") M(FETCH, "fetch") M(MATCH, "match") M(ITERATE, "iterate")       \
    M(PAREN, "paren")                                                                             \
    M(ANON, "<anon>") M(BODY, "<body>") M(NOT_FOUND, "<not-found>")                               \
    M(ADD, "add") M(SUBTRACT, "subtract") M(DIVIDE, "divide")                                     \
    M(ON_PARSE_EVENT, "on-parse-event") M(ON_CHANGE, "on-change*")                                \
    M(ON_DEEP_CHANGE, "on-deep-change*")                                                          \
    M(TYPE, "type") M(ID, "id")                                                                   \
    M(TRY, "try") M(CATCH, "catch") M(NAME, "name") M(MULTIPLY, "multiply") M(BROWSE, "browse")   \
    M(OPEN, "open") M(CREATE, "create") M(CLOSE, "close") M(DELETE, "delete") M(MODIFY, "modify") \
    M(QUERY, "query") M(READ, "read") M(RENAME, "rename") M(UPDATE, "update") M(WRITE, "write")   \
    M(PRESCAN, "prescan") M(SCAN, "scan") M(LOAD, "load") M(ERROR, "error") M(COMMENT, "comment") \
    M(INIT, "init") M(EXEC, "exec") M(CALL, "call") M(RETURN, "return") M(ENTER, "enter")         \
    M(EXIT, "exit") M(PROLOG, "prolog") M(EPILOG, "epilog") M(THROW, "throw") M(EXPR, "expr")     \
    M(INTERP_CALLBACK, "<interp-callback>") M(LEXER_CALLBACK, "<lexer-callback>")                 \
    M(PARSE_CALLBACK, "<parse-callback>") M(COMPARE_CALLBACK, "<compare-callback>")               \
    M(THROW_CLASS, "throw") M(NOTE, "note") M(SYNTAX, "syntax") M(SCRIPT, "script")               \
    M(MATH, "math") M(ACCESS, "access") M(USER, "user") M(INTERNAL, "internal")                   \
    M(INVALID_ERROR, "invalid-error") M(LOCAL, "local") M(APPLIED, "<applied>")                   \
    M(SETTINGS, "settings")

// Puts SYM_ before each id of the list, giving slots from 0 in list order: SYM_SPEC is 0, SYM_BODY
// 1. The text array in words.cpp expands the same list, so a new name needs just one new entry
// there and the two can't drift apart.
#define ZEF_ENUM_SYMBOL(id, text) SYM_##id,
// SYMBOL_COUNT has to stay last, as it sizes the arrays. Two slots may share a text: SYM_CODE and
// SYM_MONEY_CODE both stand for "code" and hold the same id, so comparing ids can't tell them
// apart and the code that asks must know which one it means.
enum symbol_slot : uint32_t { ZEF_RUNTIME_SYMBOLS(ZEF_ENUM_SYMBOL) SYMBOL_COUNT };
#undef ZEF_ENUM_SYMBOL

// Slots of the global words: first the words made from kept symbols (one
// slot per distinct symbol), then the named words.
#define ZEF_ENUM_NAMED(id, text) W_##id,
// The W_OF_ prefix keeps words made from symbols apart from those made by name, so one list can
// grow without its ids clashing with the other's. Texts may repeat in the named list too: W_THROW
// and W_THROW_CLASS both load "throw" and so have the same symbol.
enum word_slot : uint32_t {
    // Each W_OF_ slot needs a row in symbol_words in words.cpp, or its entry in globals stays
    // null. The order may differ from that table, because its rows name their slots. The table has
    // 25 rows for these 24 slots, as collect is listed twice.
    W_OF_WINDOWS, W_OF_SYLLABLE, W_OF_MACOS, W_OF_LINUX, W_OF_NETBSD, W_OF_TO, W_OF_THRU,
    W_OF_NOT, W_OF_REMOVE, W_OF_WHILE, W_OF_COLLECT, W_OF_KEEP, W_OF_AHEAD, W_OF_BAR, W_OF_ANY,
    W_OF_SOME, W_OF_COPY, W_OF_OPT, W_OF_INTO, W_OF_INSERT, W_OF_IF, W_OF_QUOTE, W_OF_SET,
    W_OF_CASE,
    // The named words follow on directly: with 24 slots before them, W_AT is 24 and W_BACK 25.
    // WORD_COUNT comes last and sizes globals.
    ZEF_RUNTIME_NAMED_WORDS(ZEF_ENUM_NAMED) WORD_COUNT
};
#undef ZEF_ENUM_NAMED

// These slots have no shared list behind them: a new one must be added at the same position in
// refinement_names in words.cpp, or a slot would get another refinement's name.
enum refinement_slot : uint32_t { R_LOCAL, R_EXTERN, R_COMPARE, R_PART, R_SKIP, R_WITH, REFINEMENT_COUNT };

// Zero until init_runtime has run. Symbol ids start at 1, so a zero here means the slot has not
// been filled.
extern uint32_t symbols[SYMBOL_COUNT];
// Word cells in the root block (fixed: the addresses hold for the run).
extern cell* globals[WORD_COUNT];
// Refinement cells without a context, in the root block; null until init_refinements has run.
extern cell* refinements[REFINEMENT_COUNT];
// Null until init_issues has run.
extern cell* issue_ooo;

// Gives the id of the spelling in the list, which need not be the canonical one. Comparing it
// directly with another id is therefore case-sensitive; use names, or resolve both sides, to
// ignore letter case.
inline uint32_t symbol(symbol_slot s) { return symbols[s]; }
// Whether a symbol is the kept one in any letter case.
bool names(uint32_t symbol_id, symbol_slot s);
// Hands out the shared cell itself, not a copy. Code that wants another type or binding must copy
// the cell first, as a change would show wherever the slot is used. Null before init_runtime.
inline cell* global(word_slot w) { return globals[w]; }

// Needs the symbol table and the global context, and must run before symbol, names or global is
// used. It also gives the collector the id of self.
void init_runtime();
// Interns its names itself, so it doesn't depend on init_runtime having run; their relative order
// only decides which ids new names get. It needs the symbol table and the root block.
void init_refinements();
// Needs the global context as well, since the issue is bound to it. A second call would append
// another cell and point issue_ooo at that one.
void init_issues();

}  // namespace zef::words
