// set-env, get-env and list-env. Names are case-sensitive, as the system
// keeps them.
#include <cstring>
#include <string>

#include "runtime/core/block.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/natives/natives_text.h"
#include "runtime/os/environment.h"

namespace zef::natives {

namespace {

// Counted in cells, not variables: a name and its value take one cell each, so 100 cells hold 50
// variables.
constexpr int32_t MAP_CAPACITY = 100;

// Pushes a map! from each variable's name to its value, both string!, in
// the order the system lists them.
void environment_map() {
    cell* pairs = block::push_only_star(MAP_CAPACITY);
    platform::for_each_variable([pairs](const char* name, size_t name_length, const char* value) {
        string::load_in(reinterpret_cast<const uint8_t*>(name), uint32_t(name_length), pairs,
                        string::ENCODING_UTF8);
        string::load_in(reinterpret_cast<const uint8_t*>(value), uint32_t(std::strlen(value)), pairs,
                        string::ENCODING_UTF8);
    });
    // The table is built over the flat name, value, name, value block, so the length passed is two
    // per variable. The cell is then retyped in place as the map, keeping the same series node.
    node table = hashtable::make_table(block::zs_length(pairs), pairs, hashtable::KIND_MAP, 0);
    *pairs = cell{TYPE_MAP, 0, series_node(pairs), table};
}

}  // namespace

// The result is the second argument as given, none included, even when a text fails to convert and
// the environment is left untouched.
uint32_t set_env_star(bool check, const int32_t*) {
    if (check) {
        check_arg(0, 0, ANY_STRING | ANY_WORD);
        check_arg(1, 1, types_of({TYPE_STRING, TYPE_NONE}));
    }
    std::string name, value;
    bool unset = type_of(stack::arg(1)) == TYPE_NONE;
    // For none the value is never converted, and a null pointer is passed, which stays distinct
    // from an empty string.
    if (platform_text(stack::arg(0), name) && (unset || platform_text(stack::arg(1), value)))
        platform::set_env(name.c_str(), unset ? nullptr : value.c_str());
    stack::set_last(stack::arg(1));
    return 0;
}

uint32_t get_env_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, ANY_STRING | ANY_WORD);
    std::string name;
    const char* value = platform_text(stack::arg(0), name) ? platform::get_env(name.c_str()) : nullptr;
    // A name that fails to convert and a variable that is not found both give none; an empty value
    // still gives a string.
    if (!value) {
        stack::set_last(none_value);
        return 0;
    }
    cell* text = string::load_push(reinterpret_cast<const uint8_t*>(value),
                                   uint32_t(std::char_traits<char>::length(value)),
                                   string::ENCODING_UTF8);
    stack::set_last(text);
    return 0;
}

uint32_t list_env_star(bool, const int32_t*) {
    environment_map();
    // Relies on the map being the last cell pushed, so nothing may be pushed between these two
    // calls.
    stack::set_last(stack::last_pushed());
    return 0;
}

}  // namespace zef::natives
