/*
 * Measures the NUL-terminated soname, makes a string! of it for the error, and never returns to
 * the caller.
 */
#include "runtime/core/shared_library.h"

#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/text.h"

namespace zef::shared_library {

void missing(const char* soname) {
    cell* name = string::from_utf8(reinterpret_cast<const uint8_t*>(soname), uint32_t(std::strlen(soname)));
    fire(err::access_cannot_open, name);
}

}  // namespace zef::shared_library
