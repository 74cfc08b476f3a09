#include "runtime/text_scan.h"

namespace zef::text_scan {

services hooks;

}  // namespace zef::text_scan
