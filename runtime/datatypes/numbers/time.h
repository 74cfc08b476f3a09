// time!: a number of seconds (a double in words 2-3), a child of float!
// whose arithmetic is float!'s with the result typed time!. date! keeps its
// time of day in the same form and uses these helpers.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::time {

constexpr double SECONDS_PER_HOUR = 3600.0;
constexpr double SECONDS_PER_MINUTE = 60.0;
constexpr double SMALLEST_FRACTION = 0.000001;

cell* make_at(double seconds, cell* c);
cell* push(double seconds);
int32_t hours(double seconds);
int32_t minutes(double seconds);
// The seconds as their text shows them: seconds that print as a full minute
// are carried into it.
double shown(double seconds);
// Appends the h:mm:ss text; answers the budget less what was written.
int32_t to_text(double seconds, cell* string, int32_t budget);
void register_type();

}  // namespace zef::time
