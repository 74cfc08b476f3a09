/*
 * Builds the terminal backend's tables of symbols and words from two lists of names, and finds a
 * symbol by its name. One guarded build fills the shared state `bw`: the symbols first, then the
 * words, then the scratch block, and last the collector marker and the `made` flag. A lookup
 * searches the name list and reads the symbol at the same index, so it has symbols to give only
 * after the build.
 */
#include "gui/backend_words.h"

#include <cstring>

#include "runtime/base/init.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"

namespace zef::gui {

backend_words_state bw;

// The order fixes each symbol's index in `bw.symbols`. `text` stands at 3 and 43 and `image` at 4
// and 49; a lookup by name stops at the first of the two.
const char* const BACKEND_SYMBOL_NAMES[BACKEND_SYMBOL_COUNT] = {
    "type", "offset", "size", "text", "image", "color", "menu", "data", "enabled?", "visible?",
    "selected", "flags", "parent", "pane", "state", "rate", "edge", "actors", "extra", "draw",
    "tabs", "line-spacing", "handles", "origin", "padding", "scroll", "align", "v-align",
    "wrap?", "left", "center", "right", "top", "middle", "bottom", "screen", "window",
    "button", "toggle", "check", "radio", "field", "area", "text", "text-list", "progress",
    "slider", "drop-down", "drop-list", "image", "base", "panel", "tab-panel", "group-box",
    "camera", "caret", "scroller", "rich-text", "calendar", "---", "done", "continue", "stop",
    "ClearType", "bold", "italic", "underline", "strike", "border", "backdrop", "font-name",
    "font-size", "class", "regular", "small", "mini", "all-over", "focusable", "over",
    "draggable", "resize", "no-title", "no-border", "no-min", "no-max", "no-buttons", "modal",
    "popup", "tri-state", "scrollable", "password", "no-sync", "fullscreen", "accelerated",
    "cursor", "arrow", "hand", "I-beam", "cross", "resize-ns", "resize-we", "resize-ew",
    "drag-on",
};

// `down` and `up` stand here twice, among the event flags and among the keys, so the position in
// this list, not the spelling, tells the two uses apart.
const char* const BACKEND_WORD_NAMES[BACKEND_WORD_COUNT] = {
    "actors", "scroller", "window", "panel", "text", "data",
    // event flags
    "control", "shift", "command", "alt", "away", "down", "up", "mid-down", "mid-up",
    "alt-down", "alt-up", "aux-down", "aux-up",
    // event types
    "wheel", "click", "dbl-click", "over", "key", "key-down", "key-up", "ime", "focus",
    "unfocus", "select", "change", "enter", "menu", "close", "move", "resize", "moving",
    "resizing", "zoom", "pan", "rotate", "two-tap", "press-tap", "time", "drawing", "scroll",
    "minimize", "maximize", "restore", "fullscreen",
    "minimized", "maximized", "ratio", "vertical", "horizontal", "track", "page-left",
    "page-right", "page-up", "page-down",
    // keys
    "end", "home", "left", "up", "right", "down", "insert", "delete", "F1", "F2", "F3", "F4",
    "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "left-shift", "right-shift",
    "left-control", "right-control", "left-alt", "right-alt", "left-menu", "right-menu",
    "left-command", "right-command", "caps-lock", "num-lock", "scroll-lock", "pause",
};

namespace {

void mark_backend_words() {
    // Before the build ends the words may be only partly filled, so the marker leaves the tables
    // alone until then.
    if (!bw.made) return;
    collector::mark_cells(bw.words, bw.words + BACKEND_WORD_COUNT);
    collector::mark_cells(&bw.scratch, &bw.scratch + 1);
}

// The three names whose canonical symbol the backend keeps: a script may
// have made a case variant of them first.
bool keeps_canonical_q(const char* name) {
    return !std::strcmp(name, "tabs") || !std::strcmp(name, "line-spacing") || !std::strcmp(name, "handles");
}

}  // namespace

void make_backend_words() {
    if (bw.made) return;
    runtime::rt.start_up = true;
    for (uint32_t i = 0; i < BACKEND_SYMBOL_COUNT; i++) {
        const char* name = BACKEND_SYMBOL_NAMES[i];
        uint32_t s = !std::strcmp(name, "top") ? symbol::make_alt(name) : symbol::make(name);
        bw.symbols[i] = keeps_canonical_q(name) ? symbol::resolve(s) : s;
    }
    // The cell is copied out of what `load` answers, so `bw.words` holds its own copies, and these
    // need the marker to stay current.
    for (uint32_t i = 0; i < BACKEND_WORD_COUNT; i++) bw.words[i] = *word::load(BACKEND_WORD_NAMES[i]);
    runtime::rt.start_up = false;
    collector::gc.active = true;
    // The cell is an unset! until its block exists: a marker that runs
    // meanwhile sees no block! header without its node.
    bw.scratch = UNSET_CELL;
    // The block is built in a local cell and copied over when complete, so `bw.scratch` goes from
    // unset to a finished block in one step.
    cell scratch = UNSET_CELL;
    block::make_at(&scratch, 4);
    bw.scratch = scratch;
    collector::add_root_marker(mark_backend_words);
    bw.made = true;
}

uint32_t backend_symbol(const char* name) {
    for (uint32_t i = 0; i < BACKEND_SYMBOL_COUNT; i++)
        if (!std::strcmp(BACKEND_SYMBOL_NAMES[i], name)) return bw.symbols[i];
    return 0;
}

}  // namespace zef::gui
