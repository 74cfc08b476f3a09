// The catalog entry and arguments of the error raised last, kept beside the
// error! value so that C++ code and tests can tell which error travelled.
#pragma once

#include "runtime/base/cell.h"
#include "runtime/base/error_codes.h"

namespace zef {

struct error_record {
    err id;
    cell args[3];
};

extern error_record last_error;

}  // namespace zef
