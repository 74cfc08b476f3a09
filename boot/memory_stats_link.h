// The printer of stats/show: the library's show-memory-stats, taken once
// when the library has defined it, so that redefining the word later does
// not change what stats/show runs.
#pragma once

namespace zef::boot {

// Takes the function that the global word show-memory-stats holds now and
// installs it as the printer of the figures block; without a function the
// gateway stays empty and stats/show raises internal/not-done.
void link_memory_stats();

}  // namespace zef::boot
