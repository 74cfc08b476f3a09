// The text types that share string!'s storage and actions and differ only
// in how they print (tag!, email!, ref!) and, for email!, in their paths.
#pragma once

#include "runtime/base/cell.h"

namespace zef {

namespace tag {
void register_type();
}  // namespace tag

namespace email {
void register_type();
}  // namespace email

namespace ref {
void register_type();
}  // namespace ref

}  // namespace zef
