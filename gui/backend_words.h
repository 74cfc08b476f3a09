// The symbols and words the terminal backend compares event, facet and
// widget words against, made once when its platform context is built, and
// its scratch block, which the event! `flags` accessor fills. They are kept
// here, outside the managed heap; the backend's collector marker keeps the
// words' bindings and the scratch block up to date.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::gui {

constexpr uint32_t BACKEND_SYMBOL_COUNT = 103;
constexpr uint32_t BACKEND_WORD_COUNT = 94;

extern const char* const BACKEND_SYMBOL_NAMES[BACKEND_SYMBOL_COUNT];
extern const char* const BACKEND_WORD_NAMES[BACKEND_WORD_COUNT];

struct backend_words_state {
    bool made;
    uint32_t symbols[BACKEND_SYMBOL_COUNT];  // in the order of the names
    cell words[BACKEND_WORD_COUNT];          // global words, in the order of the names
    cell scratch;                            // a block! of 4 cells
};

extern backend_words_state bw;

// Makes the symbols and the words with the start-up flag set, so that each
// word also gets its cell in the root block, then clears the flag and makes
// the scratch block. Once per run; later calls do nothing.
void make_backend_words();

// The symbol made from a backend name (as kept: canonical for the three
// names that keep it), 0 when the name is not one of them.
uint32_t backend_symbol(const char* name);

}  // namespace zef::gui
