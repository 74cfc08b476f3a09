/*
 * Turns tuple colours into packed words, packed words into colour words of the xterm palette, and
 * 16-colour indices into SGR parameter text. The palette step compares one cube entry with one
 * grey and keeps the closer.
 */
#include "gui/colors.h"

#include "runtime/base/value.h"

namespace zef::gui {

uint32_t tuple_to_color(const cell* tuple) {
    const uint8_t* b = tuple_bytes(tuple);
    uint32_t alpha = tuple_length(tuple) > 3 ? b[3] : 0;
    // 255.128.0 gives 0x000080FF.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | alpha << 24;
}

namespace {

constexpr int32_t CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};

// The thresholds lie about midway between neighbouring levels: 47 gives level 0, 48 and 114 give
// 1, 115 gives 2, and 255 gives (255 - 35) / 40 = 5.
int32_t cube_level(int32_t v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

int32_t distance(int32_t r, int32_t g, int32_t b, int32_t pr, int32_t pg, int32_t pb) {
    return (r - pr) * (r - pr) + (g - pg) * (g - pg) + (b - pb) * (b - pb);
}

}  // namespace

// Two candidates only, the cube entry of each component's level and the grey
// of the average: constant time per pixel, which image cells need, and the
// same entry for a colour wherever it is drawn.
uint32_t rgb_to_xterm256(uint32_t packed) {
    if (packed_alpha(packed) == 255) return color_word(COLOR_DEFAULT, 0);
    int32_t r = int32_t(packed_red(packed)), g = int32_t(packed_green(packed)),
            b = int32_t(packed_blue(packed));
    int32_t lr = cube_level(r), lg = cube_level(g), lb = cube_level(b);
    int32_t cube = 16 + 36 * lr + 6 * lg + lb;
    int32_t average = (r + g + b) / 3;
    // Averages below 3 give step 0, since integer division truncates towards zero, and those above
    // 238 stay at the last grey, 23.
    int32_t step = average > 238 ? 23 : (average - 3) / 10;
    int32_t grey_level = 8 + 10 * step;
    int32_t cube_distance = distance(r, g, b, CUBE_LEVELS[lr], CUBE_LEVELS[lg], CUBE_LEVELS[lb]);
    int32_t grey_distance = distance(r, g, b, grey_level, grey_level, grey_level);
    // For 255, 0, 0 the cube entry 16 + 36 * 5 = 196 is at distance 0 and wins; on a tie the grey
    // is taken.
    return color_word(COLOR_PALETTE, uint32_t(cube_distance < grey_distance ? cube : 232 + step));
}

const char* code16_parameter(uint32_t index, bool foreground) {
    static const char* const BACKGROUND[18] = {"40", "41", "42", "43", "44", "45", "46",
                                               "47", "0", "49", "100", "101", "102", "103",
                                               "104", "105", "106", "107"};
    static const char* const FOREGROUND[18] = {"30", "31", "32", "33", "34", "35", "36",
                                               "37", "0", "39", "90", "91", "92", "93",
                                               "94", "95", "96", "97"};
    if (index >= 18) return nullptr;
    return foreground ? FOREGROUND[index] : BACKGROUND[index];
}

}  // namespace zef::gui
