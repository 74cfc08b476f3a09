// Writing a file so that a failure never costs what it held. A file written
// whole gets its bytes in a temporary file beside it, flushed to the disk,
// which then takes the file's name and mode in one rename: a full disk, a
// size limit or a signal halfway leaves the old file byte for byte as it
// was (and a signal that ends the process removes the temporary). An append goes to the file itself and, when it cannot be finished,
// is cut off again at the old end. What is not a regular file (a pipe, a
// terminal, /dev/stdout, a file of /proc) is written where it is, as are
// writes at an offset and files with more than one name, whose other names
// a rename would leave behind.
//
// Failures come back as the system's error number, never raised: the
// file! action turns an open that fails into cannot-open and anything after
// it into cannot-write.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zef::simple_io {

class file_writer {
public:
    enum class mode { whole, append, at_offset };

    file_writer() = default;
    // Gives up what was not finished: the temporary file is removed, an
    // unfinished append cut back.
    ~file_writer();
    file_writer(const file_writer&) = delete;
    file_writer& operator=(const file_writer&) = delete;

    // 0, or the error number of the failed open. At an offset the file is
    // opened (made when missing) and positioned there.
    int open(const char* path, mode how, int64_t offset);
    // Writes to a descriptor that is only borrowed (standard output).
    void borrow(int fd);
    // Every byte, or false with error() set.
    bool write(const uint8_t* bytes, uint32_t count);
    // Flushes and, for a file written whole, puts the new file in the old
    // one's place. False with error() set; the old file is then untouched.
    bool finish();
    int error() const { return error_; }

private:
    bool fail(int number);
    int open_temporary(const struct stat* old);
    void abandon();

    int fd_ = -1;
    bool owned_ = false;
    bool finished_ = false;
    int error_ = 0;
    std::string target_;     // the file the bytes are for, links followed
    std::string temporary_;  // beside it; empty when written in place
    mode_t mode_ = 0;        // what the new file is given
    off_t old_end_ = -1;     // an append's starting size; -1 for the others
    bool created_ = false;   // an append that made the file
    bool watched_[4] = {};   // the ending signals that would remove the temporary
};

}  // namespace zef::simple_io
