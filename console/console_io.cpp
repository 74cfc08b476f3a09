#include "console/console_io.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/file.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/callbacks.h"
#include "runtime/platform/cache_dir.h"
#include "runtime/platform/line_editor.h"
#include "runtime/platform/terminal.h"

namespace zef::console {

namespace {

constexpr int32_t DEFAULT_WIDTH = 80;
constexpr int32_t DEFAULT_HEIGHT = 50;
constexpr uint32_t STDIN_LINE_CAPACITY = 256;

struct state {
    uint32_t system_symbol = 0, console_symbol = 0, size_symbol = 0;
    uint32_t complete_ctx_symbol = 0, complete_input_symbol = 0;
    // What the last completion answered, until the editor has read it.
    cell completion{TYPE_NONE, 0, 0, 0};
    std::string title;  // given to init, shown once the session opens
    bool session_open = false;
};
state st;

void mark_console_values() { collector::mark_cells(&st.completion, &st.completion + 1); }

// system/console/size, or null while the console object or its field is
// missing (a script may have replaced either).
cell* size_cell() {
    if (!st.system_symbol) {
        st.system_symbol = symbol::make("system");
        st.console_symbol = symbol::make("console");
        st.size_symbol = symbol::make("size");
    }
    cell* sys = _context::global_value_cell(st.system_symbol);
    if (type_of(sys) != TYPE_OBJECT) return nullptr;
    cell* con = _context::word_value_cell(object_context(sys), st.console_symbol);
    if (!con || type_of(con) != TYPE_OBJECT) return nullptr;
    return _context::word_value_cell(object_context(con), st.size_symbol);
}

bool read_size(int32_t& width, int32_t& height) {
    cell* size = size_cell();
    if (!size || type_of(size) != TYPE_PAIR) return false;
    width = pair_x(size);
    height = pair_y(size);
    return true;
}

void write_size(int32_t width, int32_t height) {
    if (cell* size = size_cell()) *size = cell{TYPE_PAIR, 0, uint32_t(width), uint32_t(height)};
}

// The title as the terminal is given it: UTF-8 from the string's index,
// without the control characters that would end the sequence early.
std::string title_text(cell* title) {
    std::string out;
    memory::series_buffer* b = series_buffer_of(title);
    for (int32_t i = string::clamped_head(title); i < int32_t(b->length()); i++) {
        uint32_t c = string::char_at(b, uint32_t(i));
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
        uint8_t bytes[4];
        out.append(reinterpret_cast<char*>(bytes), unicode::encode_utf8(c, bytes));
    }
    return out;
}

// Tab in the editor: complete-input of the completion object that the
// console's boot code keeps in zef-complete-ctx, called with the line at
// its cursor and true for console mode. Without one (a script may have
// replaced either), Tab is an ordinary character.
cell* complete(cell* line) {
    if (!st.complete_ctx_symbol) {
        st.complete_ctx_symbol = symbol::make("zef-complete-ctx");
        st.complete_input_symbol = symbol::make("complete-input");
    }
    const cell* ctx = _context::global_value_cell(st.complete_ctx_symbol);
    if (!ctx || type_of(ctx) != TYPE_OBJECT) return nullptr;
    node c = object_context(ctx);
    int32_t i = object::find_symbol(c, st.complete_input_symbol);
    if (i < 0 || type_of(_context::values(c) + i) != TYPE_FUNCTION) return nullptr;
    cell fn = _context::values(c)[i];
    cell name = *object::word_at(c, uint32_t(i));
    collector::root_guard guard(&fn);
    cell args[2] = {*line, TRUE_CELL};
    callbacks::run(&fn, &name, args, 2, &st.completion, 0);
    return &st.completion;
}

}  // namespace

void install_hooks() {
    static bool marker_added = false;
    if (!marker_added) {
        collector::add_root_marker(mark_console_values);
        marker_added = true;
    }
    terminal::hooks.read_console_size = read_size;
    terminal::hooks.write_console_size = write_size;
    terminal::hooks.complete_input = complete;
}

void init(cell* title) {
    st.title = title_text(title);
    install_hooks();
    terminal::init();
    terminal::init_globals();
    int32_t width = 0, height = 0;
    if (!read_size(width, height) || width == 0 || height == 0)
        write_size(DEFAULT_WIDTH, DEFAULT_HEIGHT);
}

// The title goes out only to a terminal: in a pipe it would be noise in
// the output. A script run on a terminal never opens a session, so it
// leaves the title alone.
void open_session() {
    if (st.session_open) return;
    st.session_open = true;
    if (terminal_io::stdout_is_console()) terminal_io::push_title(st.title);
    if (terminal::is_console()) {
        collector::gc.on_interrupt = interrupt_evaluation;
        terminal_io::interrupt_with(collector::request_interrupt);
    }
}

void set_buffer_history(cell* line, cell* history) { terminal::setup(line, history); }

namespace {

// Ctrl-C in a script does what SIGINT does there: the terminal given back
// and the process ended by the signal, which the shell reports as 130. A
// process told to ignore SIGINT goes on, and the line is just not there.
void interrupt_script() {
    std::fflush(stdout);
    std::raise(SIGINT);
}

}  // namespace

bool read_input(cell* prompt, bool hidden) {
    terminal::edit(prompt, hidden);
    terminal::line_end how = terminal::last_line_end();
    if (how == terminal::line_end::entered) return true;
    bool evaluating = st.session_open && console_evaluating();
    if (st.session_open && !evaluating) return true;
    if (how == terminal::line_end::interrupted) {
        if (evaluating) halt_evaluation();
        else interrupt_script();
    }
    return false;
}

void stop_at_input_end() {
    if (!terminal::is_console() && terminal::input_ended()) runtime_error(0, "");
}

void input_stdin(cell* result) {
    string::make_at(result, STDIN_LINE_CAPACITY);
    terminal::stdin_readline(result);
}

void read_stdin(cell* buffer, int32_t length) {
    memory::series_buffer* b = series_buffer_of(buffer);
    uint32_t at = b->offset + uint32_t(series_head(buffer));
    if (at > b->tail) at = b->tail;
    if (length <= 0 || at >= b->size) return;
    uint32_t room = b->size - at;
    size_t n = terminal_io::read_stdin(b->data() + at, uint32_t(length) < room ? uint32_t(length) : room);
    if (at + n > b->tail) b->tail = at + uint32_t(n);
}

void private_directory(cell* dir) {
    std::string path;
    if (!file::to_OS_path(dir, path)) fire(err::access_cannot_open, dir);
    switch (platform::make_private_directory(path)) {
        case platform::private_dir::ready: return;
        case platform::private_dir::cannot_make: fire(err::access_no_create, dir);
        case platform::private_dir::unsafe: fire(err::access_cannot_open, dir);
    }
}

void write_private_file(cell* file, cell* data) {
    std::string path;
    if (!file::to_OS_path(file, path)) fire(err::access_cannot_open, file);
    memory::series_buffer* b = series_buffer_of(data);
    uint32_t used = b->used();
    uint32_t head = std::min(uint32_t(series_head(data)), used);
    if (!platform::write_private_file(path, b->head_ptr() + head, used - head))
        fire(err::access_cannot_write, file);
}

}  // namespace zef::console
