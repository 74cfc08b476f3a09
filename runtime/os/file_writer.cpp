#include "runtime/os/file_writer.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zef::simple_io {

namespace {

constexpr int MOST_LINK_HOPS = 40;

bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Paths whose files stand for descriptors, devices and the kernel's state.
bool system_path_q(const std::string& path) {
    return starts_with(path, "/proc/") || starts_with(path, "/dev/") || starts_with(path, "/sys/");
}

// What the path's directory part is, ending in "/", or empty for a name
// in the current directory.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows a path's symbolic links to the file they lead to. False when that
// is no file to replace: a link that lives in or leads into /proc or /dev
// names a descriptor or a device (/dev/stdout may stand for the very file
// the shell redirected to), and a dangling link is left to the open, which
// makes the file it names.
bool follow_links(std::string& path) {
    for (int hops = 0; hops < MOST_LINK_HOPS; hops++) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return false;
        if (!S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link) return false;
        std::string next(link, size_t(n));
        if (next[0] != '/') next = directory_of(path) + next;
        if (system_path_q(path) || system_path_q(next)) return false;
        path = next;
    }
    return false;
}

// Files that a rename must not replace: anything but a regular file, a
// file with other names (they would keep the old bytes), one on the
// kernel's file systems, and one whose owner we could not give the new
// file.
bool replaceable_q(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || system_path_q(path)) return false;
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) return false;
    struct statfs fs;
    std::string dir = directory_of(path);
    if (::statfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return false;
    return fs.f_type != PROC_SUPER_MAGIC && fs.f_type != SYSFS_MAGIC;
}

mode_t new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A signal that ends the process while a temporary file is being written
// takes the temporary with it: the old file stays, and nothing is left
// beside it. The handler that was there (the terminal's, which puts the
// terminal back) runs after. SIGINT is watched only where it ends the
// process: the console's asks for an interruption, and the write goes on.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int WATCHED = 4;
char watched_temporary[PATH_MAX];
struct sigaction previous[WATCHED];

void remove_and_end(int signal) {
    if (watched_temporary[0]) ::unlink(watched_temporary);
    for (int i = 0; i < WATCHED; i++) {
        if (ENDING_SIGNALS[i] != signal) continue;
        if (previous[i].sa_handler != SIG_DFL) {
            previous[i].sa_handler(signal);
            return;
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void watch(const std::string& temporary, bool (&watched)[WATCHED]) {
    if (temporary.size() >= sizeof watched_temporary) return;
    std::memcpy(watched_temporary, temporary.c_str(), temporary.size() + 1);
    struct sigaction ending{};
    ending.sa_handler = remove_and_end;
    sigemptyset(&ending.sa_mask);
    for (int i = 0; i < WATCHED; i++) {
        int sig = ENDING_SIGNALS[i];
        struct sigaction old{};
        bool ends = ::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
                    old.sa_handler != SIG_IGN && (sig != SIGINT || old.sa_handler == SIG_DFL);
        previous[i] = old;
        watched[i] = ends && ::sigaction(sig, &ending, nullptr) == 0;
    }
}

void unwatch(bool (&watched)[WATCHED]) {
    for (int i = 0; i < WATCHED; i++) {
        if (watched[i]) ::sigaction(ENDING_SIGNALS[i], &previous[i], nullptr);
        watched[i] = false;
    }
    watched_temporary[0] = 0;
}

int open_retrying(const char* path, int flags) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

file_writer::~file_writer() {
    if (!finished_) abandon();
}

void file_writer::borrow(int fd) {
    fd_ = fd;
    owned_ = false;
}

bool file_writer::fail(int number) {
    if (!error_) error_ = number ? number : EIO;
    return false;
}

int file_writer::open(const char* path, mode how, int64_t offset) {
    owned_ = true;
    target_ = path;
    if (how == mode::append) {
        struct stat st;
        created_ = ::stat(path, &st) != 0 && errno == ENOENT;
        fd_ = open_retrying(path, O_WRONLY | O_CREAT | O_APPEND);
        if (fd_ < 0) return errno;
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) old_end_ = st.st_size;
        return 0;
    }
    if (how == mode::at_offset) {
        fd_ = open_retrying(path, O_WRONLY | O_CREAT);
        if (fd_ < 0) return errno;
        if (offset > 0 && ::lseek(fd_, off_t(offset), SEEK_SET) < 0) return errno;
        return 0;
    }
    struct stat st;
    bool exists = ::lstat(path, &st) == 0;
    bool replace = !exists ? errno == ENOENT
                           : follow_links(target_) && ::stat(target_.c_str(), &st) == 0 &&
                                 replaceable_q(target_, st);
    if (replace) {
        int why = open_temporary(exists ? &st : nullptr);
        if (why == 0) return 0;
        // A full disk is a failed write, never a reason to empty the file
        // in place. Without the right to make files beside it (or to give
        // one its owner) the file is written where it is, as it always was.
        if (why == ENOSPC || why == EDQUOT) {
            fail(why);
            return 0;
        }
    }
    target_ = path;
    fd_ = open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd_ < 0 ? errno : 0;
}

// The temporary beside the target, made private (it holds the new bytes
// before it has the old mode) and owned as the old file is; 0, or the
// error number with nothing left made. An ending signal waits until the
// temporary is watched.
int file_writer::open_temporary(const struct stat* old) {
    mode_ = old ? old->st_mode & 07777 : new_file_mode();
    std::string dir = directory_of(target_);
    temporary_ = dir + "." + target_.substr(dir.size()) + ".XXXXXX";
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : ENDING_SIGNALS) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    int why = fd_ < 0 ? errno : 0;
    if (fd_ >= 0) watch(temporary_, watched_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd_ >= 0 && old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd_, old->st_uid, old->st_gid) != 0) {
        why = errno;
        ::close(fd_);
        ::unlink(temporary_.c_str());
        unwatch(watched_);
        fd_ = -1;
    }
    if (why) temporary_.clear();
    return why;
}

bool file_writer::write(const uint8_t* bytes, uint32_t count) {
    if (error_) return false;
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += uint32_t(n);
    }
    return true;
}

bool file_writer::finish() {
    if (error_) return false;
    if (!owned_) {
        finished_ = true;
        return true;
    }
    if (!temporary_.empty() && (::fdatasync(fd_) != 0 || ::fchmod(fd_, mode_) != 0)) return fail(errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(errno);
    if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    unwatch(watched_);
    finished_ = true;
    return true;
}

// The old file as it was: no temporary left beside it, an append cut back
// to the old end (or the file it made removed).
void file_writer::abandon() {
    finished_ = true;
    if (!owned_) return;
    // Nothing is left to report a failure to: the write's own error is
    // what the caller raises.
    if (old_end_ >= 0 && !created_) {
        int cut = fd_ >= 0 ? ::ftruncate(fd_, old_end_) : ::truncate(target_.c_str(), old_end_);
        static_cast<void>(cut);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    unwatch(watched_);
    if (old_end_ >= 0 && created_) ::unlink(target_.c_str());
}

}  // namespace zef::simple_io
