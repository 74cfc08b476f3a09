// The terminal input decoder over arbitrary bytes, as they might come from
// a terminal or a program writing to it: the first byte chooses where the
// rest is cut into two reads, whether a window is active and how many
// records one call may write. The decoder must never read or write past
// its buffer or its record array, and what it keeps for the next pass
// stays bounded.
#include <cstddef>
#include <cstdint>

#include "gui/input.h"
#include "gui/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zef;
    if (size == 0) return 0;
    uint8_t choice = data[0];
    data++;
    size--;
    static gui::tui_window window{};
    gui::wm.active = choice & 1 ? &window : nullptr;
    if (choice & 2) gui::note_cursor_request();
    uint32_t room = 1 + (choice >> 2) % 8;
    size_t cut = size ? (choice * 31u) % (size + 1) : 0;
    gui::input_record records[8];
    size_t decoded = 0;
    for (int read = 0; read < 2; read++) {
        const uint8_t* bytes = read == 0 ? data : data + cut;
        size_t n = read == 0 ? cut : size - cut;
        gui::add_input(bytes, n);
        uint32_t got;
        do {
            got = gui::parse_input(records, room);
            if (got > room) __builtin_trap();
            decoded += got;
        } while (got == room);
        if (gui::pending_input() > size) __builtin_trap();
    }
    if (decoded > size) __builtin_trap();
    gui::reset_input();
    gui::wm.active = nullptr;
    return 0;
}
