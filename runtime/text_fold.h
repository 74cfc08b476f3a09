// Case folding as the hashing and word comparisons need it. Stand-in until
// the Unicode case tables land: folds ASCII letters only, which is exact
// for every name and text made of ASCII. Replace the bodies with the case
// mapping's to_upper once it exists; callers do not change.
#pragma once

#include <cstdint>

namespace zef::text_fold {

inline uint32_t upper(uint32_t cp) { return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp; }

}  // namespace zef::text_fold
