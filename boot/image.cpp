#include "boot/image.h"

#include <cstring>

#include "boot/literals.h"
#include "boot/loader.h"
#include "boot/sources.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/zefbin/zefbin.h"
#include "runtime/eval/stack.h"
#include "runtime/lexer/lexer.h"

namespace zef::boot {

namespace {

// A source is a header, the word Zef and a block, then the code.
bool header_q(cell* code) {
    if (block::zs_length(code) < 2) return false;
    cell* c = block::zs_head(code);
    return type_of(c) == TYPE_WORD && word_symbol(c) == symbol::make("Zef") && type_of(c + 1) == TYPE_BLOCK;
}

}  // namespace

// The executable's image comes from the generated file that defines this
// function again; without it, this one tells that there is none.
[[gnu::weak]] image embedded_image() { return image{nullptr, 0}; }

void lex_source(uint32_t i, cell* code) {
    const std::string_view text = SOURCES[i].text;
    // The scan keeps the flags of the cell it fills: a new-line mark left
    // there would differ from one image to the next.
    *code = NONE_CELL;
    lexer::scan(code, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!header_q(code)) {
        string::from_utf8(reinterpret_cast<const uint8_t*>(SOURCES[i].name),
                          uint32_t(std::strlen(SOURCES[i].name)));
        cell name = *(stack::top() - 1);
        fire(err::syntax_no_header, &name);
    }
    set_series_head(code, 2);
}

// The image defines the datatype words and the boot code's natives and
// actions as it is decoded, and leaves two values: the object over the
// boot code's context, and the block of the scripts, each with its head
// past its header, as lex_source leaves them.
int32_t decode_scripts() {
    image im = embedded_image();
    if (!im.data) return -1;
    prepare_datatype_words();
    uint32_t at = zefbin::load_boot_image(im.data, im.size);
    cell* literals = block::zs_abs_at(&root_cell, at);
    cell* scripts = literals + 1;
    if (memory::buffer(series_node(&root_cell))->length() != at + 2 || type_of(literals) != TYPE_OBJECT ||
        type_of(scripts) != TYPE_BLOCK || block::zs_length(scripts) != int32_t(SOURCE_COUNT))
        stop_with_report("Error: the boot image does not hold the boot scripts\n");
    adopt_literals(object_context(literals));
    return int32_t(at + 1);
}

cell* encode_scripts(bool compact) {
    cell* definitions = block::push_only_star(64);
    for_each_datatype_word([definitions](uint32_t symbol, const cell* type) {
        cell w{TYPE_SET_WORD, _context::ctx.global, symbol, 0};
        block::append_copy(definitions, &w);
        block::append_copy(definitions, type);
    });
    init_literals(true);
    cell* scripts = block::push_only_star(int32_t(SOURCE_COUNT));
    for (uint32_t i = 0; i < SOURCE_COUNT; i++) {
        cell code;
        lex_source(i, &code);
        resolve_markers(&code);
        block::append_copy(scripts, &code);
    }
    return zefbin::encode_boot(definitions, literals_context(), scripts, compact);
}

}  // namespace zef::boot
