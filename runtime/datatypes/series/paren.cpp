#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/path.h"
#include "runtime/datatypes/text/string.h"

namespace zef::paren {

// Unlike block!, no cycle marker: a paren that contains itself nests until
// the mold cycle stack is full and internal/too-deep is raised.
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    if (!only) {
        string::append_char(buffer, '(');
        part--;
    }
    part = block::mold_cells(value, buffer, only, all, flat, arg, part, indent);
    if (!only) {
        string::append_char(buffer, ')');
        part--;
    }
    return part;
}

void register_type() {
    datatype::register_type(TYPE_PAREN, TYPE_BLOCK, "paren!", {
        .mold = mold,
    });
}

}  // namespace zef::paren
