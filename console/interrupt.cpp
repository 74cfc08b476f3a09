// Ctrl-C at the console: the evaluation unwinds at its next safe point as
// `halt` makes it unwind, by throwing halt-request to the name console,
// so that the console prints "(halted)" and asks for the next line with
// every value of the session in place.
#include "console/console_io.h"
#include "runtime/core/block.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/eval/interpreter.h"
#include "runtime/platform/terminal.h"

namespace zef::console {

namespace {

// Whether the word, or a word of the names block, is `console`.
bool names_console(const cell* names, uint32_t console) {
    if (type_of(names) == TYPE_WORD) return symbol::resolve(word_symbol(names)) == console;
    if (type_of(names) != TYPE_BLOCK) return false;
    int32_t n = block::zs_length(names);
    for (int32_t i = 0; i < n; i++) {
        const cell* w = block::zs_abs_at(names, uint32_t(series_head(names) + i));
        if (type_of(w) == TYPE_WORD && symbol::resolve(word_symbol(w)) == console) return true;
    }
    return false;
}

// Whether a catch for the name console is open: the console's own around
// the evaluation it started, or one that code run there opened. The catch
// native's frame holds the block and, with /name, the name in its next
// cell; the catch frame record above it keeps that frame's base, and the
// record above the catch frame (or the current frame) the catch frame's
// own, where the native's cells end.
bool console_catch_open() {
    uint32_t console = symbol::resolve(symbol::make("console"));
    stack::state& st = stack::st;
    for (stack::frame* f = st.frame_top - 1; f >= st.frame_bottom; f--) {
        if (stack::kind_of(f) != stack::FRAME_CATCH) continue;
        cell* opener = st.bottom + f->saved_args;
        cell* own = f + 1 < st.frame_top ? stack::base_of_record_above(f) : st.arguments;
        if (own - opener >= 2 && names_console(opener + 1, console)) return true;
    }
    return false;
}

}  // namespace

bool console_evaluating() { return console_catch_open(); }

void halt_evaluation() {
    cell* kept = open_code_frame("throw/name 'halt-request 'console");
    // The throw unwinds past this frame to the catch; should it come back
    // instead, the frame goes and the evaluation goes on.
    interpreter::eval_block(kept, true);
    stack::drop_frame();
}

void interrupt_evaluation() {
    if (!console_catch_open()) return;
    // The terminal has echoed ^C where the cursor was: "(halted)" goes
    // on a line of its own.
    if (terminal_io::stdout_is_console()) terminal_io::write("\n");
    halt_evaluation();
}

}  // namespace zef::console
