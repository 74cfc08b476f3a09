// The runtime entry points moved up to the evaluator (runtime/eval/support.h);
// this name stays for the files that still include it by it.
#pragma once

#include "runtime/eval/support.h"
