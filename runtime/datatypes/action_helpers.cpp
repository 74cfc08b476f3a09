/*
 * Refuses a double before casting it, with the comparisons negated so that NaN fails them too, and
 * fills memory by copying what is already filled.
 */
#include "runtime/datatypes/action_helpers.h"

#include <cstring>

#include "runtime/base/fire.h"

namespace zef::number {

int32_t to_integer_checked(const cell* value) {
    if (type_of(value) != TYPE_FLOAT) return cell_ops::get_int(value);
    double d = cell_ops::get_double(value);
    if (!(d <= 2147483647.0 && d >= -2147483648.0)) fire(err::script_out_of_range, value);
    return int32_t(d);
}

int32_t truncate_to_int32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) fire(err::math_overflow);
    return int32_t(d);
}

}  // namespace zef::number

namespace zef::memory {

uint8_t* fill_pattern(uint8_t* address, uint32_t n, uint32_t count) {
    uint64_t total = uint64_t(n) * count;
    // An empty pattern must leave here, since doubling a filled length of 0 would loop forever.
    if (total == 0) return address;
    uint64_t filled = n;
    while (filled * 2 <= total) {
        std::memcpy(address + filled, address, filled);
        filled *= 2;
    }
    // With n 3 and count 5 the filled length goes 3, 6, 12, and this copies the last 3 bytes.
    if (filled < total) std::memcpy(address + filled, address, size_t(total - filled));
    return address + total;
}

}  // namespace zef::memory
