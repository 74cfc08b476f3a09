// The program the benchmarks race, by its full path: Debian's own python3
// (one earlier on PATH may be a version manager's slower build and
// launcher).
#pragma once

namespace zef::bench {

inline constexpr const char* PYTHON = "/usr/bin/python3";

}  // namespace zef::bench
