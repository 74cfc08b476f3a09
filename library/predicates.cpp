// The type predicates: 48 that compare a value's datatype with one
// datatype, and 14 that test it against the typeset a global word holds at
// the moment of the call, so that rebinding `series!` changes `series?`.
// Library inner loops call them: they read a header and a bit, and
// allocate nothing.
#include "library/routines.h"

#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

template <uint32_t T>
machine_value is_type(const machine_value*) {
    machine_value r;
    r.i = type_of(stack::arg(0)) == T ? 1 : 0;
    return r;
}

// The typeset words, in the order of the predicates below.
enum typeset_word : uint32_t {
    ANY_LIST, ANY_BLOCK, ANY_FUNCTION, ANY_OBJECT, ANY_PATH, ANY_STRING, ANY_WORD, SERIES,
    NUMBER, IMMEDIATE, SCALAR, ALL_WORD, ANY_POINT, PLANAR, TYPESET_WORDS,
};
const char* const TYPESET_NAMES[TYPESET_WORDS] = {
    "any-list!", "any-block!", "any-function!", "any-object!", "any-path!", "any-string!",
    "any-word!", "series!", "number!", "immediate!", "scalar!", "all-word!", "any-point!",
    "planar!",
};

// Symbols of the typeset words, taken at the first call: a predicate is
// only called once the boot code has made them.
uint32_t typeset_symbols[TYPESET_WORDS];

template <uint32_t W>
machine_value in_typeset(const machine_value*) {
    if (typeset_symbols[W] == 0) typeset_symbols[W] = symbol::make(TYPESET_NAMES[W]);
    const cell* ts = _context::global_value_cell(typeset_symbols[W]);
    machine_value r;
    // A word rebound to something that is no typeset holds no datatype.
    r.i = ts && type_of(ts) == TYPE_TYPESET && typeset_has(ts, type_of(stack::arg(0))) ? 1 : 0;
    return r;
}

const routine_def PREDICATES[] = {
    {"bitset?", is_type<TYPE_BITSET>},
    {"binary?", is_type<TYPE_BINARY>},
    {"block?", is_type<TYPE_BLOCK>},
    {"char?", is_type<TYPE_CHAR>},
    {"email?", is_type<TYPE_EMAIL>},
    {"file?", is_type<TYPE_FILE>},
    {"float?", is_type<TYPE_FLOAT>},
    {"get-path?", is_type<TYPE_GET_PATH>},
    {"get-word?", is_type<TYPE_GET_WORD>},
    {"hash?", is_type<TYPE_HASH>},
    {"integer?", is_type<TYPE_INTEGER>},
    {"issue?", is_type<TYPE_ISSUE>},
    {"lit-path?", is_type<TYPE_LIT_PATH>},
    {"lit-word?", is_type<TYPE_LIT_WORD>},
    {"logic?", is_type<TYPE_LOGIC>},
    {"map?", is_type<TYPE_MAP>},
    {"none?", is_type<TYPE_NONE>},
    {"pair?", is_type<TYPE_PAIR>},
    {"paren?", is_type<TYPE_PAREN>},
    {"path?", is_type<TYPE_PATH>},
    {"percent?", is_type<TYPE_PERCENT>},
    {"refinement?", is_type<TYPE_REFINEMENT>},
    {"set-path?", is_type<TYPE_SET_PATH>},
    {"set-word?", is_type<TYPE_SET_WORD>},
    {"string?", is_type<TYPE_STRING>},
    {"tag?", is_type<TYPE_TAG>},
    {"time?", is_type<TYPE_TIME>},
    {"typeset?", is_type<TYPE_TYPESET>},
    {"tuple?", is_type<TYPE_TUPLE>},
    {"unset?", is_type<TYPE_UNSET>},
    {"url?", is_type<TYPE_URL>},
    {"word?", is_type<TYPE_WORD>},
    {"image?", is_type<TYPE_IMAGE>},
    {"date?", is_type<TYPE_DATE>},
    {"money?", is_type<TYPE_MONEY>},
    {"ref?", is_type<TYPE_REF>},
    {"point2D?", is_type<TYPE_POINT2D>},
    {"point3D?", is_type<TYPE_POINT3D>},
    {"handle?", is_type<TYPE_HANDLE>},
    {"error?", is_type<TYPE_ERROR>},
    {"action?", is_type<TYPE_ACTION>},
    {"native?", is_type<TYPE_NATIVE>},
    {"datatype?", is_type<TYPE_DATATYPE>},
    {"function?", is_type<TYPE_FUNCTION>},
    {"object?", is_type<TYPE_OBJECT>},
    {"op?", is_type<TYPE_OP>},
    {"routine?", is_type<TYPE_ROUTINE>},
    {"vector?", is_type<TYPE_VECTOR>},
    {"any-list?", in_typeset<ANY_LIST>},
    {"any-block?", in_typeset<ANY_BLOCK>},
    {"any-function?", in_typeset<ANY_FUNCTION>},
    {"any-object?", in_typeset<ANY_OBJECT>},
    {"any-path?", in_typeset<ANY_PATH>},
    {"any-string?", in_typeset<ANY_STRING>},
    {"any-word?", in_typeset<ANY_WORD>},
    {"series?", in_typeset<SERIES>},
    {"number?", in_typeset<NUMBER>},
    {"immediate?", in_typeset<IMMEDIATE>},
    {"scalar?", in_typeset<SCALAR>},
    {"all-word?", in_typeset<ALL_WORD>},
    {"any-point?", in_typeset<ANY_POINT>},
    {"planar?", in_typeset<PLANAR>},
};

}  // namespace

routine_table predicate_routines() {
    return {PREDICATES, uint32_t(sizeof PREDICATES / sizeof PREDICATES[0]), false};
}

}  // namespace zef::library
