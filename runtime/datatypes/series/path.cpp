/*
 * Makes, converts and writes out the four path types on top of block storage. make and to build
 * their result in the cell at stack::arguments() through the block functions, then stamp the
 * requested path type on its header. form and mold both end in write_elements, which dispatches on
 * each element and passes the remaining character budget along. The lit, set and get variants
 * register with path! as parent and supply just a mold that adds their mark around path's own.
 */
#include "runtime/datatypes/series/path.h"

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/text/string.h"

namespace zef::path {

namespace {

// Each element in its own text, "/" between them; with a part limit the
// walk stops after the element that used the budget up.
int32_t write_elements(cell* value, cell* buffer, bool molding, bool only, bool all, bool flat,
                       cell* arg, int32_t part) {
    // This early return comes before the push, so the cycle stack stays balanced; the break in the
    // loop still reaches the pop.
    if (mold::cycle_mark(value, buffer, part, molding)) return part;
    node nd = series_node(value);
    mold::cycle_push(nd);
    int32_t head = series_head(value) < 0 ? 0 : series_head(value);
    // The length is read again from the node on each pass, so the loop bound follows the buffer as
    // it is now.
    for (int32_t i = head; i < int32_t(memory::buffer(nd)->length()); i++) {
        if (i > head) {
            string::append_char(buffer, '/');
            part--;
        }
        // The dispatched action gets a pointer to this local copy, not one into the buffer.
        cell item = memory::buffer(nd)->cells()[i];
        part = molding ? actions::dispatch_mold(&item, buffer, only, all, flat, arg, part, 0)
                       : actions::dispatch_form(&item, buffer, arg, part);
        // The budget is tested after the element, so text can run past the limit. Without a given
        // limit, part just sinks below zero and is ignored.
        if (stack::given(arg) && part <= 0) break;
    }
    mold::cycle_pop();
    return part;
}

// The notation of the other path types around path!'s mold.
int32_t mold_variant(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg,
                     int32_t part, int32_t indent) {
    // The mark costs one character of the budget. The set-path default pays for its colon before
    // the elements are written: a limit of 4 leaves them 3.
    switch (type_of(value)) {
        case TYPE_LIT_PATH:
            string::append_char(buffer, '\'');
            return path::mold(value, buffer, only, all, flat, arg, part - 1, indent);
        case TYPE_GET_PATH:
            string::append_char(buffer, ':');
            return path::mold(value, buffer, only, all, flat, arg, part - 1, indent);
        default:
            part = path::mold(value, buffer, only, all, flat, arg, part - 1, indent);
            string::append_char(buffer, ':');
            return part;
    }
}

void register_variant(uint32_t type, const char* name) {
    datatype::register_type(type, TYPE_PATH, name, {
        .mold = mold_variant,
    });
}

}  // namespace

// A number gives an empty path with room for that many cells (truncated
// toward zero, at least one); a block-like spec is converted.
cell* make(cell* proto, cell* spec, int type) {
    int64_t room;
    switch (type_of(spec)) {
        case TYPE_INTEGER: room = cell_ops::get_int(spec); break;
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double d = cell_ops::get_double(spec);
            // Clamping comes before the cast, which could not hold a huge double: 1e10 gives
            // 2147483647, -3.5 gives 0 and 2.9 gives 2.
            room = d >= 2147483647.0 ? 2147483647 : d <= 0 ? 0 : int64_t(d);
            break;
        }
        default: {
            if (block::block_type_q(type_of(spec))) return block::to(proto, spec, type);
            cell t;
            datatype::make_at(&t, uint32_t(type));
            fire(err::script_bad_make_arg, &t, spec);
        }
    }
    cell* r = stack::arguments();
    // Zero and negative sizes become one cell here.
    block::make_at_alloc(r, room < 1 ? 1 : int32_t(room), false);
    r->header = uint32_t(type);
    return r;
}

cell* to(cell* proto, cell* spec, int type) {
    switch (type_of(spec)) {
        case TYPE_MAP: case TYPE_OBJECT: case TYPE_TYPESET: {
            // The spec is copied before r is written, because it may itself lie in the argument
            // area that r points to. The map, object or typeset becomes the single element of the
            // new path and is not spread out.
            cell value = *spec;
            cell* r = stack::arguments();
            block::make_at_alloc(r, 1, false);
            block::append_copy(r, &value);
            r->header = uint32_t(type);
            return r;
        }
        default: {
            cell* r = block::to(proto, spec, type);
            r->header = uint32_t(type);
            return r;
        }
    }
}

int32_t form(cell* value, cell* buffer, cell* arg, int32_t part) {
    return write_elements(value, buffer, false, false, false, false, arg, part);
}

int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t) {
    return write_elements(value, buffer, true, only, all, flat, arg, part);
}

cell* push_as(cell* value, uint32_t type) {
    value->header = type;
    return stack::push(value);
}

void register_type() {
    datatype::register_type(TYPE_PATH, TYPE_BLOCK, "path!", {
        .make = make,
        .random = nullptr,
        .to = to,
        .form = form,
        .mold = mold,
        .sort = nullptr,
        .trim = nullptr,
    });
}

}  // namespace zef::path

namespace zef::lit_path {
void register_type() { path::register_variant(TYPE_LIT_PATH, "lit-path!"); }
}  // namespace zef::lit_path

namespace zef::set_path {
void register_type() { path::register_variant(TYPE_SET_PATH, "set-path!"); }
}  // namespace zef::set_path

namespace zef::get_path {
void register_type() { path::register_variant(TYPE_GET_PATH, "get-path!"); }
}  // namespace zef::get_path
