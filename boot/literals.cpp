#include "boot/literals.h"

#include <cstring>
#include <string>
#include <string_view>

#include "boot/build_info.h"
#include "boot/names.h"
#include "library/routines.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/routine.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/platform/cache_dir.h"
#include "runtime/platform/os.h"

namespace zef::boot {

namespace {

struct state {
    node context;  // the boot code's own context, kept by an object in the root block
    uint32_t routine_marker;
    uint32_t native_marker;
    uint32_t action_marker;
    uint32_t boot_marker;
    uint32_t system_marker;
    // Set in the image maker: what no zefbin record holds (routines, the
    // values of this run) is left for start-up to make.
    bool for_image;
};
state lit;

// The internal routines that the bodies of system functions call, with
// the interface their calls are read by: each argument word (a set-word
// for the return type) and its type block, `return: [logic!]` or
// `on [logic!]`.
struct system_routine {
    const char* name;
    std::initializer_list<routine_argument> interface;
};
const system_routine SYSTEM_INTERFACES[] = {
    {"interpreted?", {{"return", TYPE_SET_WORD, "logic!"}}},
    {"float-pretty", {{"on", TYPE_WORD, "logic!"}}},
    {"trace-switch", {{"on", TYPE_WORD, "logic!"}}},
    {"thru-dir", {{"dir", TYPE_WORD, "file!"}}},
    {"thru-write", {{"entry", TYPE_WORD, "file!"}, {"data", TYPE_WORD, "binary!"}}},
    {"backend-words", {}},
    {"backend-init", {{"colors", TYPE_WORD, "integer!"}}},
};

// A word of the boot context holding the value. Its name carries a prefix
// no source word can have, so binding a block to an object or a function
// leaves it bound here.
cell bound_word(const char* kind, std::string_view name, const cell* value, uint32_t type) {
    std::string text = std::string("<") + kind + ":" + std::string(name) + ">";
    cell w{TYPE_WORD, 0, symbol::make(text.c_str()), uint32_t(-1)};
    cell v = *value;
    _context::add_word_if_missing(lit.context, &w, &v);
    _context::bind_word(lit.context, &w);
    w.header = type;
    return w;
}

cell pop_pushed() {
    cell v = *(stack::top() - 1);
    stack::pop(1);
    return v;
}

// The machine type of a routine's result, from the return: block of its
// interface.
int32_t return_type(const cell* interface) {
    memory::series_buffer* b = series_buffer_of(interface);
    uint32_t n = b->length();
    for (uint32_t i = 0; i + 1 < n; i++) {
        const cell* c = b->cells() + i;
        if (type_of(c) != TYPE_SET_WORD || std::strcmp(symbol::c_text(word_symbol(c)), "return") != 0)
            continue;
        const cell* types = c + 1;
        if (type_of(types) != TYPE_BLOCK || block::zs_length(types) < 1) break;
        const char* t = symbol::c_text(word_symbol(series_buffer_of(types)->cells() + series_head(types)));
        if (!std::strcmp(t, "logic!")) return routine::RETURNS_LOGIC;
        if (!std::strcmp(t, "integer!")) return routine::RETURNS_INTEGER;
        if (!std::strcmp(t, "float!")) return routine::RETURNS_FLOAT;
        break;
    }
    return routine::RETURNS_NONE;
}

// A routine without a body in the library stays unset: the statement that
// binds it fails when it runs, naming the word.
cell make_routine(std::string_view name, cell* interface) {
    bool cell_arguments = false;
    const library::routine_def* def = library::find_routine(name, &cell_arguments);
    if (!def || !def->fn) return UNSET_CELL;
    uint32_t number = routine::add_entry(def->fn);
    routine::make_at(interface, nullptr, number, return_type(interface), cell_arguments);
    return pop_pushed();
}

cell make_native(uint32_t type, std::string_view name, cell* interface) {
    uint32_t number = type == TYPE_NATIVE ? native_number(name) : action_number(name);
    if (number == 0) return UNSET_CELL;
    cell* value = native::push(type, interface, number);
    native::keep_startup_value(value);
    return pop_pushed();
}

// Made of cells rather than lexed: a start-up from the boot image lexes
// nothing.
void append_argument(cell* interface, const char* name, uint32_t word_type, const char* type) {
    cell_ops::set_type(word::make_in(symbol::make(name), interface), word_type);
    cell* types = block::make_in(interface, 1);
    cell types_cell = *types;
    word::make_in(symbol::make(type), &types_cell);
}

cell interface_of(std::initializer_list<routine_argument> arguments) {
    cell* interface = block::push_only_star(int32_t(2 * arguments.size()));
    for (const routine_argument& a : arguments) append_argument(interface, a.word, a.word_type, a.type);
    return pop_pushed();
}

cell system_routine_value(std::string_view name) {
    cell value = UNSET_CELL;
    for (const system_routine& r : SYSTEM_INTERFACES)
        if (name == r.name) value = library_routine(name, r.interface);
    return value;
}

cell system_routine_word(std::string_view name) {
    cell value = lit.for_image ? UNSET_CELL : system_routine_value(name);
    return bound_word("system", name, &value, TYPE_WORD);
}

cell text_value(const char* text, uint32_t type) {
    string::from_utf8(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
    cell v = pop_pushed();
    cell_ops::set_type(&v, type);
    return v;
}

cell integer_value(int64_t n) { return cell{TYPE_INTEGER, 0, uint32_t(int32_t(n)), 0}; }

// The value that the version text loads to, a tuple! of its numbers, made
// here so that start-up lexes nothing.
cell version_tuple(const char* text) {
    uint8_t parts[12] = {};
    uint32_t n = 0;
    for (const char* p = text; *p; p++) {
        if (*p != '.') {
            parts[n] = uint8_t(parts[n] * 10 + (*p - '0'));
        } else if (++n == sizeof parts) {
            break;
        }
    }
    return library::tuple_of(parts, n < sizeof parts ? n + 1 : n);
}

cell issue_value(const char* text) {
    return cell{TYPE_ISSUE, _context::ctx.global, symbol::make(text), uint32_t(-1)};
}

cell command_line() {
    platform::command_line();
    return pop_pushed();
}

// The object over the global context, class -1 and no handlers; making it
// records it as the global context's own object.
cell system_words() {
    object::push(_context::ctx.global, 0, uint32_t(-1));
    return pop_pushed();
}

cell literal_value(std::string_view name) {
    namespace b = build_info;
    if (name == "null-handle") {
        cell h;
        return *handle::make_at(&h, 0, handle::NULL_KIND);
    }
    if (name == "version") return text_value(b::VERSION, TYPE_STRING);
    if (name == "version-tuple") return version_tuple(b::VERSION);
    if (name == "system-words") return system_words();
    if (name == "errors" && error::catalog()) return *error::catalog();
    if (name == "error-prototype" && error::prototype()) return *error::prototype();
    if (name == "command-line") return command_line();
    if (name == "cache-directory") return text_value(platform::cache_directory().c_str(), TYPE_FILE);
    if (name == "build-basename") return text_value(b::BUILD_BASENAME, TYPE_FILE);
    if (name == "build-seconds") return integer_value(b::BUILD_SECONDS);
    if (name == "git-branch") return text_value(b::GIT_BRANCH, TYPE_STRING);
    if (name == "git-tag") return issue_value(b::GIT_TAG);
    if (name == "git-ahead") return integer_value(b::GIT_AHEAD);
    if (name == "git-seconds") return integer_value(b::GIT_SECONDS);
    if (name == "git-commit") return issue_value(b::GIT_COMMIT);
    if (name == "git-message") return text_value(b::GIT_MESSAGE, TYPE_STRING);
    if (name == "download-page") return text_value(b::DOWNLOAD_PAGE, TYPE_URL);
    return UNSET_CELL;
}

std::string_view name_of(const cell* word) { return symbol::c_text(word_symbol(word)); }

// The word that a marker's value replaces the marker and its arguments
// with, and how many cells it replaces; 0 when the cell is no marker or
// an argument is missing. A routine is named by the set-word before it,
// or, where several routines share a field name (the codecs' encode and
// decode), by a word between the marker and its spec: `#routine png-encode
// [...]`.
uint32_t replacement(cell* cells, uint32_t i, uint32_t length, cell* out) {
    const cell* c = cells + i;
    if (type_of(c) != TYPE_ISSUE || i + 1 >= length) return 0;
    uint32_t m = word_symbol(c);
    cell arg = cells[i + 1];
    if (m == lit.routine_marker || m == lit.native_marker || m == lit.action_marker) {
        if (i == 0 || type_of(&cells[i - 1]) != TYPE_SET_WORD) return 0;
        std::string_view name = name_of(&cells[i - 1]);
        uint32_t count = 2;
        if (m == lit.routine_marker && type_of(&arg) == TYPE_WORD && i + 2 < length) {
            name = name_of(&arg);
            arg = cells[i + 2];
            count = 3;
        }
        if (type_of(&arg) != TYPE_BLOCK) return 0;
        // The image keeps a routine's interface, which start-up makes it from.
        cell value = m == lit.routine_marker  ? (lit.for_image ? arg : make_routine(name, &arg))
                     : m == lit.native_marker ? make_native(TYPE_NATIVE, name, &arg)
                                              : make_native(TYPE_ACTION, name, &arg);
        *out = bound_word(m == lit.routine_marker ? "routine" : "native", name, &value,
                          TYPE_GET_WORD);
        return count;
    }
    if (type_of(&arg) != TYPE_WORD) return 0;
    if (m == lit.boot_marker) {
        cell value = lit.for_image ? UNSET_CELL : literal_value(name_of(&arg));
        *out = bound_word("boot", name_of(&arg), &value, TYPE_GET_WORD);
        return 2;
    }
    if (m == lit.system_marker) {
        *out = system_routine_word(name_of(&arg));
        return 2;
    }
    return 0;
}

// Addresses are fetched again after every step: making the values
// allocates, and an allocation may move the block's buffer.
void resolve_in(node n) {
    for (uint32_t i = 0; i < memory::buffer(n)->length(); i++) {
        cell c = memory::buffer(n)->cells()[i];
        uint32_t t = type_of(&c);
        if (t == TYPE_BLOCK || t == TYPE_PAREN) {
            resolve_in(series_node(&c));
            continue;
        }
        cell word;
        uint32_t count = replacement(memory::buffer(n)->cells(), i, memory::buffer(n)->length(), &word);
        if (!count) continue;
        memory::series_buffer* b = memory::buffer(n);
        cell* cells = b->cells();
        word.header |= cells[i].header & FLAG_NEW_LINE;
        cells[i] = word;
        std::memmove(cells + i + 1, cells + i + count, (b->length() - i - count) * sizeof(cell));
        b->tail -= (count - 1) * sizeof(cell);
    }
}

// A word's name split at the colon of its `<kind:name>`.
bool split_name(uint32_t symbol, std::string_view* kind, std::string_view* name) {
    std::string_view text = symbol::c_text(symbol);
    size_t colon = text.find(':');
    if (text.size() < 4 || text.front() != '<' || text.back() != '>' || colon == text.npos) return false;
    *kind = text.substr(1, colon - 1);
    *name = text.substr(colon + 1, text.size() - colon - 2);
    return true;
}

}  // namespace

void init_literals(bool for_image) {
    lit.for_image = for_image;
    lit.context = _context::make(64, false, true, 0, _context::KIND_OBJECT);
    object::push(lit.context, 0, 0);
    *cell_ops::append_slot(&root_cell) = pop_pushed();
    lit.routine_marker = symbol::make("routine");
    lit.native_marker = symbol::make("native");
    lit.action_marker = symbol::make("action");
    lit.boot_marker = symbol::make("boot");
    lit.system_marker = symbol::make("system");
}

void resolve_markers(cell* script) { resolve_in(series_node(script)); }

cell library_routine(std::string_view name, std::initializer_list<routine_argument> interface) {
    cell spec = interface_of(interface);
    return make_routine(name, &spec);
}

node literals_context() { return lit.context; }

// The image's definitions gave the natives and actions their values; the
// routines and this run's literals are made here, in the order of the
// context's words, which is the order their markers came in.
void adopt_literals(node context) {
    lit.context = context;
    lit.for_image = false;
    int32_t n = _context::word_count(context);
    for (int32_t i = 0; i < n; i++) {
        std::string_view kind, name;
        if (!split_name(word_symbol(_context::word_at(context, i)), &kind, &name)) continue;
        cell value = _context::values(context)[i];
        if (kind == "routine") {
            if (type_of(&value) != TYPE_BLOCK) continue;
            value = make_routine(name, &value);
        } else if (kind == "boot") {
            value = literal_value(name);
        } else if (kind == "system") {
            value = system_routine_value(name);
        } else {
            continue;
        }
        _context::values(context)[i] = value;
    }
}

}  // namespace zef::boot
