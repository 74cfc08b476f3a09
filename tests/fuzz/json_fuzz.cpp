// Loads arbitrary bytes as JSON: through the json codec (which refuses
// text that is not UTF-8) and as text of one-byte characters. A document
// that loads is written back with to-json, compact and indented, and that
// text must load again: whatever the decoder builds, the encoder writes
// as JSON. Any input may be refused with a language error; none may crash.
#include "tests/fuzz/script_fuzz.h"

const char* const zef::fuzz::FUZZ_ONE = R"(
    fuzz-one: func [bytes text /local value] [
        try [decode 'json bytes]
        value: load-json text
        any [
            error? :value
            all [
                not error? load-json to-json :value
                not error? load-json to-json/pretty/ascii :value "^-"
            ]
        ]
    ]
)";
