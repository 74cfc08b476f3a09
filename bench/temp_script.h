// The scripts a benchmark hands to zef and python3: written to a fresh
// file under /tmp, which the benchmark removes when done.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zef::bench {

// The file's path, or "" when it could not be made.
inline std::string write_temp(const std::string& text, const char* suffix) {
    std::string path = std::string("/tmp/zef-bench-XXXXXX") + suffix;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), int(std::string(suffix).size()));
    if (fd < 0) return "";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
    return name.data();
}

}  // namespace zef::bench
