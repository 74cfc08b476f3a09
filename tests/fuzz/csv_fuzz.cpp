// Loads arbitrary bytes as CSV: through the csv codec and, as text of
// one-byte characters, with the refinements the first byte picks. What
// loads is written back with to-csv; rows read plainly must read back the
// same from what to-csv wrote of them. Any input may be refused with a
// language error; none may crash.
#include "tests/fuzz/script_fuzz.h"

const char* const zef::fuzz::FUZZ_ONE = R"(
    fuzz-one: func [bytes text /local rows] [
        try [decode 'csv bytes]
        rows: switch (either empty? bytes [0] [first bytes]) and 7 [
            0 [load-csv text]
            1 [load-csv/header text]
            2 [load-csv/header/as-records text]
            3 [load-csv/flat/trim text]
            4 [load-csv/with/quote text ";" #"'"]
            5 [load-csv/as-records text]
            6 [load-csv/with/trim text "ab"]
            7 [load-csv/as-columns/header text]
        ]
        any [
            error? :rows
            not any [block? :rows map? :rows]
            (to-csv rows true)
        ]
        any [
            error? rows: load-csv text
            rows = load-csv to-csv rows
        ]
    ]
)";
