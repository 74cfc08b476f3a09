/*
 * Reads and changes the process environment through the C library, and turns the whole of
 * `environ` into a map! by loading names and values alternately into one block, then hashing that
 * block.
 */
#include "runtime/platform/environment.h"

#include <cstdlib>
#include <cstring>

#include "runtime/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/hashtable.h"
#include "runtime/stack.h"

extern char** environ;

namespace zef::platform {

namespace {

constexpr int32_t MAP_CAPACITY = 100;

}  // namespace

// The pointer leads into the environment itself, so a later set_env of the same name may
// invalidate it.
const char* get_env(const char* name) { return std::getenv(name); }

bool set_env(const char* name, const char* value) {
    return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

void environment_map() {
    cell* pairs = block::push_only_star(MAP_CAPACITY);
    for (char** entry = environ; *entry; entry++) {
        const char* text = *entry;
        // A leading "=" belongs to the name.
        const char* equals = std::strchr(text[0] == '=' ? text + 1 : text, '=');
        // "A=b=c" gives name "A" and value "b=c"; an entry without "=" is all name, with an empty
        // value.
        size_t name_length = equals ? size_t(equals - text) : std::strlen(text);
        const char* value = equals ? equals + 1 : text + name_length;
        string::load_in(reinterpret_cast<const uint8_t*>(text), uint32_t(name_length), pairs,
                        string::ENCODING_UTF8);
        string::load_in(reinterpret_cast<const uint8_t*>(value), uint32_t(std::strlen(value)), pairs,
                        string::ENCODING_UTF8);
    }
    // Hashed only once every pair is in; the block's own stack cell then becomes the map, over the
    // same series.
    node table = hashtable::make_table(block::zs_length(pairs), pairs, hashtable::KIND_MAP, 0);
    *pairs = cell{TYPE_MAP, 0, series_node(pairs), table};
}

}  // namespace zef::platform
