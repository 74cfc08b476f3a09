// The method words of checksum and of compress/decompress: symbols made
// with their exact spelling at start-up, before any user text is scanned,
// so each is the canonical symbol of its spelling and a word matches in
// any letter case by its canonical symbol.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/names/symbol.h"

namespace zef::codecs {

template <size_t N>
struct method_words {
    uint32_t canonical[N];

    void make(const char* const (&names)[N]) {
        for (size_t i = 0; i < N; i++) canonical[i] = symbol::resolve(symbol::make(names[i]));
    }
    // The index of the method a symbol names, or N.
    uint32_t find(uint32_t symbol_id) const {
        uint32_t c = symbol::resolve(symbol_id);
        for (size_t i = 0; i < N; i++)
            if (canonical[i] == c) return uint32_t(i);
        return uint32_t(N);
    }
};

}  // namespace zef::codecs
