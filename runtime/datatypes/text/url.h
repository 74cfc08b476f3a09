// url!: text holding a uniform resource locator in decoded form, and the
// percent encoding of text that enhex, dehex and the source form of urls
// use. Two escaping sets: the component set (mode 254: letters, digits and
// - . _ ~) and the URL set (any other mode: the component set and
// ! # $ & ' ( ) * + , / : = ? @); every byte above 127 is escaped.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::url {

constexpr uint8_t MODE_COMPONENT = 254;
constexpr uint8_t MODE_URL = 255;

// Whether the code (below 128) passes unescaped in the mode's set; the
// file! source form uses the URL set to decide on quotes.
bool pass_q(uint8_t mode, uint32_t code);

// Writes the byte itself (answering 1) when it passes, else "%" and two
// upper-case hexadecimal digits (answering 3).
uint32_t escape_byte(uint8_t mode, uint8_t byte, char out[3]);
// Appends the percent-encoded UTF-8 of the source's characters from its
// head to the destination string.
void encode(cell* source, cell* destination, uint8_t mode);
// True, with the byte, when the three bytes are "%" and two hex digits.
bool hex_escape_q(const uint8_t* p, uint8_t* byte);
// Appends the source's characters from its head with their escapes
// decoded; escaped UTF-8 sequences become one character, and escaped bytes
// that are no UTF-8 raise access/invalid-utf8 with them.
void decode(cell* source, cell* destination);

// While one of these lives, url! values mold and form with the password of
// their user information as "***" (http://alice:***@host/x): error reports
// and traces go to screens and logs that the url's owner never chose to
// share. They nest.
struct hiding_passwords {
    hiding_passwords();
    ~hiding_passwords();
    hiding_passwords(const hiding_passwords&) = delete;
    hiding_passwords& operator=(const hiding_passwords&) = delete;
};

// The url made into a port through the library's url parser and the
// scheme registry; with the open flag, opened with the refinement values.
cell* to_port(cell* u, bool open, bool new_, bool read, bool write, bool seek, cell* allow);

// The HTTP service that reads and writes urls starting with "http": the
// method word's symbol, the url, the headers block or null, the data or
// null, and the /binary, /lines and /info flags; it answers the result
// cell, or null when the request could not be made. Installed by the
// platform's HTTP layer; while it is missing, http urls raise
// internal/not-done.
using http_fn = cell* (*)(uint32_t method, cell* u, cell* headers, cell* data, bool binary,
                          bool lines, bool info);

struct services {
    http_fn http_request;
};
extern services hooks;

// The path step of url! and file!: url/elem and file/elem.
cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent,
                cell* p_item, int index, bool case_, bool get, bool tail, bool evt);

void register_type();

}  // namespace zef::url
