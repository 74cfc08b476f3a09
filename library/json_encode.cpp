// The JSON encoder: a walk over blocks, maps and objects with a stack of
// its own, so a value nested as deep as memory allows is written without
// the C++ stack or the evaluation stacks growing with it. The text is
// gathered as UTF-8 and becomes the result string once, at the end.
//
// Nothing here evaluates code, so no collection runs during the walk and
// the containers it holds (by their cells, never by address) stay where
// they are; the one scratch string it molds into lives on the argument
// stack. A container met again inside itself has no JSON text: that is
// internal/no-cycle, not a walk that never ends.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/json_routines.h"
#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/words.h"
#include "runtime/core/text.h"
#include "runtime/eval/stack.h"

namespace zef::library::json {

namespace {

using routine::machine_value;

constexpr uint32_t SURROGATE_FIRST = 0xD800, SURROGATE_LAST = 0xDFFF;

void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void put_hex4(std::string& out, uint32_t v) {
    static const char HEX[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(HEX[(v >> shift) & 15]);
}

// One open array or object: the block of its items, or of its keys and
// values (a map's own pairs; an object's words and values side by side).
struct level {
    enum kind_t { ITEMS, MAP, OBJECT } kind;
    cell items;
    cell values;  // an object's values
    uint32_t next;  // index of the next item or pair
    uint32_t written;
    node walked;
};

struct writer {
    std::string out;
    std::string indent;  // empty: compact
    bool pretty;
    bool ascii;
    cell* scratch;
    std::vector<level> levels;
    std::unordered_set<node> open;

    bool normal_q(uint32_t c) const {
        if (c < 32 || c == '"' || c == '\\') return false;
        if (ascii) return c <= 127;
        return c < SURROGATE_FIRST || c > SURROGATE_LAST;
    }

    // The characters of a string from its head, as a JSON string.
    void text(const cell* s) {
        out.push_back('"');
        memory::series_buffer* b = series_buffer_of(s);
        uint32_t n = b->length();
        for (uint32_t i = uint32_t(std::max(series_head(s), 0)); i < n; i++) {
            uint32_t c = string::char_at(b, i);
            if (normal_q(c)) {
                put_utf8(out, c);
                continue;
            }
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case 8: out += "\\b"; break;
                case 12: out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c > 0xFFFF) {
                        c -= 0x10000;
                        put_hex4(out, 0xD800 + (c >> 10));
                        put_hex4(out, 0xDC00 + (c & 1023));
                    } else {
                        put_hex4(out, c);
                    }
            }
        }
        out.push_back('"');
    }

    // The value's molded or formed text in the scratch string.
    const cell* scratch_text(const cell* value, bool molded) {
        string::reset(scratch);
        cell v = *value;
        if (molded) actions::dispatch_mold(&v, scratch, false, false, false, nullptr, NO_PART_LIMIT, 0);
        else actions::dispatch_form(&v, scratch, nullptr, NO_PART_LIMIT);
        return scratch;
    }

    void number(const cell* value) {
        cell f = *value;
        f.header = TYPE_FLOAT;
        scratch_text(&f, true);
        memory::series_buffer* b = series_buffer_of(scratch);
        uint32_t n = b->length();
        for (uint32_t i = 0; i < n; i++) {
            uint32_t c = string::char_at(b, i);
            // JSON has no text for infinity or NaN.
            if (c == '#') fire(err::script_invalid_arg, value);
            out.push_back(char(c));
        }
    }

    void line_break(uint32_t depth) {
        if (!pretty) return;
        out.push_back('\n');
        // An empty indent still breaks lines: only the padding is skipped,
        // which would make a deep document's output quadratic in its depth.
        if (!indent.empty())
            for (uint32_t i = 0; i < depth; i++) out += indent;
    }

    void open_level(const cell* value, level::kind_t kind, cell items, cell values, uint32_t count) {
        if (count == 0) {
            out += kind == level::ITEMS ? "[]" : "{}";
            return;
        }
        node walked = mold::cycle_node_of(value);
        if (!open.insert(walked).second) fire(err::internal_no_cycle);
        out.push_back(kind == level::ITEMS ? '[' : '{');
        line_break(uint32_t(levels.size()) + 1);
        levels.push_back(level{kind, items, values, 0, 0, walked});
    }

    // Writes a scalar at once; opens a level for a block, map or object
    // that has items.
    void value(const cell* v) {
        uint32_t t = type_of(v);
        switch (t) {
            case TYPE_NONE: out += "null"; return;
            case TYPE_LOGIC: out += logic_value(v) ? "true" : "false"; return;
            case TYPE_INTEGER: {
                char digits[16];
                auto r = std::to_chars(digits, digits + sizeof digits, integer_value(v));
                out.append(digits, r.ptr);
                return;
            }
            case TYPE_FLOAT: case TYPE_PERCENT: number(v); return;
            case TYPE_STRING: text(v); return;
            case TYPE_MAP: {
                cell pairs = *v;
                set_series_head(&pairs, 0);
                pairs.header = TYPE_BLOCK;
                uint32_t live = 0;
                memory::series_buffer* b = series_buffer_of(v);
                for (uint32_t i = 1; i < b->length(); i += 2) live += b->cells()[i].header != 0;
                open_level(v, level::MAP, pairs, NONE_CELL, live);
                return;
            }
            case TYPE_OBJECT: {
                cell o = *v;
                cell field{TYPE_WORD, 0, words::symbol(words::SYM_WORDS), uint32_t(-1)};
                cell keys = *actions::dispatch_reflect(&o, &field);
                stack::pop(1);
                field = cell{TYPE_WORD, 0, words::symbol(words::SYM_VALUES), uint32_t(-1)};
                cell values = *actions::dispatch_reflect(&o, &field);
                stack::pop(1);
                open_level(v, level::OBJECT, keys, values, uint32_t(block::zs_length(&keys)));
                return;
            }
            default: break;
        }
        if (block::block_type_q(t)) {
            int32_t n = block::zs_length(v);
            open_level(v, level::ITEMS, *v, NONE_CELL, uint32_t(std::max(n, 0)));
        } else {
            text(scratch_text(v, !string::family_q(t)));
        }
    }

    // A member's key: a word by its name, a string as it is, anything
    // else (a refinement or an issue too) by its molded text.
    void key(const cell* k) {
        uint32_t t = type_of(k);
        if (t >= TYPE_WORD && t <= TYPE_GET_WORD) text(scratch_text(k, false));
        else if (t == TYPE_STRING) text(k);
        else text(scratch_text(k, true));
        out += pretty ? ": " : ":";
    }

    // The next item of the level into `item` (and its key into `name` for
    // a map or object); false when none is left.
    bool next_of(level& l, cell* name, cell* item) {
        if (l.kind == level::MAP) {
            memory::series_buffer* b = series_buffer_of(&l.items);
            while (l.next + 1 < b->length() && b->cells()[l.next + 1].header == 0) l.next += 2;
            if (l.next + 1 >= b->length()) return false;
            *name = b->cells()[l.next];
            *item = b->cells()[l.next + 1];
            l.next += 2;
            return true;
        }
        if (int32_t(l.next) >= block::zs_length(&l.items)) return false;
        if (l.kind == level::OBJECT) {
            *name = block::zs_head(&l.items)[l.next];
            *item = block::zs_head(&l.values)[l.next++];
        } else {
            *item = block::zs_head(&l.items)[l.next++];
        }
        return true;
    }

    void walk(const cell* root) {
        value(root);
        while (!levels.empty()) {
            level& l = levels.back();
            uint32_t depth = uint32_t(levels.size());
            cell name = NONE_CELL, item = NONE_CELL;
            if (next_of(l, &name, &item)) {
                if (l.written++) {
                    out.push_back(',');
                    line_break(depth);
                }
                if (l.kind != level::ITEMS) key(&name);
                value(&item);
                continue;
            }
            char closer = l.kind == level::ITEMS ? ']' : '}';
            open.erase(l.walked);
            levels.pop_back();
            line_break(depth - 1);
            out.push_back(closer);
        }
    }
};

}  // namespace

machine_value encode(const machine_value*) {
    writer w;
    cell* indent = stack::arg(1);
    w.pretty = type_of(indent) != TYPE_NONE;
    if (type_of(indent) == TYPE_CHAR) {
        put_utf8(w.indent, char_value(indent));
    } else if (w.pretty) {
        memory::series_buffer* b = series_buffer_of(indent);
        for (uint32_t i = uint32_t(std::max(series_head(indent), 0)); i < b->length(); i++)
            put_utf8(w.indent, string::char_at(b, i));
    }
    w.ascii = type_of(stack::arg(2)) == TYPE_LOGIC && logic_value(stack::arg(2));
    w.scratch = string::push_new(64);
    w.walk(stack::arg(0));
    cell* result = stack::arguments();
    string::load(reinterpret_cast<const uint8_t*>(w.out.data()), uint32_t(w.out.size()), result,
                 string::ENCODING_UTF8);
    machine_value r;
    r.c = result;
    return r;
}

}  // namespace zef::library::json
