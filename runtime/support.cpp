/*
 * Raises script_expect_arg with the value's datatype, not the value itself; the second parameter
 * is ignored.
 */
#include "runtime/support.h"

#include "runtime/datatype.h"
#include "runtime/fire.h"

namespace zef::runtime {

void fire_expect_arg(const cell* value, uint32_t) {
    cell type;
    datatype::make_at(&type, type_of(value));
    fire(err::script_expect_arg, nullptr, &type, nullptr);
}

}  // namespace zef::runtime
