// Simple input and output for local files on POSIX, at the level of
// descriptors and paths: opening, sizing, seeking, reading and writing a
// descriptor, making a directory and testing a path. Failure is reported as
// -1 or false, never raised; the file! actions' side, which makes values and
// raises the access errors, is runtime/datatypes/text/file_io.h.
#pragma once

#include <cstdint>

namespace zef::simple_io {

bool make_dir(const char* path);
bool file_exists_q(const char* path);

constexpr int MODE_READ = 1;
constexpr int MODE_WRITE = 2;
constexpr int MODE_APPEND = 4;
constexpr int MODE_SEEK = 8;

int open_file(const char* path, int mode);
uint32_t file_size(int fd);  // all ones on failure
int64_t seek(int fd, int64_t offset);
int32_t read_data(int fd, uint8_t* buffer, uint32_t count);
int32_t write_raw(int fd, const uint8_t* buffer, uint32_t count);
bool close_file(int fd);

}  // namespace zef::simple_io
