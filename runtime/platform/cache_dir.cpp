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

bool write_all(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

// mkostemp makes the new file itself, mode 0600, under a name nobody had:
// no link or file of someone else's is ever opened. `durable` flushes it to
// the disk before the rename, so that a crash leaves the old file or the
// new one, not an empty one.
bool write_beside_and_rename(const std::string& path, const uint8_t* bytes, size_t length, bool durable) {
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool written = write_all(fd, bytes, length) && (!durable || fsync(fd) == 0);
    if (close(fd) != 0) written = false;
    if (written && rename(name.data(), path.c_str()) == 0) return true;
    unlink(name.data());
    return false;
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

private_dir make_private_directory(const std::string& path) {
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) return private_dir::cannot_make;
        // Each missing level from the top down; one that another process
        // made meanwhile is checked like any other below.
        for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
            std::string level = dir.substr(0, slash);
            if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return private_dir::cannot_make;
            if (slash == std::string::npos) break;
        }
        if (lstat(dir.c_str(), &st) != 0) return private_dir::cannot_make;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0) return private_dir::unsafe;
    return private_dir::ready;
}

bool replace_file(const std::string& path, const uint8_t* bytes, size_t length) {
    return write_beside_and_rename(path, bytes, length, false);
}

bool write_private_file(const std::string& path, const uint8_t* bytes, size_t length) {
    return write_beside_and_rename(path, bytes, length, true);
}

}  // namespace zef::platform
