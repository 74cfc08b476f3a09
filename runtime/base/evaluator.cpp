#include "runtime/base/evaluator.h"

namespace zef::evaluator {

services hooks;

}  // namespace zef::evaluator
