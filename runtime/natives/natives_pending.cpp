// Natives whose own component has not been built yet: each raises
// internal/not-done until its real entry replaces the line here.
#include "runtime/base/fire.h"
#include "runtime/eval/natives.h"

namespace zef::natives {

#define PENDING(name) \
    uint32_t name(bool, const int32_t*) { fire(err::internal_not_done); }

#undef PENDING

}  // namespace zef::natives
