// The clipboard in two layers: the transport, which moves the bytes of one
// content type to and from the helper programs (or the session's own
// store), and the mapping of language values to those types and back.
#include "runtime/platform/clipboard.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/base/memory.h"
#include "runtime/codecs/image_codecs.h"
#include "runtime/core/block.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/text/file.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/url.h"
#include "runtime/os/child_process.h"
#include "runtime/os/environment.h"

namespace zef::clipboard {

namespace {

// Long enough for a helper that talks to a busy display server, short
// enough that a hung one is seen as a failure rather than a frozen console.
constexpr int HELPER_TIMEOUT_MS = 2000;

constexpr std::string_view URI_LIST = "text/uri-list";

// The text types a clipboard may offer, in the order they are asked for;
// STRING alone is Latin-1, every other one UTF-8.
constexpr std::string_view TEXT_TYPES[] = {"text/plain;charset=utf-8", "UTF8_STRING",
                                           "text/plain", "TEXT", "STRING"};
constexpr std::string_view LATIN1_TYPE = "STRING";

// Pictures go on the clipboard as PNG; when reading, any picture type the
// image codecs know is taken, PNG first.
constexpr std::string_view PNG_TYPE = "image/png";
constexpr std::string_view IMAGE_TYPES[] = {PNG_TYPE, "image/jpeg", "image/gif", "image/bmp",
                                            "image/tiff"};

// ---- transport ----

enum class backend { SESSION, WAYLAND, X11 };

// The session's own clipboard: one content type and its bytes, the type
// empty when the clipboard is.
struct state {
    std::string type;
    std::string bytes;
};
state session;

bool on_path(const char* program) {
    const char* path = platform::get_env("PATH");
    if (!path) return false;
    std::string_view rest(path);
    for (;;) {
        size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        std::string full = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(full.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

bool named(const char* variable) {
    const char* value = platform::get_env(variable);
    return value && *value;
}

// Writing needs the copying helper, reading the pasting one.
backend choose(bool reading) {
    if (named("WAYLAND_DISPLAY") && on_path(reading ? "wl-paste" : "wl-copy"))
        return backend::WAYLAND;
    if (named("DISPLAY") && on_path("xclip")) return backend::X11;
    return backend::SESSION;
}

std::vector<std::string> xclip(std::string_view type, const char* direction) {
    return {"xclip", "-selection", "clipboard", "-target", std::string(type), direction};
}

// Runs a helper with the input, collecting its output when asked: the exit
// status, -1 when it could not be started, platform::TIMED_OUT when it ran
// out of time. Its error output goes nowhere: a helper that forks to keep
// serving the clipboard holds that stream open long after it answered.
int run(std::vector<std::string> words, const std::string& input, std::string* output) {
    platform::process_stream in, out;
    in.kind = platform::process_stream::DATA;
    in.bytes = input;
    if (output) out.kind = platform::process_stream::DATA;
    platform::launch_options options;
    options.timeout_ms = HELPER_TIMEOUT_MS;
    int status = platform::launch_arguments(std::move(words), options, &in, output ? &out : nullptr,
                                            nullptr);
    if (output) *output = std::move(out.bytes);
    return status;
}

// The types on offer, one a line as the helpers list them; a helper that
// reports failure is taken as an empty clipboard (wl-paste and xclip
// answer so when nothing is copied). False when it could not be asked.
bool list_types(backend b, std::vector<std::string>& types) {
    types.clear();
    if (b == backend::SESSION) {
        if (!session.type.empty()) types.push_back(session.type);
        return true;
    }
    std::string listing;
    int status = b == backend::WAYLAND ? run({"wl-paste", "--list-types"}, "", &listing)
                                       : run(xclip("TARGETS", "-out"), "", &listing);
    if (status < 0) return false;
    if (status != 0) return true;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) types.push_back(line);
        start = end + 1;
    }
    return true;
}

bool fetch(backend b, std::string_view type, std::string& bytes) {
    if (b == backend::SESSION) {
        bytes = session.bytes;
        return true;
    }
    int status = b == backend::WAYLAND
                     ? run({"wl-paste", "--no-newline", "--type", std::string(type)}, "", &bytes)
                     : run(xclip(type, "-out"), "", &bytes);
    return status == 0 && bytes.size() <= memory::MAX_BUFFER_BYTES;
}

bool offer(backend b, std::string_view type, const std::string& bytes) {
    if (b == backend::SESSION) {
        session.type = type;
        session.bytes = bytes;
        return true;
    }
    if (b == backend::WAYLAND) return run({"wl-copy", "--type", std::string(type)}, bytes, nullptr) == 0;
    return run(xclip(type, "-in"), bytes, nullptr) == 0;
}

// xclip cannot empty the clipboard: it offers an empty text instead, which
// reads back as nothing.
bool clear(backend b) {
    switch (b) {
        case backend::SESSION:
            session = state{};
            return true;
        case backend::WAYLAND:
            return run({"wl-copy", "--clear"}, "", nullptr) == 0;
        case backend::X11:
            return offer(b, "UTF8_STRING", "");
    }
    return false;
}

// ---- text ----

cell* push_text(std::string bytes, bool latin1) {
    if (latin1) {
        std::string utf8;
        for (unsigned char c : bytes) {
            uint8_t out[4];
            utf8.append(reinterpret_cast<const char*>(out), unicode::encode_utf8(c, out));
        }
        bytes = std::move(utf8);
    }
    std::string clean = unicode::replace_invalid_utf8(bytes);
    node text = unicode::utf8_to_string(reinterpret_cast<const uint8_t*>(clean.data()),
                                        uint32_t(clean.size()), nullptr, nullptr, true);
    cell c{TYPE_STRING, 0, text, 0};
    return stack::push(&c);
}

// ---- file lists ----

// A file URI's path, percent escapes decoded: file:///p, file:/p and
// file://localhost/p name local files; another host, another scheme, or a
// path that decodes to a NUL byte names nothing here. What follows a "?"
// or "#" is no part of the path.
bool uri_path(std::string_view uri, std::string& path) {
    constexpr std::string_view SCHEME = "file:";
    if (uri.size() < SCHEME.size()) return false;
    for (size_t i = 0; i < SCHEME.size(); i++)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != SCHEME[i]) return false;
    uri.remove_prefix(SCHEME.size());
    if (uri.substr(0, 2) == "//") {
        uri.remove_prefix(2);
        size_t slash = uri.find('/');
        if (slash == std::string_view::npos) return false;
        std::string host(uri.substr(0, slash));
        for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!host.empty() && host != "localhost") return false;
        uri.remove_prefix(slash);
    }
    if (uri.empty() || uri[0] != '/') return false;
    uri = uri.substr(0, uri.find_first_of("?#"));
    path.clear();
    for (size_t i = 0; i < uri.size(); i++) {
        uint8_t byte = uint8_t(uri[i]);
        if (byte == '%' && i + 2 < uri.size() &&
            url::hex_escape_q(reinterpret_cast<const uint8_t*>(uri.data() + i), &byte))
            i += 2;
        if (byte == 0) return false;
        path += char(byte);
    }
    return true;
}

// The file! of a local path, as to-zef-file makes it: runs of "/" folded.
void append_file(cell* files, const std::string& path) {
    std::string clean = unicode::replace_invalid_utf8(path);
    cell* text = string::from_utf8(reinterpret_cast<const uint8_t*>(clean.data()),
                                   uint32_t(clean.size()));
    cell* file = string::push_new(uint32_t(clean.size()));
    file->header = TYPE_FILE;
    file::to_local_string(text, file, false);
    block::append_copy(files, file);
    stack::pop(2);
}

// Pushes the block of the list's local files, in order.
cell* push_files(const std::string& list) {
    cell* files = block::push_only_star(4);
    size_t start = 0;
    std::string path;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string_view line(list.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        if (uri_path(line, path)) append_file(files, path);
    }
    return files;
}

// The list of a block's paths: one absolute, percent-encoded file URI a
// line, with the CR LF line ends of the text/uri-list type. Letters,
// digits, "-", ".", "_", "~" and "/" stand for themselves.
std::string uri_list(cell* paths) {
    std::string cwd;
    platform::get_current_dir(cwd);
    if (!cwd.empty() && cwd.back() == '/') cwd.pop_back();
    std::string list, path;
    int32_t n = block::zs_length(paths);
    for (int32_t i = 0; i < n; i++) {
        cell element = *block::zs_abs_at(paths, uint32_t(series_head(paths) + i));
        uint32_t t = type_of(&element);
        if (t != TYPE_FILE && t != TYPE_STRING) fire(err::script_invalid_arg, &element);
        if (!file::to_OS_path(&element, path)) fire(err::script_invalid_arg, &element);
        if (path.empty() || path[0] != '/') path = cwd + "/" + path;
        list += "file://";
        for (unsigned char byte : path) {
            char escaped[3];
            if (byte == '/') list += '/';
            else list.append(escaped, url::escape_byte(url::MODE_COMPONENT, byte, escaped));
        }
        list += "\r\n";
    }
    return list;
}

bool offered(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

cell* push_logic(bool b) { return stack::push(b ? &TRUE_CELL : &FALSE_CELL); }

// Bytes that do not decode as the picture they claim to be count as data
// that cannot be read.
cell* push_picture(const std::string& bytes) {
    node n = OS_image::from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!n) return push_logic(false);
    cell c{};
    image::init_image(&c, n);
    return stack::push(&c);
}

bool write_picture(const cell* picture) {
    backend b = choose(false);
    if (image::pixel_count(picture) == 0) return clear(b);
    OS_image::encoded png;
    if (!OS_image::encode(image::node_of(picture), OS_image::FORMAT_PNG, png)) return false;
    return offer(b, PNG_TYPE, std::string(reinterpret_cast<const char*>(png.data), png.length));
}

}  // namespace

cell* read() {
    backend b = choose(true);
    std::vector<std::string> types;
    if (!list_types(b, types)) return push_logic(false);
    std::string bytes;
    if (offered(types, URI_LIST)) {
        if (!fetch(b, URI_LIST, bytes)) return push_logic(false);
        cell* files = push_files(bytes);
        if (block::zs_length(files) > 0) return files;
        stack::pop(1);
    }
    for (std::string_view type : TEXT_TYPES) {
        if (!offered(types, type)) continue;
        if (!fetch(b, type, bytes)) return push_logic(false);
        if (bytes.empty()) break;
        return push_text(std::move(bytes), type == LATIN1_TYPE);
    }
    for (std::string_view type : IMAGE_TYPES) {
        if (!offered(types, type)) continue;
        if (!fetch(b, type, bytes)) return push_logic(false);
        return push_picture(bytes);
    }
    return stack::push(&NONE_CELL);
}

bool write(cell* value) {
    switch (type_of(value)) {
        case TYPE_NONE:
            return clear(choose(false));
        case TYPE_STRING: {
            int32_t count = -1;
            const char* utf8 = unicode::to_utf8(value, count);
            std::string text(utf8, size_t(count));
            backend b = choose(false);
            return offer(b, b == backend::X11 ? "UTF8_STRING" : TEXT_TYPES[0], text);
        }
        case TYPE_BLOCK: {
            std::string list = uri_list(value);
            return offer(choose(false), URI_LIST, list);
        }
        case TYPE_IMAGE:
            return write_picture(value);
        default:
            fire(err::script_invalid_arg, value);
    }
}

}  // namespace zef::clipboard
