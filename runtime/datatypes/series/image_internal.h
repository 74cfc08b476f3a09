// What the image! files share and nothing else calls.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/datatypes/series/series.h"

namespace zef::image {

// A change report to the image's owner object, when the image has a node
// (an image without pixels has nothing to change); true when an owner
// heard it.
inline bool notify(cell* image, series::change word, int64_t index, int64_t part,
                   const cell* value = nullptr) {
    if (!series_node(image)) return false;
    return series::notify_before(image, word, int32_t(index), int32_t(part), value);
}

// Form and mold (image_text.cpp).
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part);
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent);

}  // namespace zef::image
