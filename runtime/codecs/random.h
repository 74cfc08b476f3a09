// The runtime's random numbers: one Mersenne Twister that the `random`
// actions draw from and reseed, and a secure source from the kernel. The
// twister works on signed words with arithmetic shifts, so its sequences are
// its own and every output has bit 31 clear.
#pragma once

#include <cstdint>

namespace zef::random_generator {

// Seeds the twister with its start-up value and installs the draws in the
// datatypes' hooks; once, before any datatype draws.
void init();
// Reseeds the twister; the next 624 outputs temper the seeded words.
void seed(int32_t s);
// The twister's next output, 0 to 2^31 - 1.
int32_t next();
// Four bytes from the kernel's random source, bit 31 cleared.
int32_t secure_next();
// 1..n for n > 0, -1..n for n < 0, 0 for 0 (drawing nothing); uniform by
// rejection, from the secure source when asked.
int32_t int_between(bool secure, int32_t n);

}  // namespace zef::random_generator
