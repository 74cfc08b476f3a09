#include "runtime/platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/os/process.h"

namespace zef::terminal_io {

namespace {

termios saved_mode;
bool raw = false;
bool ending_handlers_installed = false;
volatile sig_atomic_t resized = 0;
// Set once the console's title went up: every way out pops it again.
volatile sig_atomic_t title_pushed = 0;
// What SIGINT does instead of ending the process, once the console asks.
void (*volatile interrupt_request)() = nullptr;
// What else the terminal must be given back on every way out.
void (*volatile restore_hook)() = nullptr;

constexpr char POP_TITLE[] = "\x1b[23;0t";

// A lone Esc is told apart from the start of a sequence by the time the
// next byte takes: terminals send a sequence at once.
constexpr int ESCAPE_TIMEOUT_MS = 40;

uint8_t stdin_buffer[4096];
size_t stdin_start = 0, stdin_end = 0;

void on_winch(int) { resized = 1; }

int terminal_out();

// Gives the terminal back its own title; async-signal-safe.
void pop_title() {
    if (!title_pushed) return;
    title_pushed = 0;
    ssize_t ignored = ::write(terminal_out(), POP_TITLE, sizeof POP_TITLE - 1);
    (void)ignored;
}

void run_restore_hook() {
    if (void (*hook)() = restore_hook) hook();
}

void restore_terminal() {
    leave_raw();
    run_restore_hook();
    pop_title();
}

// A signal that ends the process must not leave the terminal in raw mode
// or under the console's title: both are put back, then the signal does
// what it would have done. SIGINT at the console only asks for an
// interruption of the evaluation.
void restore_and_reraise(int signal) {
    if (signal == SIGINT && interrupt_request) {
        interrupt_request();
        return;
    }
    if (raw) tcsetattr(0, TCSANOW, &saved_mode);
    run_restore_hook();
    pop_title();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void install_ending_handlers() {
    if (ending_handlers_installed) return;
    ending_handlers_installed = true;
    platform::on_exit(restore_terminal);
    struct sigaction sa{};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);  // no restart: a resize wakes the key wait
    struct sigaction ending{};
    ending.sa_handler = restore_and_reraise;
    sigemptyset(&ending.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        struct sigaction old{};
        // A signal the process was told to ignore stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        // No restart either: an interrupted wait ends early.
        sigaction(sig, &ending, nullptr);
    }
}

// Keys typed ahead of a cursor report, read while looking for the report,
// wait here for the editor.
uint8_t typed_ahead[256];
size_t ahead_start = 0, ahead_end = 0;

// One byte from the terminal, waiting at most timeout_ms (-1: no limit).
// -1 when the wait ended without a byte, -2 when input is gone.
int terminal_byte(int timeout_ms) {
    if (ahead_start < ahead_end) return typed_ahead[ahead_start++];
    for (;;) {
        pollfd p{0, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        if (r < 0) {
            if (errno == EINTR) return timeout_ms < 0 ? -3 : -1;  // -3: interrupted by a resize
            return -2;
        }
        if (r == 0) return -1;
        uint8_t b;
        ssize_t n = ::read(0, &b, 1);
        if (n == 1) return b;
        if (n < 0 && errno == EINTR) continue;
        return -2;
    }
}

int32_t sequence_key(int (*next_byte)(int)) {
    int introducer = next_byte(ESCAPE_TIMEOUT_MS);
    if (introducer < 0) return 27;
    if (introducer != '[' && introducer != 'O') return 0;  // Alt with a key: not an editing key
    int32_t param = 0;
    int c;
    for (;;) {
        c = next_byte(ESCAPE_TIMEOUT_MS);
        if (c < 0) return 0;
        if (c >= '0' && c <= '9') {
            if (param < 1000) param = param * 10 + (c - '0');
        } else if (c != ';') {
            break;
        }
    }
    switch (c) {
        case 'A': return KEY_UP;
        case 'B': return KEY_DOWN;
        case 'C': return KEY_RIGHT;
        case 'D': return KEY_LEFT;
        case 'H': return KEY_HOME;
        case 'F': return KEY_END;
        case '~':
            switch (param) {
                case 1: case 7: return KEY_HOME;
                case 4: case 8: return KEY_END;
                case 2: return KEY_INSERT;
                case 3: return KEY_DELETE;
                case 5: return KEY_PAGE_UP;
                case 6: return KEY_PAGE_DOWN;
                default: return 0;
            }
        default: return 0;
    }
}

}  // namespace

int32_t decode_key(int (*next_byte)(int timeout_ms)) {
    int b = next_byte(-1);
    if (b < 0) return b == -3 ? 0 : KEY_FAILED;
    if (b == 27) return sequence_key(next_byte);
    if (b == '\n') return 13;
    if (b < 0x80) return b;
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || b >= 0xF8) return 0;
    int32_t cp = b & (0x3F >> extra);
    for (int i = 0; i < extra; i++) {
        int c = next_byte(ESCAPE_TIMEOUT_MS);
        if (c < 0 || (c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return cp;
}

namespace {

// Where the editor draws: the terminal it reads keys from, also when
// standard output goes to a pipe or a file, whose contents are the
// program's output and not the prompt and the typed text.
// Standard output is asked at each call, since a process may point it at
// a terminal later; the controlling terminal is opened once, at the first
// call that needs it (open is async-signal-safe, should that be a handler).
int terminal_out() {
    if (isatty(1) == 1) return 1;
    static int fd = -2;
    if (fd == -2) {
        fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) fd = 1;
    }
    return fd;
}

}  // namespace

bool stdin_is_console() { return isatty(0) == 1; }
bool stdout_is_console() { return isatty(1) == 1; }

bool enter_raw() {
    if (raw) return true;
    if (tcgetattr(0, &saved_mode) != 0) return false;
    termios mode = saved_mode;
    mode.c_iflag &= ~tcflag_t(ICRNL | IXON | INLCR | IGNCR);
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSADRAIN, &mode) != 0) return false;
    raw = true;
    install_ending_handlers();
    return true;
}

void push_title(const std::string& title) {
    if (title_pushed) return;
    terminal_out();
    install_ending_handlers();
    write("\x1b[22;0t\x1b]0;" + title + "\x07");
    title_pushed = 1;
}

void interrupt_with(void (*request)()) {
    install_ending_handlers();
    interrupt_request = request;
}

bool raw_mode() { return raw; }

bool take_resize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

void restore_also(void (*hook)()) {
    terminal_out();
    install_ending_handlers();
    restore_hook = hook;
}

void leave_raw() {
    if (!raw) return;
    tcsetattr(0, TCSADRAIN, &saved_mode);
    raw = false;
}

int32_t read_key(void (*on_resize)()) {
    for (;;) {
        int32_t key = decode_key(terminal_byte);
        if (resized) {
            resized = 0;
            if (on_resize) on_resize();
            if (key == 0) continue;
        }
        return key;
    }
}

bool window_size(int32_t& columns, int32_t& rows) {
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) != 0 && ioctl(0, TIOCGWINSZ, &ws) != 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

// The report is ESC [ row ; column R. Whatever else arrives first is what
// the user typed meanwhile: it is kept, in order, for the next key reads.
bool cursor_position(int32_t& column, int32_t& row) {
    // With the output redirected the question would never reach the
    // terminal, and the wait for its answer would only cost time.
    if (isatty(terminal_out()) != 1) return false;
    write("\x1b[6n");
    uint8_t seen[sizeof typed_ahead];
    size_t n = 0;
    int32_t values[2] = {0, 0};
    bool found = false;
    while (!found && n < sizeof seen) {
        int c = terminal_byte(200);
        if (c < 0) break;
        seen[n++] = uint8_t(c);
        if (c != 'R') continue;
        // Back from the R over "digits ; digits" to an ESC [.
        size_t k = n - 1;
        int32_t part = 1, value = 0, scale = 1;
        values[0] = values[1] = 0;
        while (k > 0) {
            uint8_t b = seen[--k];
            if (b >= '0' && b <= '9') {
                value += (b - '0') * scale;
                scale = scale < 100000 ? scale * 10 : scale;
            } else if (b == ';' && part == 1) {
                values[1] = value;
                value = 0;
                scale = 1;
                part = 0;
            } else {
                break;
            }
        }
        if (part == 0 && k >= 1 && seen[k] == '[' && seen[k - 1] == 27) {
            values[0] = value;
            n = k - 1;  // what came before the report
            found = true;
        }
    }
    // Unread bytes go back in front of anything still waiting there.
    size_t waiting = ahead_end - ahead_start;
    if (n + waiting <= sizeof typed_ahead) {
        std::memmove(typed_ahead + n, typed_ahead + ahead_start, waiting);
        std::memcpy(typed_ahead, seen, n);
        ahead_start = 0;
        ahead_end = n + waiting;
    }
    if (!found) return false;
    row = values[0] - 1;
    column = values[1] - 1;
    return row >= 0 && column >= 0;
}

void write(const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(terminal_out(), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }

void move_cursor_sequence(std::string& out, int32_t column, int32_t row) {
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

size_t read_stdin(uint8_t* into, size_t n) {
    if (stdin_start < stdin_end) {
        size_t k = stdin_end - stdin_start < n ? stdin_end - stdin_start : n;
        std::memcpy(into, stdin_buffer + stdin_start, k);
        stdin_start += k;
        return k;
    }
    for (;;) {
        ssize_t r = ::read(0, into, n);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 ? size_t(r) : 0;
    }
}

int read_stdin_byte() {
    if (stdin_start == stdin_end) {
        stdin_start = 0;
        stdin_end = 0;
        for (;;) {
            ssize_t r = ::read(0, stdin_buffer, sizeof stdin_buffer);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return -1;
            stdin_end = size_t(r);
            break;
        }
    }
    return stdin_buffer[stdin_start++];
}

void unread_stdin_byte() {
    if (stdin_start > 0) stdin_start--;
}

}  // namespace zef::terminal_io
