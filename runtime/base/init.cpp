#include "runtime/base/init.h"

namespace zef::runtime {

state rt;

}  // namespace zef::runtime
