// The system clipboard as the desktop offers it: through wl-copy and
// wl-paste when a Wayland display is named (WAYLAND_DISPLAY), through
// xclip when an X display is (DISPLAY), and otherwise (also when that
// helper is not installed) through a clipboard of the process's own that
// lasts for the session. Helpers run from an argument vector, never
// through a shell, and within a time-out: a helper that hangs makes the
// operation fail instead of freezing the console.
//
// Formats: text as UTF-8 with LF line ends; lists of files as
// text/uri-list (absolute file URIs, percent-encoded); pictures as
// image/png through the image codecs (JPEG, GIF, BMP and TIFF are read too).
//
// What comes from the clipboard is outside input: invalid UTF-8 becomes
// U+FFFD, URIs of other schemes or of other hosts are skipped, and the
// data is read whole into growing buffers.
#pragma once

#include "runtime/base/cell.h"

namespace zef::clipboard {

// Pushes what the clipboard holds: false when it cannot be read, none when
// it holds nothing usable (an empty text counts as nothing), else a string!,
// a block! of file! values or an image! (false when the picture does not
// decode). A list of files is preferred to text when
// both are offered and the list names at least one file: file managers
// offer the names as text too.
cell* read();

// Puts the value on the clipboard: a string! from its position, a block!
// of file! (or string!) paths, a relative one taken from the current
// directory, an image! (its whole picture, whatever its position) as PNG,
// or none! or an image! without pixels, which empties the clipboard. Another datatype, or
// a block element of another datatype, raises script/invalid-arg with it.
// True when the clipboard took the data.
bool write(cell* value);

}  // namespace zef::clipboard
