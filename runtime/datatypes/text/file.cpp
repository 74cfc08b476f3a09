// file!: the local form of paths, the current directory, the %file source
// form, and the file actions, which hand the path to the platform's file
// service. The registration row ends this file.
#include "runtime/datatypes/text/file.h"

#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/file_io.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/datatypes/text/url.h"
#include "runtime/os/environment.h"

namespace zef::file {

// ---- local paths ----

void to_local_string(cell* path, cell* destination, bool full) {
    cell p = *path;
    int32_t n = string::zs_length(&p);
    memory::series_buffer* src = series_buffer_of(&p);
    uint32_t head = uint32_t(series_head(&p));
    bool slash = false;
    if (full && (n == 0 || string::char_at(src, head) != '/')) {
        cell* dir = get_current_dir();
        string::concatenate(destination, dir, -1, 0, true, string::CONCAT_APPEND);
        stack::pop(1);
        slash = true;
    }
    memory::series_buffer* out = series_buffer_of(destination);
    for (int32_t i = 0; i < n; i++) {
        uint32_t cp = string::char_at(series_buffer_of(&p), head + uint32_t(i));
        if (cp == '/' && slash) continue;
        slash = cp == '/';
        out = string::append_char(out, cp);
    }
}

bool to_OS_path(cell* path, std::string& out) {
    out.clear();
    cell p = *path;
    int32_t n = string::zs_length(&p);
    memory::series_buffer* src = series_buffer_of(&p);
    uint32_t head = uint32_t(series_head(&p));
    bool slash = false;
    for (int32_t i = 0; i < n; i++) {
        uint32_t cp = string::char_at(src, head + uint32_t(i));
        if (cp == 0) return false;
        if (cp == '/' && slash) continue;
        slash = cp == '/';
        uint8_t bytes[4];
        out.append(reinterpret_cast<const char*>(bytes), unicode::encode_utf8(cp, bytes));
    }
    return true;
}

cell* get_current_dir() {
    std::string dir;
    platform::get_current_dir(dir);
    if (dir.empty() || dir.back() != '/') dir += '/';
    cell* s = string::push_new(uint32_t(dir.size()));
    simple_io::append_system_text(s, dir.data(), dir.size());
    return s;
}

// ---- mold ----

namespace {

// Parens, colons and at signs may stand in a url but end a bare file; a
// lone surrogate needs the escape that only the quoted form has.
bool ends_bare_file(uint32_t cp) { return cp == '(' || cp == ')' || cp == ':' || cp == '@'; }

// %name bare when every character below 127 is one a bare file may hold,
// else between double quotes. Inside the quotes a quote, a caret and the
// control characters are written as escapes, so the text reads back as
// the same name (the quote as ^(22): the lexer ends a quoted file at the
// first quote).
int32_t mold(cell* f, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    memory::series_buffer* out = string::append_char(buffer, '%');
    uint32_t before = out->length();
    cell p = *f;
    int32_t n = string::zs_length(&p);
    if (n == 0) {
        string::append_text(out, "\"\"");
        return part - 3;
    }
    if (arg) n = std::max(0, std::min(n, part));
    uint32_t head = uint32_t(series_head(&p));
    bool quoted = false;
    for (int32_t i = 0; i < n && !quoted; i++) {
        uint32_t cp = string::char_at(series_buffer_of(&p), head + uint32_t(i));
        quoted = cp <= 126 ? !url::pass_q(url::MODE_URL, cp) || ends_bare_file(cp) : cp >= 0xD800 && cp <= 0xDFFF;
    }
    if (quoted) out = string::append_char(out, '"');
    for (int32_t i = 0; i < n; i++) {
        uint32_t cp = string::char_at(series_buffer_of(&p), head + uint32_t(i));
        if (!quoted) out = string::append_char(out, cp);
        else if (cp == '"') out = string::append_text(out, "^(22)");  // a quote would end the text
        else out = string::escape_char(out, cp, false);
    }
    if (quoted) out = string::append_char(out, '"');
    return part - int32_t(out->length() - before) - 1;
}

// ---- actions ----

cell* delete_(cell* f) { return logic::box(simple_io::delete_(f)); }

cell* query(cell* f) {
    cell date = simple_io::query(f);
    return stack::set_last(&date);
}

cell* read(cell* f, cell* part, cell* seek, bool binary, bool lines, bool, cell* as) {
    if (as) fire(err::internal_not_done);
    return simple_io::read(f, part, seek, binary, lines);
}

cell* rename(cell* from, cell* to) {
    if (!string::family_q(type_of(to))) fire(err::script_invalid_arg, to);
    return logic::box(simple_io::rename(from, to));
}

cell* write(cell* f, cell* data, bool binary, bool lines, bool, bool append, cell* part,
            cell* seek, cell* allow, cell* as) {
    if (allow || as) fire(err::internal_not_done);
    simple_io::write(f, data, part, seek, binary, append, lines);
    return stack::set_last(&UNSET_CELL);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_FILE, TYPE_URL, "file!", {
        .mold = mold,
        .delete_ = delete_,
        .open = nullptr,
        .query = query,
        .read = read,
        .rename = rename,
        .write = write,
    });
}

}  // namespace zef::file
