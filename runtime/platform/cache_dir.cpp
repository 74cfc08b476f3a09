#include "runtime/platform/cache_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zef::platform {

namespace {

// A directory is ours when it is one (not a link to one), belongs to this
// user, and nobody else may enter it; a too open mode of our own directory
// is closed.
bool own_private_directory(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

std::string cache_directory_in(const char* home, const std::string& tmp) {
    if (home && *home) {
        std::string path = home;
        if (path.back() != '/') path += '/';
        return path + ".zef/";
    }
    std::string base = tmp + "/zef-" + std::to_string(geteuid());
    if (mkdir(base.c_str(), 0700) == 0 || (errno == EEXIST && own_private_directory(base)))
        return base + "/";
    std::string pattern = base + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return std::string();
    return std::string(name.data()) + "/";
}

std::string cache_directory() { return cache_directory_in(getenv("HOME"), "/tmp"); }

bool create_private_file(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == EEXIST;
}

}  // namespace zef::platform
