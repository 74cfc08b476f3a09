// do-codec: the gateway through which decode, encode, load and save reach
// the codec objects of system/codecs. It makes the settings the codec is
// run with (its own settings object, extended by the caller's options
// without ever changing it) and calls the codec's field named by the action
// word with the data and those settings.
//
// The settings handed on are always an object! or none!: a settings field
// holding anything else counts as absent.
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/core/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/base/fire.h"
#include "runtime/core/names/words.h"

namespace zef::natives {

namespace {

enum codec_arg { CODEC, ACTION, DATA, OPTIONS };

// The settings for this call, pushed: a block of options is constructed
// (not evaluated) over a copy of the codec's settings, an object of options
// is merged into a new object made from them, no options leave them as
// they are.
cell* settings_for(const cell* codec, cell* options) {
    cell settings = *object::select_word(codec, words::global(words::W_SETTINGS));
    bool own = type_of(&settings) == TYPE_OBJECT;
    if (!own) settings = NONE_CELL;
    switch (type_of(options)) {
        case TYPE_BLOCK:
            return object::construct(options, own ? &settings : nullptr, false);
        case TYPE_OBJECT:
            return own ? actions::dispatch_make(&settings, options) : stack::push(options);
        default:
            return stack::push(&settings);
    }
}

// A routine's frame is opened the way an operator's is: the data already
// sits where the frame begins, and the settings are the one value of a
// code block, where an object! or none! stands for itself. The interpreter
// checks both against the routine's spec.
uint32_t run_routine(const cell* fn, const cell* name, const cell* data, const cell* settings) {
    cell* code = block::push_only_star(1);
    block::append_copy(code, settings);
    cell* start = stack::push(data);
    stack::st.top = start;
    int32_t pc = interpreter::eval_code(fn, 0, 1, code, {.sub = true, .name = name, .infix = true});
    if (pc < 0) return exits::ex.thrown;
    stack::set_last(start);
    return 0;
}

}  // namespace

uint32_t do_codec_star(bool check, const int32_t*) {
    if (check) {
        check_arg(CODEC, CODEC, types_of({TYPE_OBJECT}));
        check_arg(ACTION, ACTION, types_of({TYPE_WORD}));
        check_arg(OPTIONS, OPTIONS, types_of({TYPE_BLOCK, TYPE_OBJECT, TYPE_NONE}));
    }
    cell* codec = stack::arg(CODEC);
    cell* settings = settings_for(codec, stack::arg(OPTIONS));

    // The field is called through the action word bound to the codec, so
    // that its frame is named by it.
    cell name = *stack::arg(ACTION);
    int32_t index = object::find_word(codec, &name);
    cell fn = index >= 0 ? object::get_values(codec)[index] : NONE_CELL;
    name = cell{TYPE_WORD, object_context(codec), word_symbol(&name), uint32_t(index)};
    collector::root_guard fn_guard(&fn);
    collector::root_guard name_guard(&name);

    switch (type_of(&fn)) {
        case TYPE_FUNCTION: {
            const cell args[2] = {*stack::arg(DATA), *settings};
            return callbacks::call(&fn, &name, args, 2, stack::arguments(),
                                   {.category = trace::CAT_NONE, .check_first = true});
        }
        case TYPE_ROUTINE:
            return run_routine(&fn, &name, stack::arg(DATA), settings);
        default:
            fire(err::access_no_codec, stack::arg(ACTION));
    }
}

}  // namespace zef::natives
