// The path family (path!, lit-path!, set-path!, get-path!) and paren!:
// blocks that the interpreter treats differently. A path selects through
// its elements (a/b/c), a set-path assigns through them (a/b: 1), a
// get-path fetches without calling (:a/b), a lit-path evaluates to the
// path ('a/b), a paren is evaluated where it stands. Their series
// behaviour is block!'s; what differs is construction, conversion, text
// forms and the small push operations of compiled code.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::path {

cell* make(cell* proto, cell* spec, int type);
cell* to(cell* proto, cell* spec, int type);
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part);
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent);
// Rewrites the cell's whole header to the type and pushes a copy.
cell* push_as(cell* value, uint32_t type);
void register_type();

}  // namespace zef::path

namespace zef::lit_path {
void register_type();
}  // namespace zef::lit_path

namespace zef::set_path {
inline cell* push(cell* value) { return path::push_as(value, TYPE_SET_PATH); }
void register_type();
}  // namespace zef::set_path

namespace zef::get_path {
void register_type();
}  // namespace zef::get_path

namespace zef::paren {
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent);
void register_type();
}  // namespace zef::paren
