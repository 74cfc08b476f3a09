// The terminal backend under test: its process-wide screen and window
// state put back to a fresh start before each test, and every byte it
// writes caught, one string per write call.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "gui/colors.h"
#include "gui/screen.h"
#include "gui/windows.h"
#include "tests/unit/runtime_fixture.h"

namespace zef::test_support {

inline std::vector<std::string> tui_writes;

inline void catch_write(const char* bytes, size_t n) { tui_writes.emplace_back(bytes, n); }

class tui_test : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_runtime();
        gui::make_lists();
        gui::reset_screen();
        gui::scr.full_screen = false;
        gui::scr.alternate_active = false;
        gui::scr.frame_on_screen = false;
        gui::scr.cursor_hidden = false;
        gui::scr.terminal_mode = true;
        gui::scr.console_width = 80;
        gui::scr.console_height = 24;
        gui::set_write(catch_write);
        tui_writes.clear();
    }
    void TearDown() override {
        gui::reset_screen();
        gui::set_write(nullptr);
    }
};

// A screen of w x h cells, filled row by row from the list (the rest blank).
inline void fill_screen(int32_t w, int32_t h, std::initializer_list<gui::tui_cell> cells) {
    gui::size_cells(float(w), float(h));
    gui::clear_screen();
    int32_t i = 0;
    for (const gui::tui_cell& c : cells) {
        *gui::cell_at(i % w, i / w) = c;
        i++;
    }
}

inline gui::tui_cell text_cell(uint32_t cp, uint32_t attributes = 0) { return {cp, 0, 0, attributes}; }

// What the composer appended since the buffer was emptied.
inline std::string composed() { return std::string(gui::scr.bytes.get(), gui::scr.used); }

}  // namespace zef::test_support
