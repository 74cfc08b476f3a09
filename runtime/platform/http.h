// HTTP requests for url! values over libcurl: one synchronous request per
// call, on a handle of its own that is released on every way out. The
// url! datatype's read and write reach it through url::hooks.http_request,
// which init_http fills.
//
// What the request carries: the method (GET, HEAD, POST, or any other
// method word's name upper-cased; GET and HEAD never send a body), the
// caller's headers or, when there is no header block, the three default
// headers (besides them only Host and the body's length: no Accept or
// Content-Type of libcurl's own), and the body (a binary's bytes, other data as the UTF-8 of its
// text). What it refuses before anything is sent, with script/invalid-arg:
// CR, LF or NUL in the url or a header value; a header name or a method
// name that is not a token (letters, digits and ! # $ % & ' * + - . ^ _
// ` | ~); a header block of odd length.
//
// What the transfer does: http and https only, redirects included (at
// most 10), TLS peer and host verification on, 60 s to connect, failure
// when no byte arrives for 30 s, proxies from the environment as libcurl
// reads them. Any failure answers null, which the url! actions raise as
// access/no-connect; the reply's status is not examined, so a 404 or a
// 500 gives its body like a 200.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/cell.h"

namespace zef::simple_io {

// Installs http_request as the url! datatype's HTTP service. libcurl
// itself is loaded and started at the first request, so a run that makes
// none pays nothing for it; where it cannot be loaded, every request fails.
void init_http();

// Pushes the reply body as a string! (UTF-8, byte-order mark dropped,
// CR LF and lone CR made LF), a binary! (`binary`) or a block! of line
// strings (`lines`); with `info`, a block of three values: the status as
// an integer!, the map! of the final response's headers (parse_headers)
// and the body. Null when the request failed. The data is null, none!,
// string!, binary! or block! (sent formed).
cell* http_request(uint32_t method, cell* url, cell* headers, cell* data, bool binary, bool lines,
                   bool info);

// Pushes the map! of the header lines of one response (CR LF or LF
// ended, no status line): each name up to its colon becomes a global
// word, its value the text after the colon and the spaces that follow,
// up to the line end, decoded from UTF-8 (a byte that is no UTF-8 stands
// for the character of its code). A name met again turns its value into
// a block of the strings in their order. Lines without a token before a
// colon are skipped.
cell* parse_headers(const std::string& text);

}  // namespace zef::simple_io
