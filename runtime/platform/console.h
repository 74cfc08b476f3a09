// Console output: text goes to standard output as UTF-8, with ANSI escape
// sequences passed through for the terminal to carry out, and LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::platform {

// Writes the bytes to standard output, retrying short writes.
void write_stdout(const char* bytes, size_t n);

// Writes text held in units of 1 (Latin-1), 2 (UCS-2) or 4 (UCS-4) bytes
// as UTF-8, with a line end when asked; the raw-text listeners hear it.
void console_write_text(const uint8_t* text, size_t bytes, uint32_t unit, bool line_end);

}  // namespace zef::platform
