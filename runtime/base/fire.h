// The one way runtime code raises a language error: an error! value made
// from the catalog entry `id` with up to three argument values, seen by a
// running tracer, then thrown to the nearest `try` as unwind{THROW_ERROR}.
// The id and arguments stay in `last_error` (error_state.h), the error value
// in error::thrown() (datatypes/objects/error.h). Never returns.
#pragma once

#include "runtime/base/cell.h"
#include "runtime/base/error_codes.h"

namespace zef {

[[noreturn]] void fire(err id, const cell* arg1 = nullptr, const cell* arg2 = nullptr,
                       const cell* arg3 = nullptr);

namespace runtime {
// script/expect-arg for the value passed as argument `index` (from 0) of
// the call being made: names the call, the value's datatype and the
// argument's word.
[[noreturn]] void fire_expect_arg(const cell* value, uint32_t index);
}  // namespace runtime

// Fatal errors of the low-level runtime: prints the "*** Runtime Error"
// report and ends the process with the error number as its status.
[[noreturn]] void runtime_error(int number, const char* message, uintptr_t address = 0);
// The faults that print a report of their own (a datatype registration that
// does not fit the action table, text in an unsupported encoding): the
// report goes to standard output as it stands, then the process ends through
// runtime_error with number 0, status 0.
[[noreturn]] void stop_with_report(const char* report);

constexpr int RUNTIME_ACCESS_VIOLATION = 1;
constexpr int RUNTIME_OUT_OF_MEMORY = 94;
constexpr int RUNTIME_NO_CATCH = 95;
constexpr int RUNTIME_NO_CASE = 100;
constexpr int RUNTIME_NO_SWITCH = 101;

// A closed set of codes met a value outside the set: valid callers never
// get here.
[[noreturn]] inline void unreachable_switch() {
    runtime_error(RUNTIME_NO_SWITCH, "no value matched in SWITCH");
}

}  // namespace zef
