// Simple input and output for local files on POSIX: reading a file whole or
// in part as bytes, text or lines; writing a value to a file or to standard
// output, with append, offset and line options; listing a directory; and
// querying, deleting, renaming and creating files and directories.
//
// Every operation opens and closes its own descriptor; nothing stays open
// between calls. Text read from files is decoded from UTF-8 with CR LF and
// lone CR turned into LF; text written ends its lines with LF alone. The
// operations that the language calls raise the access errors themselves;
// the lower ones report failure as none, false or -1. The descriptor-level
// operations beneath them are the OS layer's (runtime/os/simple_io.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::simple_io {

// ---- what the file! actions call ----

// A directory path gives a block! of its entries (names of directories end
// in "/"); a file gives a string!, a binary! with `binary`, or a block! of
// line strings with `lines`. The result is pushed; a file that cannot be
// read raises access/cannot-open with the file.
cell* read(cell* file, cell* part, cell* seek, bool binary, bool lines);
// Writes a string as UTF-8, a binary as its bytes and any other value
// molded; with no file, to standard output. A /part that is not an
// integer! raises script/invalid-refine-arg; a file that cannot be opened
// raises access/cannot-open, a write that fails after that (a full disk, a
// size limit) access/cannot-write with the system's reason, and the file
// keeps what it held (runtime/os/file_writer.h). Answers the byte count of
// the last write, -1 for a negative part (nothing written).
int32_t write(cell* file, cell* data, cell* part, cell* seek, bool binary, bool append, bool lines);
// A date! of the last modification (UTC), or none when the file cannot be
// queried or a path written as a directory names something else.
cell query(cell* file);
// A directory (by its path text, or as the system finds it) is removed as
// an empty directory, anything else is unlinked.
bool delete_(cell* file);
// Never replaces an existing file: false when the new name is taken.
bool rename(cell* from, cell* to);

// ---- lower operations ----

// The value read from the file, pushed, or null when it cannot be read.
// A part of -1 and an offset of -1 mean none.
cell* read_file(const char* path, int32_t part, int32_t offset, bool binary, bool lines);
// Pushes the block of entries; access/cannot-open with the path when the
// directory cannot be listed.
cell* read_dir(cell* file);
// Whether the path's text names a directory: it ends in "/" or "\", or is
// ".", "..", or ends in "/." or "/..".
bool file_kind(cell* file);

// Pushes a new string! decoded from UTF-8: a leading byte-order mark
// skipped, CR LF and lone CR turned into LF.
cell* bytes_to_string(const uint8_t* bytes, uint32_t count);
// Pushes a new block! of strings, one per line: cut at every LF, a CR
// before it dropped; no empty last line after a final LF.
cell* bytes_to_lines(const uint8_t* bytes, uint32_t count);

// Appends text that the system gave (a name, the current directory) to a
// string: UTF-8 where it is UTF-8, and each byte that is not as the
// character of that code, so an odd name never stops a listing.
void append_system_text(cell* destination, const char* bytes, size_t count);

}  // namespace zef::simple_io
