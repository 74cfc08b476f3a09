// The natives over paths and urls: the local form of a file path and the
// percent escapes of text.
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/file.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/url.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"

namespace zef::natives {

// Refinement: /full, which puts the current directory before a relative
// path.
uint32_t to_local_file_star(bool check, const int32_t* refs) {
    if (check) check_arg(0, 0, types_of({TYPE_FILE, TYPE_STRING}));
    cell* out = string::push_new(uint32_t(string::zs_length(stack::arg(0))));
    file::to_local_string(stack::arg(0), out, refs[0] >= 0);
    stack::set_last(out);
    return 0;
}

uint32_t dehex_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, ANY_STRING);
    cell* out = string::push_new(uint32_t(string::zs_length(stack::arg(0))));
    url::decode(stack::arg(0), out);
    stack::set_last(out);
    return 0;
}

// A string! keeps only the component set unescaped; the other text types
// keep the URL set.
uint32_t enhex_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, ANY_STRING);
    cell* value = stack::arg(0);
    cell* out = string::push_new(uint32_t(string::zs_length(value)));
    url::encode(value, out, type_of(value) == TYPE_STRING ? url::MODE_COMPONENT : url::MODE_URL);
    stack::set_last(out);
    return 0;
}

}  // namespace zef::natives
