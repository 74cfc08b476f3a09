/*
 * Raises an error by filling the global last_error and then throwing.
 */
#include "runtime/fire.h"

#include "runtime/error_state.h"
#include "runtime/unwind.h"

namespace zef {

error_record last_error;

void fire(err id, const cell* arg1, const cell* arg2, const cell* arg3) {
    last_error.id = id;
    const cell none{TYPE_NONE, 0, 0, 0};
    // Copied, since the arguments may be the caller's locals, which the throw destroys.
    last_error.args[0] = arg1 ? *arg1 : none;
    last_error.args[1] = arg2 ? *arg2 : none;
    last_error.args[2] = arg3 ? *arg3 : none;
    throw unwind{THROW_ERROR};
}

}  // namespace zef
