#include "boot/loader.h"

#include <cstring>

#include "boot/literals.h"
#include "boot/sources.h"
#include "runtime/block.h"
#include "runtime/context.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/string.h"
#include "runtime/eval/lexer.h"
#include "runtime/fire.h"
#include "runtime/series.h"
#include "runtime/stack.h"
#include "runtime/symbol.h"
#include "runtime/word.h"

namespace zef::boot {

namespace {

struct state {
    uint32_t scripts;  // index in the root block of the block of scripts, one per source
};
state ld;

bool boot_image_word_q(uint32_t type) {
    return type != TYPE_DATATYPE && type != TYPE_SYMBOL && type != TYPE_CONTEXT &&
           type != TYPE_SERIES;
}

// A source is a header, the word Zef and a block, then the code.
bool header_q(cell* code) {
    if (block::zs_length(code) < 2) return false;
    cell* c = block::zs_head(code);
    return type_of(c) == TYPE_WORD && word_symbol(c) == symbol::make("Zef") && type_of(c + 1) == TYPE_BLOCK;
}

}  // namespace

void define_datatype_words() {
    // event! registers later, from the boot code of the GUI; its word
    // names the datatype from the start.
    if (!datatype::registry[TYPE_EVENT].name) datatype::register_unbuilt(TYPE_EVENT, "event!");
    for (uint32_t t = 1; t <= datatype::highest_type; t++) {
        if (!datatype::registry[t].name || !boot_image_word_q(t)) continue;
        cell type;
        datatype::make_at(&type, t);
        cell* w = word::load(datatype::registry[t].name);
        *word::value_cell(w) = type;
    }
}

void load_scripts() {
    init_literals();
    cell* scripts = block::make_in(&root_cell, int32_t(SOURCE_COUNT));
    ld.scripts = uint32_t(scripts - block::zs_abs_at(&root_cell, 0));
    for (uint32_t i = 0; i < SOURCE_COUNT; i++) {
        cell code;
        const std::string_view text = SOURCES[i].text;
        lexer::scan(&code, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (!header_q(&code)) {
            cell name;
            string::from_utf8(reinterpret_cast<const uint8_t*>(SOURCES[i].name),
                              uint32_t(std::strlen(SOURCES[i].name)));
            name = *(stack::top() - 1);
            fire(err::syntax_no_header, &name);
        }
        set_series_head(&code, 2);
        resolve_markers(&code);
        block::append_copy(block::zs_abs_at(&root_cell, ld.scripts), &code);
    }
}

uint32_t script_count() { return SOURCE_COUNT; }

cell* script_at(uint32_t i) {
    return block::zs_abs_at(block::zs_abs_at(&root_cell, ld.scripts), i);
}

const char* script_name(uint32_t i) { return SOURCES[i].name; }

}  // namespace zef::boot
