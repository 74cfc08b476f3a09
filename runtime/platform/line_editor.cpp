#include "runtime/platform/line_editor.h"

#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/platform/char_width.h"
#include "runtime/platform/terminal.h"

namespace zef::terminal {

services hooks{nullptr, nullptr, nullptr};

namespace {

constexpr int32_t DEFAULT_COLUMNS = 80;
constexpr int32_t DEFAULT_ROWS = 25;

struct editor_state {
    bool is_console = false;
    bool ended = false;
    line_end last_end = line_end::entered;
    // Kept as values so the collector sees them while completion runs code.
    cell line{TYPE_NONE, 0, 0, 0};
    cell prompt{TYPE_NONE, 0, 0, 0};
    cell history{TYPE_NONE, 0, 0, 0};
    // The text being edited and its cursor; written back into the line
    // string before completion runs and when the line ends.
    std::u32string text;
    size_t cursor = 0;
    std::u32string pending;
    size_t pending_cursor = 0;
    bool pending_made = false;
    std::string out;  // one redraw, written with one call
    int32_t columns = DEFAULT_COLUMNS, rows = DEFAULT_ROWS;
    int32_t start_column = 0, start_row = 0, last_row = 0;
    bool hide = false, first = true, redraw = true;
};

editor_state ed;
const test_terminal* test = nullptr;

void mark_editor_values() {
    collector::mark_cells(&ed.line, &ed.line + 1);
    collector::mark_cells(&ed.prompt, &ed.prompt + 1);
    collector::mark_cells(&ed.history, &ed.history + 1);
}

// ---- text between zef strings and the editor ----

std::u32string text_of(const cell* s) {
    std::u32string t;
    uint32_t type = s->header & TYPE_MASK;
    if (type != TYPE_STRING && type != TYPE_FILE && type != TYPE_URL && type != TYPE_TAG &&
        type != TYPE_EMAIL && type != TYPE_REF)
        return t;
    memory::series_buffer* b = series_buffer_of(s);
    for (uint32_t i = uint32_t(series_head(s)); i < b->length(); i++) t += char32_t(string::char_at(b, i));
    return t;
}

void store_text(cell* s, const std::u32string& t, size_t index) {
    memory::series_buffer* b = series_buffer_of(s);
    b->tail = b->offset;
    for (char32_t c : t) b = string::append_char(b, uint32_t(c));
    set_series_head(s, uint32_t(index));
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// ---- the terminal, or the test's stand-in ----

void emit(const std::string& bytes) {
    if (test) *test->screen += bytes;
    else terminal_io::write(bytes);
}

int32_t next_key();

void update_size() {
    int32_t w = ed.columns, h = ed.rows;
    if (hooks.read_console_size) hooks.read_console_size(w, h);
    ed.columns = w;
    ed.rows = h;
    int32_t c, r;
    if (test) {
        c = test->columns;
        r = test->rows;
    } else if (!terminal_io::window_size(c, r)) {
        return;
    }
    ed.columns = c;
    ed.rows = r;
    if (hooks.write_console_size) hooks.write_console_size(c, r);
    if (ed.columns <= 0) {
        ed.columns = DEFAULT_COLUMNS;
        if (hooks.write_console_size) hooks.write_console_size(DEFAULT_COLUMNS, r);
    }
}

void render_line(int32_t& pos, int32_t& end);
void refresh_line();

// The window changed size while a line is edited. The terminal has moved
// the text with its cursor, so the prompt now begins as many rows above
// the cursor as the cursor's place in the line takes at the new width;
// from there the prompt and the line are drawn again.
void on_resize() {
    update_size();
    int32_t col, row;
    if (!terminal_io::raw_mode() || !terminal_io::cursor_position(col, row)) return;
    if (ed.start_column >= ed.columns) ed.start_column = 0;
    std::string drawn;
    drawn.swap(ed.out);
    int32_t pos, end;
    render_line(pos, end);
    drawn.swap(ed.out);
    ed.start_row = row - pos / ed.columns;
    if (ed.start_row < 0) ed.start_row = 0;
    ed.first = false;
    ed.redraw = true;
    refresh_line();
}

int32_t next_key() {
    if (test) return test->next_key();
    return terminal_io::read_key(on_resize);
}

// ---- drawing ----

int32_t cells_of(char32_t c) {
    if (c >= 0x1F300 && c <= 0x1F5FF) return 2;
    return unicode::char_width(int32_t(c));
}

void render(std::string& out, char32_t c) {
    if (ed.hide) out += '*';
    else append_utf8(out, c);
}

// A control character of the edited text, which the terminal would carry
// out: C0 (but tab) and DEL show in caret notation, C1 as U+FFFD.
inline bool shown_control_q(char32_t c) { return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F); }

// Renders text[from, to) into the output and counts its screen cells, row
// by row from `room` cells left on the current row. The prompt's escape
// sequences go out as they are and take no cells (a prompt may be
// coloured); the edited text is the user's, and its control characters
// are shown, never carried out: a recalled or pasted ESC [ 7 m must not
// turn the terminal to inverse. The text itself keeps them.
int32_t measure_text(const std::u32string& t, size_t from, size_t to, int32_t room, bool prompt) {
    int32_t col = 0, total = 0, pad = 0, carry = 0;
    size_t i = from;
    while (i < to) {
        while (i < to && col < room) {
            char32_t c = t[i++];
            if (c == '\t') {
                for (int k = 0; k < 4; k++) render(ed.out, ' ');
                col += 4;
                continue;
            }
            if (c == 27 && prompt) {
                // An escape sequence takes no cells.
                render(ed.out, c);
                if (i < to && (t[i] == '[' || t[i] == '(')) {
                    render(ed.out, t[i++]);
                    while (i < to && ((t[i] >= '0' && t[i] <= '9') || t[i] == ';')) render(ed.out, t[i++]);
                    if (i < to) render(ed.out, t[i++]);
                }
                continue;
            }
            if (!prompt && shown_control_q(c) && !ed.hide) {
                if (c >= 0x80) {
                    append_utf8(ed.out, 0xFFFD);
                    col += 1;
                    continue;
                }
                ed.out += '^';
                ed.out += char(c ^ 0x40);
                // Two cells of their own: the second may open the next row.
                if (room - col == 1) carry = 1;
                col += 2 - carry;
                continue;
            }
            render(ed.out, c);
            int32_t w = cells_of(c);
            if (w == 1) {
                col += 1;
            } else if (w == 2) {
                if (room - col == 1) {
                    col += 3;  // the row's last cell stays empty
                    pad = 2;
                } else {
                    col += 2;
                }
            }
        }
        total += col;
        room = ed.columns - pad;
        if (room < 1) room = 1;
        pad = 0;
        col = carry;
        carry = 0;
    }
    return total + col;
}

int32_t floor_mod(int32_t a, int32_t b) {
    int32_t m = a % b;
    return m < 0 ? m + b : m;
}

void move_to(std::string& out, int32_t column, int32_t row) {
    if (row >= ed.rows) row = ed.rows - 1;
    if (row < 0) row = 0;
    terminal_io::move_cursor_sequence(out, column, row);
}

// Renders the prompt (never hidden) and the line into the output; `pos`
// and `end` are the cells from the start of the row where the prompt
// begins to the cursor and to the end of the line.
void render_line(int32_t& pos, int32_t& end) {
    bool hide = ed.hide;
    ed.hide = false;
    std::u32string prompt = text_of(&ed.prompt);
    int32_t b = measure_text(prompt, 0, prompt.size(), ed.columns, true) + ed.start_column;
    ed.hide = hide;
    pos = b + measure_text(ed.text, 0, ed.cursor, ed.columns - floor_mod(b, ed.columns), false);
    end = pos + measure_text(ed.text, ed.cursor, ed.text.size(), ed.columns - floor_mod(pos, ed.columns), false);
}

void refresh_line() {
    ed.out.clear();
    if (ed.first) {
        ed.first = false;
        int32_t col = 0, row = ed.rows - 1;
        if (test || !terminal_io::cursor_position(col, row)) {
            col = 0;
            row = test ? 0 : ed.rows - 1;
        }
        ed.start_column = col;
        ed.start_row = row;
    } else if (ed.redraw) {
        move_to(ed.out, ed.start_column, ed.start_row);
        ed.out += "\x1b[J";
    }

    int32_t pos, end;
    render_line(pos, end);
    if (!ed.redraw) ed.out.clear();

    int32_t row = pos / ed.columns;
    int32_t column = floor_mod(pos, ed.columns);
    if (ed.cursor < ed.text.size() && ed.text[ed.cursor] > 255 && column == ed.columns - 1) {
        row++;
        column = 0;
    }
    if (column == 0 && pos == end) ed.out += "\n";
    move_to(ed.out, column, ed.start_row + row);
    int32_t needed = end / ed.columns + 1;
    if (needed > ed.rows - ed.start_row) {
        ed.start_row -= needed - (ed.rows - ed.start_row);
        if (ed.start_row < 0) ed.start_row = 0;
    }
    ed.last_row = ed.start_row + end / ed.columns;
    emit(ed.out);
}

// ---- editing ----

void show_history_entry(int32_t p) {
    cell* h = block::zs_abs_at(&ed.history, uint32_t(p));
    set_series_head(&ed.history, uint32_t(p));
    ed.text = text_of(h);
    ed.cursor = ed.text.size();
}

int32_t history_count() {
    if ((ed.history.header & TYPE_MASK) != TYPE_BLOCK) return 0;
    return int32_t(series_buffer_of(&ed.history)->length());
}

void add_history() {
    set_series_head(&ed.line, 0);
    if (ed.hide || ed.text.empty() || (ed.history.header & TYPE_MASK) != TYPE_BLOCK) return;
    if (history_count() > 0 && text_of(block::zs_abs_at(&ed.history, 0)) == ed.text) return;
    set_series_head(&ed.history, 0);
    block::insert_cell(&ed.history, &ed.line, false, true);
}

int32_t complete() {
    if (!hooks.complete_input) return 0;
    store_text(&ed.line, ed.text, ed.cursor);
    cell* result = hooks.complete_input(&ed.line);
    if (!result || (result->header & TYPE_MASK) != TYPE_BLOCK) return 0;
    int32_t n = block::zs_length(result);
    if (n <= 0) return 0;
    // Each value's whole text, from its head: its index is the cursor.
    auto whole_text = [result](int32_t i) {
        cell whole = *(block::zs_head(result) + i);
        set_series_head(&whole, 0);
        return text_of(&whole);
    };
    size_t first_index = size_t(series_head(block::zs_head(result)));
    std::u32string first = whole_text(0);
    std::u32string candidates;
    for (int32_t i = 1; i < n; i++) candidates += whole_text(i) + U" ";
    ed.pending = ed.text;
    ed.pending_cursor = ed.cursor;
    if (n == 1) {
        ed.text = first;
        ed.cursor = first_index < ed.text.size() ? first_index : ed.text.size();
    } else {
        ed.pending = first;
        ed.pending_cursor = first_index;
        ed.text = candidates;
        ed.cursor = ed.text.size();
    }
    refresh_line();
    return n;
}

// Ctrl-C, Ctrl-D on an empty line and a lost terminal all answer "q";
// how the line ended is kept for the caller.
void quit_line(line_end how) {
    ed.text.assign(1, U'q');
    ed.cursor = 1;
    ed.last_end = how;
}

void insert_char(char32_t c) {
    if (c >= 0xD800 && c <= 0xDBFF) {
        int32_t low = next_key();
        c = (((c & 0x3FF) << 10) | (char32_t(low) & 0x3FF)) + 0x10000;
    }
    if (ed.cursor == ed.text.size()) {
        ed.text += c;
        ed.out.clear();
        std::u32string one(1, c);
        measure_text(one, 0, 1, ed.columns, false);
        emit(ed.out);
        ed.redraw = false;
    } else {
        ed.text.insert(ed.cursor, 1, c);
    }
    ed.cursor++;
    refresh_line();
}

void erase_below() {
    if (!ed.redraw) emit("\x1b[J");
}

void edit_line() {
    int32_t p = -1;
    int32_t n = history_count();
    if ((ed.history.header & TYPE_MASK) == TYPE_BLOCK) set_series_head(&ed.history, 0);
    update_size();
    if (!ed.pending_made) init_globals();
    if (!ed.pending.empty()) {
        ed.text += ed.pending;
        ed.cursor = ed.pending_cursor <= ed.text.size() ? ed.pending_cursor : ed.text.size();
    }
    refresh_line();
    for (;;) {
        ed.redraw = true;
        int32_t key = next_key();
        if (key == 9) {
            int32_t found = complete();
            if (found > 1) {
                ed.text.clear();
                ed.cursor = 0;
                return;
            }
            // The line shows the completion already; -1 would read as
            // the terminal gone.
            if (found == 1) continue;
        }
        switch (key) {
            case 13: {
                std::string out;
                move_to(out, 0, ed.last_row);
                emit(out);
                add_history();
                ed.pending.clear();
                ed.pending_cursor = 0;
                return;
            }
            case 8: case 127:
                if (ed.cursor > 0) {
                    ed.cursor--;
                    ed.text.erase(ed.cursor, 1);
                    if (ed.cursor == ed.text.size()) ed.redraw = false;
                    refresh_line();
                    erase_below();
                }
                break;
            case terminal_io::KEY_LEFT: case 2:
                if (ed.cursor > 0) {
                    ed.cursor--;
                    ed.redraw = false;
                    refresh_line();
                }
                break;
            case terminal_io::KEY_RIGHT: case 6:
                if (ed.cursor < ed.text.size()) {
                    ed.cursor++;
                    ed.redraw = false;
                    refresh_line();
                }
                break;
            case terminal_io::KEY_UP: case 16:
                if (p < n - 1) show_history_entry(++p);
                else ed.text.clear(), ed.cursor = 0;
                refresh_line();
                break;
            case terminal_io::KEY_DOWN: case 14:
                if (p > 0) {
                    show_history_entry(--p);
                } else {
                    p = -1;
                    ed.text.clear();
                    ed.cursor = 0;
                }
                refresh_line();
                break;
            case terminal_io::KEY_HOME: case 1:
                ed.cursor = 0;
                refresh_line();
                break;
            case terminal_io::KEY_END: case 5:
                ed.cursor = ed.text.size();
                refresh_line();
                break;
            case terminal_io::KEY_DELETE:
                if (ed.cursor < ed.text.size()) {
                    ed.text.erase(ed.cursor, 1);
                    refresh_line();
                }
                break;
            case 11:
                if (ed.cursor < ed.text.size()) {
                    ed.text.erase(ed.cursor);
                    refresh_line();
                }
                break;
            case 4:
                if (ed.text.empty()) {
                    quit_line(line_end::closed);
                    return;
                }
                if (ed.cursor < ed.text.size()) {
                    ed.text.erase(ed.cursor, 1);
                    refresh_line();
                }
                break;
            case 3:
                quit_line(line_end::interrupted);
                return;
            case terminal_io::KEY_FAILED:
                // The terminal is gone: end the session rather than spin.
                quit_line(line_end::closed);
                return;
            case 27:
                ed.pending.clear();
                ed.pending_cursor = 0;
                ed.text += char32_t(27);
                return;
            default:
                if (key >= 32 || key == 9) insert_char(char32_t(key));
                break;
        }
    }
}

bool test_console_q() { return test != nullptr; }

}  // namespace

void init() {
    ed.is_console = terminal_io::stdin_is_console() || test_console_q();
    static bool marker_added = false;
    if (!marker_added) {
        collector::add_root_marker(mark_editor_values);
        marker_added = true;
    }
    if (ed.is_console) update_size();
}

void init_globals() {
    ed.pending.clear();
    ed.pending_cursor = 0;
    ed.pending_made = true;
}

bool is_console() { return ed.is_console; }
bool input_ended() { return ed.ended; }
line_end last_line_end() { return ed.last_end; }

void setup(cell* line, cell* history) {
    ed.line = *line;
    ed.history = *history;
    ed.text.clear();
    ed.cursor = 0;
    if (ed.is_console && !test) terminal_io::enter_raw();
}

void edit(cell* prompt, bool hidden) {
    ed.prompt = *prompt;
    ed.last_end = line_end::entered;
    if (!ed.is_console) {
        ed.hide = false;
        if (!stdin_readline(&ed.line)) ed.last_end = line_end::closed;
        return;
    }
    ed.hide = hidden;
    ed.first = true;
    ed.start_column = 0;
    ed.start_row = 0;
    {
        // Completion runs language code, and an error there leaves through
        // here: the terminal goes back to its own mode either way.
        struct cooked_on_leave {
            ~cooked_on_leave() {
                if (!test) terminal_io::leave_raw();
            }
        } guard;
        edit_line();
        store_text(&ed.line, ed.text, 0);
    }
    emit("\n");
}

bool stdin_readline(cell* s) {
    if (ed.ended) return false;
    memory::series_buffer* b = series_buffer_of(s);
    // A last line without its line feed is still a line.
    for (bool any = false;; any = true) {
        int c = terminal_io::read_stdin_byte();
        if (c < 0) {
            ed.ended = true;
            return any;
        }
        if (c == '\n') return true;
        uint32_t cp = uint32_t(c);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) continue;  // a byte that cannot start a character is dropped
        if (extra > 0) {
            cp = uint32_t(c) & (0x3Fu >> extra);
            bool valid = true;
            for (int i = 0; i < extra; i++) {
                int d = terminal_io::read_stdin_byte();
                if (d < 0) {
                    ed.ended = true;
                    valid = false;
                    break;
                }
                if ((d & 0xC0) != 0x80) {
                    // The sequence broke off: the byte that broke it (a
                    // line end, a quote) begins what follows.
                    terminal_io::unread_stdin_byte();
                    valid = false;
                    break;
                }
                cp = (cp << 6) | uint32_t(d & 0x3F);
            }
            if (!valid) cp = 0xFFFD;
            if (ed.ended) {
                b = string::append_char(b, cp);
                return true;
            }
        }
        b = string::append_char(b, cp);
    }
}

void attach_test_terminal(const test_terminal* t) {
    test = t;
    ed.is_console = t != nullptr;
    if (t) {
        ed.columns = t->columns;
        ed.rows = t->rows;
    }
}

int32_t measure_for_test(const std::u32string& text, int32_t room, int32_t columns, std::string* rendered,
                         bool hidden, bool edited) {
    ed.columns = columns;
    ed.out.clear();
    bool h = ed.hide;
    ed.hide = hidden;
    int32_t n = measure_text(text, 0, text.size(), room, !edited);
    ed.hide = h;
    if (rendered) *rendered = ed.out;
    return n;
}

}  // namespace zef::terminal
