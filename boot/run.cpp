#include "boot/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boot/links.h"
#include "boot/loader.h"
#include "console/console_io.h"
#include "runtime/base/print_hooks.h"
#include "runtime/base/series.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/lexer/lexer.h"
#include "runtime/os/process.h"

namespace zef::boot {

namespace {

constexpr int32_t NO_PART_LIMIT = 0x7FFFFFFF;

// The error's report as `print` forms it, in UTF-8.
// The error is pushed first: it may sit in the emptied frame that the
// text would otherwise be made over.
std::string report_of(cell* error) {
    cell* e = stack::push(error);
    cell* text = string::push_new(64);
    actions::dispatch_form(e, text, nullptr, NO_PART_LIMIT);
    int32_t count = -1;
    std::string out = unicode::to_utf8(text, count);
    stack::pop(2);
    return out;
}

// Where the next statement of a script begins after one failed: the next
// value at the top level that starts a line.
int32_t next_statement(const cell* code, int32_t from) {
    memory::series_buffer* b = series_buffer_of(code);
    int32_t n = int32_t(b->length());
    while (from < n && !cell_ops::new_line_q(b->cells() + from)) from++;
    return from;
}

void print_line(const char* text) {
    cell* s = string::from_utf8(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
    print_hooks::call_printers(s, true);
    stack::pop(1);
}

// A statement of the boot code that fails has no try around it: its error
// is printed like any uncaught error, the script it belongs to named on
// standard error, and the process ends with status -2.
bool report_failure(const char* script, cell* error) {
    std::string where = "*** Boot: " + std::string(script) + "\n";
    std::string report = report_of(error);
    print_line(report.c_str());
    std::fflush(stdout);
    std::fputs(where.c_str(), stderr);
    platform::run_exit_hooks();
    std::fflush(stderr);
    std::_Exit(-2);
}

// Evaluates the code statement by statement in the outermost frame. The
// code cell lives in a native frame below the try region, so that an error
// unrolling the region leaves it in place and the collector keeps it
// current.
template <typename on_error>
void run_statements(const cell* block, on_error failed) {
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    cell* code = stack::push(block);
    stack::mark_try(interpreter::in.body_word);
    stack::frame* region = stack::top_frame();
    stack::push(&UNSET_CELL);
    while (series_head(code) < int32_t(series_buffer_of(code)->length())) {
        int32_t start = series_head(code);
        try {
            int32_t next = interpreter::eval_next(code);
            if (next < 0) {
                // A break, return or exit with nothing to take it ends the
                // statement that raised it.
                exits::clear();
                next = next_statement(code, start + 1);
            }
            set_series_head(code, uint32_t(next));
        } catch (const unwind& u) {
            if (u.code != THROW_ERROR) exits::uncaught(u.code);
            if (!failed(exits::catch_error(region))) break;
            set_series_head(code, uint32_t(next_statement(code, start + 1)));
        }
        stack::reset();
        stack::push(&UNSET_CELL);
        collector::safe_point();
    }
    stack::drop_frame();
    stack::drop_frame();
}

// The file's text from the "Zef" that a block follows: the header search
// of scripts is case-sensitive and skips whatever comes before it.
bool script_text(const char* path, std::string& text, size_t& header) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    for (size_t at = text.find("Zef"); at != std::string::npos; at = text.find("Zef", at + 1)) {
        size_t p = at + 3;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' ||
                                   text[p] == '\n'))
            p++;
        if (p < text.size() && text[p] == '[') {
            header = at;
            return true;
        }
    }
    return false;
}

// A script named on the command line: its code after the header runs like
// the boot code, and an error it raises is printed and ends it.
void run_script_file(const char* path) {
    std::string text;
    size_t header = 0;
    if (!script_text(path, text, header)) {
        print_line("*** Error: Zef header not found!");
        return;
    }
    cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(text.data()) + header,
                text.size() - header);
    cell* kept = stack::push(&code);
    set_series_head(kept, 2);
    run_statements(kept, [](cell* error) {
        std::string report = report_of(error);
        print_line(report.c_str());
        return false;
    });
}

}  // namespace

void run_scripts() {
    for (uint32_t i = 0; i < script_count(); i++) {
        const char* name = script_name(i);
        run_statements(script_at(i), [name](cell* error) { return report_failure(name, error); });
        after_script(name);
    }
}

void launch() {
    if (console::launch()) return;
    const char* script = nullptr;
    for (int i = 1; i < platform::record.argc; i++) {
        const char* a = platform::record.argv[i];
        if (std::strcmp(a, "--") == 0) {
            if (i + 1 < platform::record.argc) script = platform::record.argv[i + 1];
            break;
        }
        if (std::strncmp(a, "--", 2) != 0) {
            script = a;
            break;
        }
    }
    if (script) {
        run_script_file(script);
        return;
    }
    std::printf("--== Zef %s ==-- \nType HELP for starting information. \n\n", ZEF_VERSION);
}

}  // namespace zef::boot
