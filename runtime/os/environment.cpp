/*
 * Reads and changes the process's environment variables and current directory through the C
 * library.
 */
#include "runtime/os/environment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace zef::platform {

namespace {

constexpr size_t PATH_LIMIT = 1 << 20;

}  // namespace

const char* get_env(const char* name) { return std::getenv(name); }

// A null value removes the variable; an empty one keeps it, set to nothing.
bool set_env(const char* name, const char* value) {
    return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

bool get_current_dir(std::string& out) {
    std::string buffer(PATH_MAX, '\0');
    // ERANGE means the path did not fit, so the buffer doubles until it reaches PATH_LIMIT.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() >= PATH_LIMIT) return false;
        buffer.resize(buffer.size() * 2);
    }
    out.assign(buffer.c_str());
    return true;
}

bool set_current_dir(const char* path) { return chdir(path) == 0; }

}  // namespace zef::platform
