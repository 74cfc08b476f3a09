// The saved termios and the mouse mode live here; the active mark, the
// hidden cursor and the alternate screen are the screen state's, since the
// frame code switches them too. The exit path reads the same marks, so it
// switches off exactly what is on and nothing that is not.
#include "gui/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "gui/faces.h"
#include "gui/input.h"
#include "gui/screen.h"
#include "gui/windows.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/platform/terminal.h"

namespace zef::gui {

namespace {

constexpr int32_t DEFAULT_COLUMNS = 80;
constexpr int32_t DEFAULT_ROWS = 24;

struct terminal_state {
    termios saved;
    // Read by the exit path, which may be a signal handler.
    volatile sig_atomic_t raw;
    volatile sig_atomic_t mouse;
    bool hook_installed;
};
terminal_state term;

constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l";
constexpr char LEAVE_ALTERNATE[] = "\x1b[?1049l";
constexpr char SHOW_CURSOR[] = "\x1b[?25h";

void send(const char* bytes, size_t n) { write_now(bytes, n); }

// The exit path's give-back: one write of what is still on, then the
// termios. Async-signal-safe: a fixed buffer, write(2) and tcsetattr.
void restore_on_exit() {
    char bytes[sizeof MOUSE_OFF + sizeof LEAVE_ALTERNATE + sizeof SHOW_CURSOR + 16];
    size_t n = 0;
    auto add = [&](const char* text, size_t size) {
        for (size_t i = 0; i < size; i++) bytes[n++] = text[i];
    };
    if (term.mouse) add(MOUSE_OFF, sizeof MOUSE_OFF - 1);
    // An inline window left on screen stays above the shell's next line.
    if (scr.terminal_mode && scr.frame_on_screen && !scr.alternate_active) {
        int32_t down = scr.height - 1 - scr.lines_up;
        if (down > 0 && down < 10000) {
            char digits[4];
            int count = 0;
            for (; down; down /= 10) digits[count++] = char('0' + down % 10);
            add("\x1b[", 2);
            while (count) bytes[n++] = digits[--count];
            bytes[n++] = 'B';
        }
        add("\r\n", 2);
    }
    if (scr.alternate_active) add(LEAVE_ALTERNATE, sizeof LEAVE_ALTERNATE - 1);
    if (scr.cursor_hidden) add(SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    if (n) terminal_io::write(bytes, n);
    term.mouse = 0;
    if (term.raw) {
        term.raw = 0;
        tcsetattr(0, TCSANOW, &term.saved);
    }
}

// The value cell of the object's field, or null.
cell* field_of(const cell* object, const char* name) {
    if (!object || type_of(object) != TYPE_OBJECT) return nullptr;
    node ctx = object_context(object);
    int32_t i = object::find_symbol(ctx, symbol::make(name));
    return i >= 0 ? _context::values(ctx) + i : nullptr;
}

// The first face of system/view/screens, or null while any step of the
// path is missing (before start-up has made it, or replaced by a script).
cell* first_screen() {
    cell* view = field_of(_context::global_value_cell(symbol::make("system")), "view");
    cell* screens = field_of(view, "screens");
    if (!screens || type_of(screens) != TYPE_BLOCK) return nullptr;
    if (block::zs_length(screens) < 1) return nullptr;
    return block::zs_abs_at(screens, uint32_t(series_head(screens)));
}

void private_mode(int32_t mode, char letter) {
    char bytes[24];
    int n = std::snprintf(bytes, sizeof bytes, "\x1b[?%d%c", mode, letter);
    send(bytes, size_t(n));
}

}  // namespace

bool stdin_is_console() { return terminal_io::stdin_is_console(); }
bool terminal_active_q() { return scr.terminal_mode; }

void enter_terminal_mode() {
    if (!scr.terminal_mode && stdin_is_console()) {
        if (!term.hook_installed) {
            terminal_io::restore_also(restore_on_exit);
            term.hook_installed = true;
        }
        if (tcgetattr(0, &term.saved) == 0) {
            termios mode = term.saved;
            // CR arrives as typed whatever the user's stty says, as in
            // the line editor's raw mode.
            mode.c_iflag &= ~tcflag_t(ICRNL | IXON | INLCR | IGNCR);
            mode.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
            mode.c_cc[VMIN] = 1;
            mode.c_cc[VTIME] = 0;
            // The saved mode is in place before it can be needed: a signal
            // between the two calls restores what is already there.
            term.raw = 1;
            if (tcsetattr(0, TCSADRAIN, &mode) != 0) term.raw = 0;
        }
        on_resize();  // the terminal is not active yet: no window is told
        scr.terminal_mode = true;
    }
    // Off a terminal nothing would answer, and the request would land in
    // the output.
    if (scr.terminal_mode && !scr.full_screen) request_cursor_position();
}

void leave_terminal_mode() {
    if (!scr.terminal_mode) return;
    if (term.raw) {
        tcsetattr(0, TCSADRAIN, &term.saved);
        term.raw = 0;
    }
    scr.terminal_mode = false;
}

void set_private_mode(int32_t mode) { private_mode(mode, 'h'); }
void reset_private_mode(int32_t mode) { private_mode(mode, 'l'); }

void mouse_reporting(bool on) {
    // The mark goes up before the modes and down after them, so an exit in
    // between still switches them off.
    if (on) {
        term.mouse = 1;
        send(MOUSE_ON, sizeof MOUSE_ON - 1);
    } else {
        send(MOUSE_OFF, sizeof MOUSE_OFF - 1);
        term.mouse = 0;
    }
}

bool mouse_reporting_q() { return term.mouse != 0; }

void hide_cursor() {
    if (!scr.terminal_mode || scr.cursor_hidden) return;
    scr.cursor_hidden = true;
    reset_private_mode(MODE_CURSOR_VISIBLE);
}

void show_cursor() {
    if (!scr.cursor_hidden) return;
    set_private_mode(MODE_CURSOR_VISIBLE);
    scr.cursor_hidden = false;
}

void cursor_down(int32_t n) {
    if (n <= 0) return;
    char bytes[24];
    int k = std::snprintf(bytes, sizeof bytes, "\x1b[%dB", n);
    send(bytes, size_t(k));
}

void request_cursor_position() {
    note_cursor_request();
    send("\x1b[6n", 4);
}

int32_t measure_console() {
    scr.console_width = DEFAULT_COLUMNS;
    scr.console_height = DEFAULT_ROWS;
    int32_t columns = 0, rows = 0;
    if (!terminal_io::window_size(columns, rows) || columns <= 0 || rows <= 0) return -1;
    scr.console_width = columns;
    scr.console_height = rows;
    return 0;
}

void on_resize() {
    measure_console();
    int32_t columns = scr.console_width, rows = scr.console_height;
    if (cell* screen = first_screen())
        if (cell* size = facet(screen, FACE_SIZE)) *size = cell{TYPE_PAIR, 0, uint32_t(columns), uint32_t(rows)};
    if (scr.terminal_mode) on_console_resize(columns, rows);
}

void give_terminal_back() {
    if (term.mouse) mouse_reporting(false);
    leave_alternate_screen();
    show_cursor();
    leave_terminal_mode();
}

}  // namespace zef::gui
