/*
 * Stateless wrappers over POSIX calls: the caller carries the descriptor from open_file to
 * close_file, and opening, reading and writing start again when a signal interrupts them.
 */
#include "runtime/os/simple_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zef::simple_io {

bool make_dir(const char* path) { return ::mkdir(path, 0777) == 0; }

bool file_exists_q(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

int open_file(const char* path, int mode) {
    int flags = O_CLOEXEC;
    if (mode & MODE_WRITE) {
        flags |= O_WRONLY | O_CREAT;
        if (mode & MODE_APPEND) flags |= O_APPEND;
        // Plain writing (2) empties an existing file; with MODE_SEEK (2 + 8 = 10) its bytes stay,
        // to be overwritten in place.
        if (!(mode & (MODE_APPEND | MODE_SEEK))) flags |= O_TRUNC;
    } else {
        flags |= O_RDONLY;
    }
    int fd;
    do fd = ::open(path, flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

uint32_t file_size(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return 0xFFFFFFFFu;
    return uint32_t(uint64_t(st.st_size));
}

int64_t seek(int fd, int64_t offset) { return ::lseek(fd, offset, SEEK_SET); }

// One read may give fewer bytes than asked; 0 means the end of the file.
int32_t read_data(int fd, uint8_t* buffer, uint32_t count) {
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : int32_t(n);
}

// Short writes continue from `done`; after -1 some leading bytes may already be written.
int32_t write_raw(int fd, const uint8_t* buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, buffer + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += uint32_t(n);
    }
    return int32_t(done);
}

bool close_file(int fd) { return ::close(fd) == 0; }

}  // namespace zef::simple_io
