/*
 * Defines the shared hook table; all slots but scan_one start null.
 */
#include "runtime/core/text_scan.h"

#include "runtime/core/names/word.h"

namespace zef::text_scan {

services hooks{.scan_one = word::scan_stand_in};

}  // namespace zef::text_scan
