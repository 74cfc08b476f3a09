// The evaluation stack is a core service (runtime/core/stack.h), which the
// datatypes below the evaluator use as well; the evaluator's own files may
// name it from here.
#pragma once

#include "runtime/core/stack.h"
