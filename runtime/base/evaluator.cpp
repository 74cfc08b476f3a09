#include "runtime/evaluator.h"

namespace zef::evaluator {

services hooks;

}  // namespace zef::evaluator
