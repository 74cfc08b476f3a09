// Where the console keeps what lasts from one run to the next, and how its
// files are made so that only their owner can read them.
#pragma once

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

}  // namespace zef::platform
