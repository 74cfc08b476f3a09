// The runtime's start: every layer's initialisation, called in the order
// runtime/base/init.h states. It lives above every layer because it names them
// all: each datatype's registration, the natives, the lexer and the
// interpreter.
#include "runtime/base/init.h"

#include "runtime/codecs/checksum.h"
#include "runtime/codecs/compression.h"
#include "runtime/codecs/random.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/objects/object_events.h"
#include "runtime/core/names/context.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/numbers/char.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/text/file.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/series/path.h"
#include "runtime/datatypes/numbers/percent.h"
#include "runtime/datatypes/objects/port.h"
#include "runtime/datatypes/objects/routine.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/datatypes/text/text_types.h"
#include "runtime/datatypes/numbers/triple.h"
#include "runtime/datatypes/series/typeset.h"
#include "runtime/datatypes/series/vector.h"
#include "runtime/datatypes/series/hash.h"
#include "runtime/datatypes/numbers/pair.h"
#include "runtime/datatypes/numbers/point.h"
#include "runtime/datatypes/numbers/date.h"
#include "runtime/datatypes/numbers/time.h"
#include "runtime/datatypes/numbers/tuple.h"
#include "runtime/datatypes/series/bitset.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/datatypes/text/url.h"
#include "runtime/datatypes/word_variants.h"
#include "runtime/eval/actions.h"
#include "runtime/lexer/lexer.h"
#include "runtime/eval/interpreter.h"
#include "runtime/natives/natives_time.h"
#include "runtime/eval/natives.h"
#include "runtime/parse/parse.h"
#include "runtime/base/evaluator.h"
#include "runtime/base/externals.h"
#include "runtime/base/memory.h"
#include "runtime/platform/os.h"
#include "runtime/base/print_hooks.h"
#include "runtime/core/slots.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "gui/draw.h"
#include "gui/routing.h"
#include "gui/timers.h"

namespace zef::runtime {

namespace {

// The argument stack's cells in use, from the bottom to the top; the cells
// above the top are stale and stay unmarked.
void mark_argument_stack() { collector::mark_cells(stack::st.bottom, stack::st.top); }

// The registration order is fixed (each parent before its children: an
// inherited entry is copied from the parent's row when the child
// registers); datatypes not built yet keep their places empty.
void register_datatypes() {
    datatype::init_type();
    unset::register_type();
    none::register_type();
    logic::register_type();
    series::register_type();
    block::register_type();
    string::register_type();
    binary::register_type();
    integer::register_type();
    symbol::register_type();
    _context::register_type();
    word::register_type();
    lit_word::register_type();
    set_word::register_type();
    get_word::register_type();
    refinement::register_type();
    char_::register_type();
    native::register_type();
    action::register_type();
    op::register_type();
    path::register_type();
    lit_path::register_type();
    set_path::register_type();
    get_path::register_type();
    function::register_type();
    routine::register_type();
    paren::register_type();
    issue::register_type();
    url::register_type();
    file::register_type();
    object::register_type();
    bitset::register_type();
    triple::register_type();
    float_::register_type();
    typeset::register_type();
    error::register_type();
    vector::register_type();
    map::register_type();
    hash::register_type();
    pair::register_type();
    percent::register_type();
    tuple::register_type();
    time::register_type();
    tag::register_type();
    email::register_type();
    handle::register_type();
    date::register_type();
    port::register_type();
    money::register_type();
    ref::register_type();
    point2D::register_type();
    point3D::register_type();
    image::register_type();
}

}  // namespace

void init() {
    rt.start_up = true;
    // First, so that an error raised while the rest starts finds the
    // interpreter's position as it stands.
    evaluator::hooks = {interpreter::eval_block, interpreter::call_callback, interpreter::cached_spec,
                        &interpreter::in.position};
    print_hooks::init();
    platform::init();
    random_generator::init();
    series::hooks.random_between = random_generator::int_between;
    series::hooks.random_seed = random_generator::seed;
    memory::init();
    externals::init();
    register_datatypes();
    actions::init_table();

    memory::new_node_frame(memory::NODES_PER_FRAME);
    memory::new_series_frame();

    block::make_fixed_in(nullptr, ROOT_CELLS);
    // Both stacks live in fixed buffers, so their addresses never change.
    cell* args = block::make_fixed_in(&root_cell, stack::ARGUMENT_CELLS);
    collector::gc.argument_stack = series_node(args);
    cell* calls = block::make_fixed_in(&root_cell, stack::CALL_STACK_CELLS);
    collector::gc.call_stack = series_node(calls);
    symbol::init_block();
    _context::init_global();
    symbol::init_table();
    datatype::resolve_names();
    words::init_runtime();
    words::init_refinements();
    words::init_issues();
    // The refinements that the series and block actions name in their errors.
    series::hooks.part_refinement = words::refinements[words::R_PART];
    series::hooks.skip_refinement = words::refinements[words::R_SKIP];
    block::hooks.compare_refinement = words::refinements[words::R_COMPARE];

    stack::init(reinterpret_cast<cell*>(memory::buffer(collector::gc.argument_stack)->data()),
                stack::ARGUMENT_CELLS, memory::buffer(collector::gc.call_stack)->data(),
                stack::CALL_STACK_CELLS * sizeof(cell));
    collector::set_root_group(collector::ROOT_ARGUMENT_STACK, mark_argument_stack);

    natives::init_table();
    parse_dialect::init();
    ownership::init();
    checksum::init();
    compression::init_methods();
    object::init_events();
    lexer::init();
    interpreter::init();
    slots::init();
    error::init();
    collector::init();
    // A face's draw facet goes to the DRAW interpreter whenever a renderer
    // runs.
    gui::install_cell_draw_backend();
    gui::draw_dialect::install();
    // A wait while a window is shown keeps the window alive: one pass.
    natives::gui_wait_pass = gui::wait_pass;
    gui::install_print_hooks();
    gui::install_routing();
}

}  // namespace zef::runtime
