#include "runtime/platform/http.h"

#include <curl/curl.h>

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/shared_library.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/datatypes/text/file_io.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/url.h"
#include "runtime/eval/actions.h"

namespace zef::simple_io {

namespace {

constexpr long MAX_REDIRECTS = 10;
constexpr long CONNECT_SECONDS = 60;
constexpr long STALL_SECONDS = 30;  // a transfer below one byte a second this long fails
constexpr const char* PROTOCOLS = "http,https";
constexpr int32_t HEADER_MAP_CAPACITY = 20;
// libcurl's receive buffer: larger than its 16 KB default, so that a large
// body comes in a fraction of the calls; 512 KB is the most every libcurl
// since 7.53 takes.
constexpr long RECEIVE_CHUNK = 512 * 1024;

// Sent, in this order, only when the caller gives no header block.
constexpr const char* DEFAULT_HEADERS[] = {
    "Content-Type: application/x-www-form-urlencoded",
    "Accept-Charset: UTF-8",
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64)",
};

// ---- what the request is made of ----

// The UTF-8 of a text value from its head.
std::string utf8_of(const cell* text) {
    cell s = *text;
    int32_t count = -1;
    const char* p = unicode::to_utf8(&s, count);
    return std::string(p, size_t(count));
}

std::string formed(cell* value) {
    cell* out = string::push_new(16);
    actions::dispatch_form(value, out, nullptr, NO_PART_LIMIT);
    std::string text = utf8_of(out);
    stack::pop(1);
    return text;
}

std::string name_of(uint32_t symbol) {
    cell* s = symbol::at(symbol);
    return std::string(reinterpret_cast<const char*>(symbol::name_bytes(s)), symbol::name_length(s));
}

bool any_word_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_GET_WORD; }

// A line break or a NUL would end the request line or a header early and
// let the rest of the text pass as a request or header of its own.
bool breaks_q(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Header names and methods are tokens: letters, digits and a few signs,
// nothing that could end or split a request line or a header.
bool token_q(std::string_view text) {
    if (text.empty()) return false;
    for (char ch : text) {
        uint8_t c = uint8_t(ch);
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && (c == 0 || !std::strchr("!#$%&'*+-.^_`|~", c))) return false;
    }
    return true;
}

bool hex_q(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A url! holds its text decoded, so what may not stand in a url on the
// wire is escaped again: control codes, space, bytes above 127, the
// characters " < > \ ^ ` { | }, and a "%" that does not start an escape
// (a url made from a string may still hold its escapes).
std::string wire_url(cell* u) {
    std::string text = utf8_of(u);
    if (breaks_q(text)) fire(err::script_invalid_arg, u);
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        uint8_t c = uint8_t(text[i]);
        bool escape = c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr ||
                      (c == '%' && !(i + 2 < text.size() && hex_q(text[i + 1]) && hex_q(text[i + 2])));
        if (!escape) {
            out += char(c);
            continue;
        }
        out += '%';
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
    return out;
}

// GET, HEAD and POST for get, head and post; any other method word's name
// upper-cased, which must be a token.
std::string method_name(uint32_t method) {
    method = symbol::resolve(method);
    if (method == symbol::resolve(symbol::make("get"))) return "GET";
    if (method == symbol::resolve(symbol::make("head"))) return "HEAD";
    if (method == symbol::resolve(symbol::make("post"))) return "POST";
    std::string name = name_of(method);
    for (char& c : name) c = char(std::toupper(uint8_t(c)));
    if (!token_q(name)) {
        cell word;
        word::make_global(method, &word);
        fire(err::script_invalid_arg, &word);
    }
    return name;
}

// The header lines of a header block, two values a pair: a name from a
// word's text or the formed value, a value from a string's text or the
// formed value. Each element is read anew, since forming may allocate.
std::vector<std::string> header_lines(cell* headers) {
    int32_t n = block::zs_length(headers);
    if (n % 2 != 0) fire(err::script_invalid_arg, headers);
    std::vector<std::string> lines;
    uint32_t first = uint32_t(series_head(headers));
    for (int32_t i = 0; i < n; i += 2) {
        cell* name = stack::push(block::zs_abs_at(headers, first + uint32_t(i)));
        cell* value = stack::push(block::zs_abs_at(headers, first + uint32_t(i) + 1));
        std::string line = any_word_q(type_of(name)) ? name_of(word_symbol(name)) : formed(name);
        if (!token_q(line)) fire(err::script_invalid_arg, name);
        std::string text = type_of(value) == TYPE_STRING ? utf8_of(value) : formed(value);
        if (breaks_q(text)) fire(err::script_invalid_arg, value);
        // "Name;" is libcurl's way of sending a header with no value.
        if (text.empty()) line += ';';
        else line += ": " + text;
        lines.push_back(std::move(line));
        stack::pop(2);
    }
    return lines;
}

// Whether a header line names the header (given in lower case), in any
// letter case, with one of the `ends` right after the name.
bool named_q(std::string_view line, std::string_view name, std::string_view ends) {
    if (line.size() <= name.size() || ends.find(line[name.size()]) == std::string_view::npos)
        return false;
    for (size_t i = 0; i < name.size(); i++)
        if (char(std::tolower(uint8_t(line[i]))) != name[i]) return false;
    return true;
}

// The body of a request: a binary's bytes from its head, a text's UTF-8
// from its head, anything else formed; none gives no body.
bool body_of(cell* data, std::string& out) {
    if (!data || type_of(data) == TYPE_NONE) return false;
    if (type_of(data) == TYPE_BINARY) {
        cell b = *data;
        out.assign(reinterpret_cast<const char*>(binary::zs_head(&b)), size_t(binary::zs_length(&b)));
    } else if (string::family_q(type_of(data))) {
        out = utf8_of(data);
    } else {
        out = formed(data);
    }
    return true;
}

// Everything the request sends, gathered (and checked) before libcurl
// sees any of it.
struct request {
    std::string method;
    std::string url;
    std::vector<std::string> headers;
    bool has_body = false;
    std::string body;
};

// ---- the transfer ----

// The bytes of a reply body as they arrive, in memory mapped for them
// alone: it grows by remapping, which moves no bytes, and once it is large
// it asks for the system's large pages, so that a body of megabytes costs
// a few page faults rather than one per 4 KB. Nothing here throws.
class byte_buffer {
public:
    byte_buffer() = default;
    byte_buffer(const byte_buffer&) = delete;
    byte_buffer& operator=(const byte_buffer&) = delete;
    ~byte_buffer() {
        if (bytes_) munmap(bytes_, capacity_);
    }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Room for n bytes in all; false when the system refused it.
    bool reserve(size_t n) {
        if (n <= capacity_) return true;
        size_t wanted = n < FIRST_CAPACITY ? FIRST_CAPACITY : (n + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
        void* p = bytes_ ? mremap(bytes_, capacity_, wanted, MREMAP_MAYMOVE)
                         : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        bytes_ = static_cast<uint8_t*>(p);
        capacity_ = wanted;
        if (capacity_ >= LARGE_PAGE) madvise(bytes_, capacity_, MADV_HUGEPAGE);
        return true;
    }
    bool append(const char* p, size_t n) {
        if (size_ + n > capacity_ && !reserve(std::max(size_ + n, 2 * capacity_))) return false;
        std::memcpy(bytes_ + size_, p, n);
        size_ += n;
        return true;
    }

private:
    static constexpr size_t FIRST_CAPACITY = 64 * 1024;
    static constexpr size_t LARGE_PAGE = 2 * 1024 * 1024;
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// What comes back: the body and the header lines of the latest response.
// A redirect or an interim response starts both again, so they end up
// holding the final response's.
struct reply {
    byte_buffer body;
    std::string headers;
};

// libcurl calls these from C: they must not throw, so a failure to store
// answers a short count, which ends the transfer as a failure.
size_t on_body(char* bytes, size_t size, size_t count, void* user) noexcept {
    auto* r = static_cast<reply*>(user);
    size_t n = size * count;
    if (r->body.size() + n > memory::MAX_BUFFER_BYTES) return 0;
    return r->body.append(bytes, n) ? n : 0;
}

// The announced length sizes the body's buffer at once; a wrong one only
// costs memory, bounded as the body is.
void reserve_announced(reply* r, std::string_view line) {
    constexpr std::string_view NAME = "content-length";
    if (!named_q(line, NAME, ":")) return;
    uint64_t n = 0;
    for (size_t i = NAME.size() + 1; i < line.size(); i++) {
        char c = line[i];
        if (c >= '0' && c <= '9') n = n * 10 + uint64_t(c - '0');
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
        if (n > memory::MAX_BUFFER_BYTES) return;
    }
    r->body.reserve(size_t(n));
}

size_t on_header(char* bytes, size_t size, size_t count, void* user) noexcept {
    auto* r = static_cast<reply*>(user);
    size_t n = size * count;
    std::string_view line(bytes, n);
    try {
        if (line.substr(0, 5) == "HTTP/") {
            r->headers.clear();
            r->body.clear();
            return n;
        }
        reserve_announced(r, line);
        r->headers.append(line);
    } catch (...) {
        return 0;
    }
    return n;
}

// libcurl and what it brings with it (TLS, HTTP/2, name and identity
// libraries) would cost every start of the program some 10 ms to map and
// relocate, so it is loaded at the first request instead, and its entry
// points come through dlsym (shared_library.h). Null when it cannot be
// loaded or started; the requests then fail as a refused connection would.
struct curl_library {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* handle);
    curl_slist* (*slist_append)(curl_slist* list, const char* line);
    void (*slist_free_all)(curl_slist* list);

    template <typename T>
    bool set(CURL* handle, CURLoption option, T value) const {
        return easy_setopt(handle, option, value) == CURLE_OK;
    }
};

const curl_library* load_curl() {
    using shared_library::bind;
    static curl_library api;
    void* lib = shared_library::open("libcurl.so.4");
    if (!lib) return nullptr;
    bool ok = bind(lib, "curl_global_init", api.global_init) && bind(lib, "curl_easy_init", api.easy_init) &&
              bind(lib, "curl_easy_setopt", api.easy_setopt) &&
              bind(lib, "curl_easy_perform", api.easy_perform) &&
              bind(lib, "curl_easy_getinfo", api.easy_getinfo) &&
              bind(lib, "curl_easy_cleanup", api.easy_cleanup) &&
              bind(lib, "curl_slist_append", api.slist_append) &&
              bind(lib, "curl_slist_free_all", api.slist_free_all);
    if (!ok || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &api;
}

const curl_library* curl() {
    static const curl_library* api = load_curl();
    return api;
}

// The easy handle and the header list, released on every way out.
struct transfer {
    const curl_library& api;
    CURL* handle;
    curl_slist* headers = nullptr;
    explicit transfer(const curl_library& library) : api(library), handle(library.easy_init()) {}
    ~transfer() {
        api.slist_free_all(headers);
        if (handle) api.easy_cleanup(handle);
    }
    bool add_header(const char* line) {
        curl_slist* grown = api.slist_append(headers, line);
        if (grown) headers = grown;
        return grown != nullptr;
    }
    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;
};

// Runs the request; false on any failure (name lookup, refusal, TLS, time
// limits, a body too large to hold), with the status set otherwise.
bool perform(const request& q, bool given_headers, reply& r, long& status) {
    const curl_library* api = curl();
    if (!api) return false;
    transfer t(*api);
    if (!t.handle) return false;
    CURL* h = t.handle;
    // Only these headers go: not the type libcurl adds to a body, nor its
    // Accept: */*, unless the caller names them.
    bool typed = !given_headers, accepting = false;
    if (given_headers) {
        for (const std::string& line : q.headers) {
            typed = typed || named_q(line, "content-type", ":;");
            accepting = accepting || named_q(line, "accept", ":;");
            if (!t.add_header(line.c_str())) return false;
        }
    } else {
        for (const char* line : DEFAULT_HEADERS)
            if (!t.add_header(line)) return false;
    }
    if (!typed && !t.add_header("Content-Type:")) return false;
    if (!accepting && !t.add_header("Accept:")) return false;
    // A body goes at once, without waiting for the server's leave.
    if (!t.add_header("Expect:")) return false;

    bool ok = api->set(h, CURLOPT_URL, q.url.c_str()) &&
              api->set(h, CURLOPT_PROTOCOLS_STR, PROTOCOLS) &&
              api->set(h, CURLOPT_REDIR_PROTOCOLS_STR, PROTOCOLS) &&
              api->set(h, CURLOPT_FOLLOWLOCATION, 1L) &&
              api->set(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS) &&
              api->set(h, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS) &&
              api->set(h, CURLOPT_LOW_SPEED_LIMIT, 1L) &&
              api->set(h, CURLOPT_LOW_SPEED_TIME, STALL_SECONDS) &&
              api->set(h, CURLOPT_SSL_VERIFYPEER, 1L) &&
              api->set(h, CURLOPT_SSL_VERIFYHOST, 2L) &&
              api->set(h, CURLOPT_NOSIGNAL, 1L) &&
              api->set(h, CURLOPT_BUFFERSIZE, RECEIVE_CHUNK) &&
              api->set(h, CURLOPT_HTTPHEADER, t.headers) &&
              api->set(h, CURLOPT_WRITEFUNCTION, on_body) &&
              api->set(h, CURLOPT_WRITEDATA, &r) &&
              api->set(h, CURLOPT_HEADERFUNCTION, on_header) &&
              api->set(h, CURLOPT_HEADERDATA, &r);
    if (q.method == "GET") {
        ok = ok && api->set(h, CURLOPT_HTTPGET, 1L);
    } else if (q.method == "HEAD") {
        ok = ok && api->set(h, CURLOPT_NOBODY, 1L);
    } else {
        // POST carries the body (an empty one for POST without data);
        // another method rides on it, or goes alone without data.
        if (q.has_body || q.method == "POST") {
            ok = ok && api->set(h, CURLOPT_POST, 1L) &&
                 api->set(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(q.body.size())) &&
                 api->set(h, CURLOPT_POSTFIELDS, q.body.c_str());
        }
        if (q.method != "POST") ok = ok && api->set(h, CURLOPT_CUSTOMREQUEST, q.method.c_str());
    }
    if (!ok || api->easy_perform(h) != CURLE_OK) return false;
    return api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
}

// Pushes the body as the flags ask.
cell* push_body(const byte_buffer& body, bool binary, bool lines) {
    const uint8_t* bytes = body.data();
    uint32_t n = uint32_t(body.size());
    if (lines) return bytes_to_lines(bytes, n);
    if (!binary) return bytes_to_string(bytes, n);
    cell* out = stack::push(&UNSET_CELL);
    binary::make_at(out, n);
    memory::series_buffer* b = series_buffer_of(out);
    if (n) std::memcpy(b->tail_ptr(), bytes, n);
    b->tail += n;
    return out;
}

}  // namespace

void init_http() { url::hooks.http_request = http_request; }

cell* http_request(uint32_t method, cell* url, cell* headers, cell* data, bool binary, bool lines,
                   bool info) {
    request q;
    q.method = method_name(method);
    q.url = wire_url(url);
    if (headers) q.headers = header_lines(headers);
    if (q.method != "GET" && q.method != "HEAD") q.has_body = body_of(data, q.body);

    reply r;
    long status = 0;
    if (!perform(q, headers != nullptr, r, status)) return nullptr;
    if (!info) return push_body(r.body, binary, lines);
    cell* result = stack::push(&UNSET_CELL);
    block::make_at(result, 3);
    cell code = integer_cell(int32_t(status));
    block::append_copy(result, &code);
    block::append_copy(result, parse_headers(r.headers));
    stack::pop(1);
    block::append_copy(result, push_body(r.body, binary, lines));
    stack::pop(1);
    return result;
}

cell* parse_headers(const std::string& text) {
    cell* headers = stack::push(&UNSET_CELL);
    map::make_at(headers, nullptr, 2 * HEADER_MAP_CAPACITY);
    size_t at = 0;
    while (at < text.size()) {
        size_t next = text.find('\n', at);
        if (next == std::string::npos) next = text.size();
        std::string_view line(text.data() + at, next - at);
        at = next + 1;
        if (size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !token_q(line.substr(0, colon))) continue;
        size_t from = line.find_first_not_of(" \t", colon + 1);
        std::string_view value = from == std::string_view::npos ? std::string_view() : line.substr(from);

        cell* key = stack::push(&UNSET_CELL);
        word::make_global(symbol::make_from_utf8(reinterpret_cast<const uint8_t*>(line.data()),
                                                 uint32_t(colon)),
                          key);
        cell* text_value = string::push_new(uint32_t(value.size()) + 1);
        append_system_text(text_value, value.data(), value.size());
        cell* held = actions::dispatch_select(headers, key, search_options{});
        if (type_of(held) == TYPE_BLOCK) {
            block::append_copy(held, text_value);
        } else if (type_of(held) == TYPE_NONE) {
            actions::dispatch_put(headers, key, text_value, false);
        } else {
            cell* both = stack::push(&UNSET_CELL);
            block::make_at(both, 2);
            block::append_copy(both, held);
            block::append_copy(both, text_value);
            actions::dispatch_put(headers, key, both, false);
        }
        stack::pop(uint32_t(stack::top() - (headers + 1)));
    }
    return headers;
}

}  // namespace zef::simple_io
