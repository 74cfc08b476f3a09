// url!: percent encoding and decoding, urls built from blocks, the path
// step shared with file!, the source form, and open/read/write, which go
// to the HTTP service for "http..." urls and to a port for the rest. The
// registration row ends this file.
#include "runtime/datatypes/text/url.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/port.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/string.h"

namespace zef::url {

services hooks{nullptr};

namespace {
uint32_t password_hiders = 0;
}  // namespace

hiding_passwords::hiding_passwords() { password_hiders++; }
hiding_passwords::~hiding_passwords() { password_hiders--; }

// ---- escaping ----

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

struct escape_tables {
    bool component[128];
    bool url[128];
    constexpr escape_tables() : component(), url() {
        for (uint32_t c = 0; c < 128; c++) {
            bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            component[c] = alnum || c == '-' || c == '.' || c == '_' || c == '~';
            url[c] = component[c];
        }
        for (const char* p = "!#$&'()*+,/:=?@"; *p; p++) url[uint32_t(*p)] = true;
    }
};
constexpr escape_tables TABLES;

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool pass_q(uint8_t mode, uint32_t code) {
    if (code >= 128) return false;
    return mode == MODE_COMPONENT ? TABLES.component[code] : TABLES.url[code];
}

uint32_t escape_byte(uint8_t mode, uint8_t byte, char out[3]) {
    if (pass_q(mode, byte)) {
        out[0] = char(byte);
        return 1;
    }
    out[0] = '%';
    out[1] = HEX[byte >> 4];
    out[2] = HEX[byte & 15];
    return 3;
}

namespace {

// The UTF-8 of a text value from its head, in a buffer of its own (the
// text's side buffer may be reused by the next conversion).
struct utf8_copy {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    explicit utf8_copy(cell* text) {
        cell s = *text;
        int32_t count = -1;
        const char* p = unicode::to_utf8(&s, count);
        length = uint32_t(count);
        bytes = static_cast<uint8_t*>(memory::tracked_alloc(length + 1));
        std::memcpy(bytes, p, length);
    }
    ~utf8_copy() { memory::tracked_free(bytes); }
    utf8_copy(const utf8_copy&) = delete;
    utf8_copy& operator=(const utf8_copy&) = delete;
};

}  // namespace

void encode(cell* source, cell* destination, uint8_t mode) {
    utf8_copy text(source);
    memory::series_buffer* out = series_buffer_of(destination);
    for (uint32_t i = 0; i < text.length; i++) {
        char e[3];
        uint32_t n = escape_byte(mode, text.bytes[i], e);
        for (uint32_t k = 0; k < n; k++) out = string::append_char(out, uint8_t(e[k]));
    }
}

bool hex_escape_q(const uint8_t* p, uint8_t* byte) {
    if (p[0] != '%') return false;
    int high = hex_digit(p[1]), low = high < 0 ? -1 : hex_digit(p[2]);
    if (low < 0) return false;
    *byte = uint8_t(high << 4 | low);
    return true;
}

namespace {

void decode_bytes(const uint8_t* p, uint32_t length, cell* destination) {
    const uint8_t* end = p + length;
    memory::series_buffer* out = series_buffer_of(destination);
    while (p < end) {
        uint8_t v;
        if (end - p >= 3 && hex_escape_q(p, &v)) {
            uint32_t followers = v >= 0xF0 ? 3 : v >= 0xE0 ? 2 : v >= 0xC0 ? 1 : 0;
            if (followers == 0) {
                out = string::append_char(out, v);
                p += 3;
                continue;
            }
            uint8_t seq[4] = {v, 0, 0, 0};
            bool escaped = end - p >= 3 * int64_t(followers + 1);
            for (uint32_t k = 1; escaped && k <= followers; k++)
                escaped = hex_escape_q(p + 3 * k, &seq[k]);
            if (escaped) {
                int32_t cp;
                const uint8_t* next = unicode::fast_decode_utf8_char(seq, seq + followers + 1, cp);
                if (cp < 0 || next != seq + followers + 1)
                    unicode::fire_invalid_utf8(seq, followers + 1);
                out = string::append_char(out, uint32_t(cp));
                p += 3 * (followers + 1);
                continue;
            }
            out = string::append_char(out, '%');
            p++;
            continue;
        }
        int32_t cp;
        const uint8_t* next = unicode::fast_decode_utf8_char(p, end, cp);
        out = string::append_char(out, cp < 0 ? *p : uint32_t(cp));
        p = cp < 0 ? p + 1 : next;
    }
}

}  // namespace

void decode(cell* source, cell* destination) {
    utf8_copy text(source);
    decode_bytes(text.bytes, text.length, destination);
}

// ---- ports ----

cell* to_port(cell* u, bool open, bool new_, bool read, bool write, bool seek, cell* allow) {
    const port::open_options how{.new_ = new_, .read = read, .write = write, .seek = seek,
                                 .allow = allow};
    return port::from_url(u, open ? &how : nullptr);
}

// ---- make and to ----

namespace {

bool http_q(cell* u) {
    cell s = *u;
    return string::starts_with_text_q(&s, "http");
}

void form_into(cell* out, cell* value) { actions::dispatch_form(value, out, nullptr, NO_PART_LIMIT); }

// [scheme host port path... #fragment]; the elements are fetched anew
// for each one, since forming may allocate.
cell* from_block(cell* spec) {
    int32_t n = block::zs_length(spec);
    if (n <= 0) {
        cell target;
        datatype::make_at(&target, TYPE_URL);
        fire(err::script_bad_to_arg, &target, spec);
    }
    cell* out = string::push_new(16);
    uint32_t first = uint32_t(series_head(spec));
    auto element = [&](int32_t i) { return *block::zs_abs_at(spec, first + uint32_t(i)); };
    cell e = element(0);
    form_into(out, &e);
    string::append_text(out, "://");
    if (n > 1) {
        e = element(1);
        form_into(out, &e);
    }
    int32_t i = 2;
    if (n > 2 && type_of(block::zs_abs_at(spec, first + 2)) == TYPE_INTEGER) {
        string::append_char(out, ':');
        e = element(2);
        form_into(out, &e);
        i = 3;
    }
    if (i < n) string::append_char(out, '/');
    for (int32_t k = i; k < n; k++) {
        e = element(k);
        if (type_of(&e) == TYPE_ISSUE) string::append_char(out, '#');
        else if (k > i) string::append_char(out, '/');
        form_into(out, &e);
    }
    cell_ops::set_type(out, TYPE_URL);
    return out;
}

bool block_spec_q(const cell* spec) {
    uint32_t t = type_of(spec);
    return t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_HASH;
}

cell* make_or_to(cell* proto, cell* spec, int type, uint32_t action) {
    if (type == TYPE_URL && block_spec_q(spec)) return stack::set_last(from_block(spec));
    auto parent = datatype::implementation<action_sig::make>(TYPE_STRING, action);
    return parent(proto, spec, type);
}

cell* make(cell* proto, cell* spec, int type) { return make_or_to(proto, spec, type, ACT_MAKE); }
cell* to(cell* proto, cell* spec, int type) { return make_or_to(proto, spec, type, ACT_TO); }

// ---- mold and form ----

// Where a url's password lies, as indices into its text: after the first
// ':' of the user information, which is what the authority (from the "//"
// after the scheme to the first '/', '?' or '#') holds before its last
// '@'. False for a url without one, or with an empty one.
template <typename text>
bool password_span(const text& t, uint32_t n, uint32_t* from, uint32_t* to) {
    uint32_t i = 0;
    while (i < n && t(i) != ':') i++;
    if (i + 2 >= n || t(i + 1) != '/' || t(i + 2) != '/') return false;
    uint32_t start = i + 3, end = start, at = n, colon = n;
    for (; end < n && t(end) != '/' && t(end) != '?' && t(end) != '#'; end++)
        if (t(end) == '@') at = end;
    if (at == n) return false;
    for (uint32_t k = start; k < at && colon == n; k++)
        if (t(k) == ':') colon = k;
    if (colon + 1 >= at) return false;
    *from = colon + 1;
    *to = at;
    return true;
}

constexpr char HIDDEN[] = "***";

int32_t mold(cell* u, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    utf8_copy text(u);
    uint32_t hide_from = text.length, hide_to = text.length;
    if (password_hiders > 0)
        password_span([&text](uint32_t i) { return text.bytes[i]; }, text.length, &hide_from, &hide_to);
    memory::series_buffer* out = series_buffer_of(buffer);
    int32_t written = 0;
    for (uint32_t i = 0; i < text.length; i++) {
        char e[3];
        // A bare paren would end the url when the text is read back.
        uint8_t b = text.bytes[i];
        uint32_t n = escape_byte(b == '(' || b == ')' ? MODE_COMPONENT : MODE_URL, b, e);
        const char* shown = e;
        if (i == hide_from) {
            shown = HIDDEN;
            n = sizeof HIDDEN - 1;
            i = hide_to - 1;
        }
        for (uint32_t k = 0; k < n; k++) {
            if (arg && written >= part) return part - written;
            out = string::append_char(out, uint8_t(shown[k]));
            written++;
        }
    }
    return part - written;
}

// The text as a string forms it, the password hidden when asked.
int32_t form(cell* u, cell* buffer, cell* arg, int32_t part) {
    auto as_text = datatype::implementation<action_sig::form>(TYPE_STRING, ACT_FORM);
    memory::series_buffer* b = series_buffer_of(u);
    uint32_t head = uint32_t(string::clamped_head(u));
    uint32_t from = 0, to = 0;
    auto at = [b, head](uint32_t i) { return string::char_at(b, head + i); };
    if (password_hiders == 0 || !password_span(at, uint32_t(string::zs_length(u)), &from, &to))
        return as_text(u, buffer, arg, part);
    cell piece = *u;
    int32_t left = part;
    string::concatenate(buffer, &piece, arg ? std::min(int32_t(from), left) : int32_t(from), 0, true,
                        string::CONCAT_APPEND);
    left -= int32_t(from);
    if (arg && left <= 0) return left;
    string::append_text(buffer, HIDDEN);
    left -= int32_t(sizeof HIDDEN - 1);
    set_series_head(&piece, head + to);
    return as_text(&piece, buffer, arg, left);
}

}  // namespace

// ---- paths ----

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool,
                bool, bool, bool) {
    if (value) fire(err::script_bad_path_set, path, element);
    cell* step = string::push_new(16);
    form_into(step, element);
    cell base = *parent;
    int32_t length = string::zs_length(&base);
    cell* out = stack::push(&UNSET_CELL);
    string::make_at(out, uint32_t(length) + 16, series_buffer_of(&base)->unit());
    string::concatenate(out, &base, -1, 0, true, string::CONCAT_APPEND);
    bool ends = length > 0 && string::char_at(series_buffer_of(&base),
                                              uint32_t(series_head(&base) + length - 1)) == '/';
    bool starts = string::zs_length(step) > 0 &&
                  string::char_at(series_buffer_of(step), uint32_t(series_head(step))) == '/';
    if (ends && starts) move_series_head(step, 1);
    else if (!ends && !starts) string::append_char(out, '/');
    string::concatenate(out, step, -1, 0, true, string::CONCAT_APPEND);
    cell_ops::set_type(out, type_of(parent));
    *step = *out;
    stack::pop(1);
    return step;
}

// ---- open, read and write ----

namespace {

cell* open(cell* u, bool new_, bool read, bool write, bool seek, cell* allow) {
    return to_port(u, true, new_, read, write, seek, allow);
}

cell* http(uint32_t method, cell* u, cell* headers, cell* data, bool binary, bool lines, bool info) {
    if (!hooks.http_request) fire(err::internal_not_done);
    cell* result = hooks.http_request(method, u, headers, data, binary, lines, info);
    if (!result) fire(err::access_no_connect, u);
    return result;
}

cell* read(cell* u, cell* part, cell* seek, bool binary, bool lines, bool info, cell* as) {
    if (http_q(u)) {
        if (part || seek || as) fire(err::internal_not_done);
        return http(symbol::make("get"), u, nullptr, nullptr, binary, lines, info);
    }
    cell* port = stack::push(to_port(u, false, false, false, false, false, nullptr));
    return actions::dispatch_read(port, part, seek, binary, lines, info, as);
}

bool data_type_q(const cell* data) {
    uint32_t t = type_of(data);
    return t == TYPE_NONE || t == TYPE_BLOCK || t == TYPE_STRING || t == TYPE_BINARY;
}

cell* write(cell* u, cell* data, bool binary, bool lines, bool info, bool append, cell* part,
            cell* seek, cell* allow, cell* as) {
    if (!http_q(u)) {
        cell* value = stack::push(data);
        cell* port = stack::push(to_port(u, false, false, false, false, false, nullptr));
        return actions::dispatch_write(port, value, binary, lines, info, append, part, seek,
                                       allow, as);
    }
    if (seek || allow || as) fire(err::internal_not_done);
    uint32_t method = symbol::make("post");
    cell* headers = nullptr;
    cell* body = data;
    if (type_of(data) == TYPE_BLOCK) {
        int32_t n = block::zs_length(data);
        cell* items = block::zs_head(data);
        if (n == 0) {
            method = symbol::make("get");
        } else {
            if (type_of(items) != TYPE_WORD) fire(err::script_invalid_arg, items);
            method = symbol::resolve(word_symbol(items));
            headers = n > 1 ? stack::push(items + 1) : nullptr;
            if (headers && type_of(headers) != TYPE_BLOCK) fire(err::script_invalid_arg, headers);
            body = n > 2 ? stack::push(block::zs_head(data) + 2) : nullptr;
        }
    }
    if (body && !data_type_q(body)) fire(err::script_invalid_arg, body);
    return http(method, u, headers, body, binary, lines, info);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_URL, TYPE_STRING, "url!", {
        .make = make,
        .random = nullptr,
        .reflect = nullptr,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .sort = nullptr,
        .trim = nullptr,
        .open = open,
        .read = read,
        .write = write,
    });
}

}  // namespace zef::url
