// load-json of a 10 MB document against python3's json.loads, and
// load-csv of a 10 MB file against csv.reader, in the same run; each
// ratio is zef's time over python3's (target at most 2.0 for both).
//
//   bench_json_csv [path/to/zef]
#include "bench/script_runs.h"

namespace {

// The same records in both languages, repeated until the text passes ten
// million characters.
#define ZEF_JSON                                                                                 \
    "record: {{\"id\": 123456, \"name\": \"Ada L\\u00e9\", \"tags\": [\"x\", \"y z\"], "          \
    "\"score\": -1.5e3, \"ok\": true, \"none\": null}}\n"                                        \
    "text: make string! 10100000\n"                                                               \
    "append text #\"[\"\n"                                                                        \
    "n: to integer! 10000000 / (1 + length? record) + 1\n"                                        \
    "append/dup text append copy record \",\" n - 1 append append text record #\"]\"\n"
#define PYTHON_JSON                                                                              \
    "import json\n"                                                                               \
    "record = '{\"id\": 123456, \"name\": \"Ada L\\\\u00e9\", \"tags\": [\"x\", \"y z\"], "       \
    "\"score\": -1.5e3, \"ok\": true, \"none\": null}'\n"                                         \
    "n = 10000000 // (1 + len(record)) + 1\n"                                                     \
    "text = '[' + ','.join([record] * n) + ']'\n"
#define ZEF_CSV                                                                                  \
    "line: {12345,\"Ada, L\"\"e\"\"\",plain text here,-1.5,,x^/}\n"                               \
    "text: append/dup make string! 10100000 line to integer! 10000000 / (length? line) + 1\n"
#define PYTHON_CSV                                                                               \
    "import csv, io\n"                                                                            \
    "line = '12345,\"Ada, L\"\"e\"\"\",plain text here,-1.5,,x\\n'\n"                             \
    "text = line * (10000000 // len(line) + 1)\n"

const zef::bench::program PROGRAMS[] = {
    {"load-json 10 MB", ZEF_JSON "r: none", "r: load-json text", "print length? r", PYTHON_JSON "r = []",
     "r = json.loads(text)", "print(len(r))"},
    {"load-csv 10 MB", ZEF_CSV "r: none", "r: load-csv text", "print length? r", PYTHON_CSV "r = []",
     "r = list(csv.reader(io.StringIO(text)))", "print(len(r))"},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::compare_all(argc, argv, PROGRAMS); }
