/*
 * Turns what the system reports about itself into runtime values. The command line is joined into
 * one text and pushed as a string, while the uname result is taken apart by small parsers and
 * stored field by field in an object built in the caller's cell. Both go through one helper that
 * repairs bad UTF-8 and leaves its string on the stack.
 */
#include "runtime/platform/os.h"

#include <cstring>
#include <sys/utsname.h>

#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/lexer/lexer_values.h"
#include "runtime/os/console.h"
#include "runtime/os/process.h"
#include "runtime/platform/http.h"

namespace zef::platform {

namespace {

constexpr uint32_t OS_INFO_SLOTS = 8;

bool needs_quotes_q(const char* arg) {
    // An empty argument would otherwise vanish between two spaces; quoted, it shows as "".
    if (*arg == 0) return true;
    for (const char* p = arg; *p; p++)
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '"') return true;
    return false;
}

// Text from the system is UTF-8 by convention only: a byte that is not
// becomes U+FFFD instead of an error at start-up.
cell* push_text(const std::string& text) {
    std::string clean = unicode::replace_invalid_utf8(text);
    return string::from_utf8(reinterpret_cast<const uint8_t*>(clean.data()), uint32_t(clean.size()));
}

const char* arch_word(const char* machine) {
    if (!std::strcmp(machine, "x86_64") || !std::strcmp(machine, "amd64")) return "x86-64";
    // Must come before the "arm" prefix test, which would also match "arm64"; "armv7l" falls
    // through to it.
    if (!std::strcmp(machine, "aarch64") || !std::strcmp(machine, "arm64")) return "ARM64";
    if (!std::strncmp(machine, "arm", 3)) return "ARM";
    if (!std::strcmp(machine, "ia64")) return "IA-64";
    // Takes i386 to i686: four characters, with "86" after the second.
    if (machine[0] == 'i' && std::strlen(machine) == 4 && !std::strcmp(machine + 2, "86"))
        return "x86-32";
    return "Unknown";
}

// The first numbers of a release text such as "6.1.0-18-amd64".
void release_numbers(const char* release, uint32_t numbers[4]) {
    // One pointer runs through all four numbers, so "6.1.0-18-amd64" gives 6, 1, 0, 18, and a text
    // that ends early leaves zeros.
    const char* p = release;
    for (int i = 0; i < 4; i++) {
        numbers[i] = 0;
        while (*p && (*p < '0' || *p > '9')) p++;
        while (*p >= '0' && *p <= '9') {
            // Further digits are dropped once the value has nine, which keeps it within 32 bits.
            if (numbers[i] < 100000000) numbers[i] = numbers[i] * 10 + uint32_t(*p - '0');
            p++;
        }
    }
}

void put_field(node ctx, const char* name, const cell* value) {
    cell word{TYPE_WORD, 0, symbol::make(name), uint32_t(-1)};
    _context::put_word(ctx, &word, value);
}

}  // namespace

void init() {
    console::init_output();
    simple_io::init_http();
}

std::string join_command_line(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; i++) {
        if (i > 0) line += ' ';
        bool quoted = needs_quotes_q(argv[i]);
        if (quoted) line += '"';
        line += argv[i];
        if (quoted) line += '"';
    }
    return line;
}

void command_line() { push_text(join_command_line(record.argc, record.argv)); }

void os_info(cell* result) {
    // Zeroed so that a failed uname still leaves empty texts to read: arch becomes Unknown and the
    // numbers 0.
    utsname u{};
    if (uname(&u) != 0) std::strcpy(u.sysname, "Linux");
    object::make_empty_at(result, OS_INFO_SLOTS);
    node ctx = object_context(result);

    cell* name = push_text(std::string(u.sysname) + " " + u.release);
    put_field(ctx, "name", name);
    // The name string stays on the stack until the object has received it.
    stack::pop(1);

    cell arch{TYPE_UNSET, 0, 0, 0};
    word::make_global(symbol::make(arch_word(u.machine)), &arch);
    put_field(ctx, "arch", &arch);

    uint32_t numbers[4];
    release_numbers(u.release, numbers);
    // Each part is capped to fit a byte: 300 becomes 255, where a plain cast would wrap to 44.
    uint8_t version[3] = {uint8_t(numbers[0] > 255 ? 255 : numbers[0]),
                          uint8_t(numbers[1] > 255 ? 255 : numbers[1]),
                          uint8_t(numbers[2] > 255 ? 255 : numbers[2])};
    cell tuple{TYPE_UNSET, 0, 0, 0};
    lexer::make_tuple(&tuple, version, 3);
    put_field(ctx, "version", &tuple);

    cell build{TYPE_INTEGER, 0, numbers[3], 0};
    put_field(ctx, "build", &build);
}

}  // namespace zef::platform
