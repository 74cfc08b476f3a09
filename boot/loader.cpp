/*
 * Keeps one block per boot script in the root block and hands them out by index. A linked image
 * supplies the scripts decoded, markers already replaced; otherwise the datatype words are
 * defined, then each source is lexed and its markers resolved. Either way ld.scripts is set, which
 * script_at depends on.
 */
#include "boot/loader.h"

#include <cstring>
#include <functional>

#include "boot/image.h"
#include "boot/literals.h"
#include "boot/sources.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/lexer/lexer.h"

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

}  // namespace

void prepare_datatype_words() {
    // event! registers its actions later, between the library and the GUI
    // (event::init_type); its word names the datatype from the start, for
    // the typesets that list it.
    if (!datatype::registry[TYPE_EVENT].name) datatype::register_unbuilt(TYPE_EVENT, "event!");
}

// The cell handed to f is a local of the loop, so f must copy it.
void for_each_datatype_word(const std::function<void(uint32_t, const cell*)>& f) {
    prepare_datatype_words();
    for (uint32_t t = 1; t <= datatype::highest_type; t++) {
        if (!datatype::registry[t].name || !boot_image_word_q(t)) continue;
        cell type;
        datatype::make_at(&type, t);
        f(symbol::make(datatype::registry[t].name), &type);
    }
}

void define_datatype_words() {
    for_each_datatype_word([](uint32_t symbol, const cell* type) {
        cell* w = word::load(symbol::c_text(symbol));
        *word::value_cell(w) = *type;
    });
}

void load_scripts() {
    int32_t decoded = decode_scripts();
    // With the image's literals object at root index 40, decode_scripts answers 41; only -1 falls
    // through to lexing.
    if (decoded >= 0) {
        ld.scripts = uint32_t(decoded);
        return;
    }
    define_datatype_words();
    // Sets the marker symbols and the context that resolve_markers uses, so it precedes the loop.
    init_literals();
    cell* scripts = block::make_in(&root_cell, int32_t(SOURCE_COUNT));
    // Kept as an index because an allocation may move the root block's buffer; the loop looks the
    // block up again for each append.
    ld.scripts = uint32_t(scripts - block::zs_abs_at(&root_cell, 0));
    for (uint32_t i = 0; i < SOURCE_COUNT; i++) {
        cell code;
        lex_source(i, &code);
        resolve_markers(&code);
        block::append_copy(block::zs_abs_at(&root_cell, ld.scripts), &code);
    }
}

uint32_t script_count() { return SOURCE_COUNT; }

// The address may go stale at the next allocation.
cell* script_at(uint32_t i) {
    return block::zs_abs_at(block::zs_abs_at(&root_cell, ld.scripts), i);
}

const char* script_name(uint32_t i) { return SOURCES[i].name; }

}  // namespace zef::boot
