// Where a benchmark finds the executable it runs: the `zef` of the build
// tree it was built in (build/zef beside build/bench/), unless given.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

namespace zef::bench {

inline std::string default_zef() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "zef";
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/'));  // build/bench
    return path.substr(0, path.rfind('/')) + "/zef";
}

}  // namespace zef::bench
