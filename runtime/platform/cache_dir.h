// Where the console keeps what lasts from one run to the next, and how its
// files are made so that only their owner can read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zef::platform {

// The cache directory as a path ending in "/": HOME's ".zef/" when HOME is
// set and not empty. Without HOME, a directory of this user's own under
// /tmp, mode 0700: a directory found there under the expected name that is
// not a real directory owned by this user (another user's, a symbolic link)
// is never used; a fresh one is made beside it instead. Empty when /tmp
// gives no such place at all.
std::string cache_directory();
std::string cache_directory_in(const char* home, const std::string& tmp);

// Makes the file with mode 0600 when it does not exist yet, so that the
// text written into it afterwards is never readable by others; an existing
// file keeps its mode. False when the file could not be made.
bool create_private_file(const std::string& path);

// The console's configuration: a new file beside `path`, mode 0600 and
// made by this call (so never one that a link or another user put there),
// written whole and flushed to the disk, then renamed over the path. The
// old file's mode does not carry over, and a symbolic link at the path is
// replaced, never written through. False, and the old file as it was, when
// any step fails.
bool write_private_file(const std::string& path, const uint8_t* bytes, size_t length);

// The disk cache's directories: `do-thru` runs what it finds there, so a
// directory that someone else could have put files into is refused. Missing
// directories (parents included) are made with mode 0700; an existing one
// must be a real directory (not a symbolic link to one), this user's, and
// writable by nobody else.
enum class private_dir { ready, cannot_make, unsafe };
private_dir make_private_directory(const std::string& path);

// Writes the bytes to a new file beside `path` and renames it over the
// path, so that a reader sees the old file or the whole new one, never a
// part; a failed write removes the new file and leaves the old one.
bool replace_file(const std::string& path, const uint8_t* bytes, size_t length);

}  // namespace zef::platform
