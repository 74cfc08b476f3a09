// Colours of the terminal backend. A colour word (`tui-color`) is one
// unsigned 32-bit word: the kind in bits 24-31, the value below. Faces, fonts
// and DRAW give tuple! colours, which become palette colours whatever the
// terminal supports; 24-bit words are made only for image pixels on a
// true-colour terminal, 16-colour codes only from SGR codes in text.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::gui {

enum color_kind : uint32_t {
    COLOR_DEFAULT = 0,  // the terminal's own colour; the whole word is 0
    COLOR_CODE16 = 1,   // an index 0-17 of the 16-colour code table
    COLOR_PALETTE = 2,  // an index into the xterm 256-colour palette
    COLOR_RGB = 4,      // R in bits 16-23, G in 8-15, B in 0-7
};

inline constexpr uint32_t color_word(uint32_t kind, uint32_t value) {
    return kind << 24 | (value & 0xFFFFFFu);
}
inline constexpr uint32_t color_kind_of(uint32_t color) { return color >> 24; }
inline constexpr uint32_t color_value(uint32_t color) { return color & 0xFFFFFFu; }

// A packed colour: a tuple's first four bytes, the first (red) in the lowest
// byte; alpha 0 is opaque, 255 fully transparent.
inline constexpr uint32_t packed_red(uint32_t packed) { return packed & 0xFF; }
inline constexpr uint32_t packed_green(uint32_t packed) { return packed >> 8 & 0xFF; }
inline constexpr uint32_t packed_blue(uint32_t packed) { return packed >> 16 & 0xFF; }
inline constexpr uint32_t packed_alpha(uint32_t packed) { return packed >> 24; }

// The tuple's bytes 1 to 4; a three-byte tuple is opaque.
uint32_t tuple_to_color(const cell* tuple);

// The default colour for a fully transparent colour, else the palette entry
// nearest to it: the nearer of the best cube entry and the best grey.
uint32_t rgb_to_xterm256(uint32_t packed);

// The SGR parameter text of a 16-colour code index (0-17) as a background or
// a foreground; null past the table.
const char* code16_parameter(uint32_t index, bool foreground);

}  // namespace zef::gui
