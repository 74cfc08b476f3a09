// file!: text naming a file or directory. On this platform a language path
// is the POSIX path as it stands (%/home/u/x.txt): segments separated by
// "/", an absolute path starting with "/", no drive letters; backslash and
// colon are ordinary characters in names. Turning a file! into the text the
// system calls receive only folds runs of "/" into one.
#pragma once

#include <string>

#include "runtime/base/cell.h"

namespace zef::file {

// Appends the local form of the path (a file! or string!) to the
// destination string; with `full`, a relative or empty path gets the
// current directory (ending in "/") in front.
void to_local_string(cell* path, cell* destination, bool full);

// The local form as NUL-terminated UTF-8 for the system calls, in `out`.
// False when the path holds a NUL: no system call may see a name that
// stops short of what the value says.
bool to_OS_path(cell* path, std::string& out);

// Pushes a new string! holding the process's current directory, ending
// in "/".
cell* get_current_dir();

void register_type();

}  // namespace zef::file
