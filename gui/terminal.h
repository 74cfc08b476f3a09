// The terminal while a window is shown: raw input without echo, the few
// control sequences that are not part of a frame (screen modes, mouse
// reporting, the cursor and its position query), the console's size and
// what a resize does.
//
// Terminal mode is entered only when standard input is a terminal; a file,
// a pipe or /dev/null (a character device too) leaves the terminal as it
// is. Output flags are never touched: prints during a shown window need no
// mode switch. Every sequence goes out in one write through the screen's
// write function, which sends it to standard output when that is a
// terminal and else to the controlling terminal, so redirected output
// holds only what was printed.
//
// Every way out of the process gives the terminal back: the mouse modes
// off, the main screen, the cursor shown and the saved termios, from the
// exit hooks and from the handlers of the ending signals alike.
#pragma once

#include <cstdint>

namespace zef::gui {

// The private mode that shows the cursor.
constexpr int32_t MODE_CURSOR_VISIBLE = 25;

bool stdin_is_console();

// Raw input (no ICANON, ECHO, ISIG, IEXTEN, IXON, ICRNL, INLCR, IGNCR;
// reads of one byte at least) with the termios saved, the console
// measured and its size applied, the terminal marked active; nothing when
// it is active already or standard input is no terminal. Then, while the
// terminal is active and the display inline, the cursor position is asked
// for at every call.
void enter_terminal_mode();
// The saved termios back, the terminal inactive; nothing when inactive.
void leave_terminal_mode();
bool terminal_active_q();

void set_private_mode(int32_t mode);
void reset_private_mode(int32_t mode);

// Reporting of presses, releases and every motion in the SGR form.
void mouse_reporting(bool on);
bool mouse_reporting_q();

// Each writes only when the cursor's state changes; outside terminal mode
// the cursor is not hidden.
void hide_cursor();
void show_cursor();
// ESC[nB for n above 0; nothing else.
void cursor_down(int32_t n);

// ESC[6n. The decoder takes a cursor position report only while a request
// is unanswered.
void request_cursor_position();

// The console's size into the screen state: 0 when the terminal told it,
// -1 when it did not and 80 x 24 stands.
int32_t measure_console();
// Measures the console, sets the size facet of the first face of
// system/view/screens to columns x rows and, while the terminal is active,
// tells every window (on_console_resize).
void on_resize();

// Everything that terminal mode and a shown window switched on, switched
// off in this order: mouse reporting, the alternate screen, the hidden
// cursor, then the termios. The event loop's end; the exit paths do the
// same through their own async-signal-safe copy.
void give_terminal_back();

}  // namespace zef::gui
