// The 24 global routines: the library's doorway to the runtime and the
// platform. The interpreter has checked the arguments against the spec and
// left them in the routine's frame, where each body reads them; a routine
// without a logic! or integer! return type leaves its result in the frame's
// first cell (which holds its first argument until it is overwritten).
#include "library/routines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/core/stack_report.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/support.h"
#include "runtime/eval/trace.h"
#include "runtime/natives/natives_print.h"
#include "runtime/natives/natives_text.h"
#include "runtime/os/console.h"
#include "runtime/os/environment.h"
#include "runtime/os/process.h"
#include "runtime/platform/clipboard.h"
#include "runtime/platform/os.h"

namespace zef::library {

// The length travels in the header, in the bits above the datatype, and the bytes go into the cell
// itself, so no buffer is allocated. Nothing checks `n` against the room in the cell; the callers
// below pass 3 and 4.
cell tuple_of(const uint8_t* bytes, uint32_t n) {
    cell t{TYPE_TUPLE | (n << TUPLE_LENGTH_SHIFT), 0, 0, 0};
    std::memcpy(tuple_bytes(&t), bytes, n);
    return t;
}

namespace {

using routine::machine_value;

// The part limit for molding a value whole: large enough that the text is not cut.
constexpr int32_t NO_PART_LIMIT = INT32_MAX;

// Answers the frame's first cell as it stands, which need not hold none: after `set-current-dir`
// or `create-dir` it is still the path passed in.
machine_value none_result() {
    machine_value r;
    r.c = stack::arguments();
    return r;
}
// The callers often pass the address of a local cell, so the value goes into the frame first and
// the frame's address is what gets answered.
machine_value result(const cell* value) {
    stack::set_last(value);
    return none_result();
}
// The answer travels in the integer member, so the frame's first cell keeps the argument.
machine_value logic_result(bool b) {
    machine_value r;
    r.i = b ? 1 : 0;
    return r;
}
machine_value integer_result(int32_t n) {
    machine_value r;
    r.i = n;
    return r;
}

// The platform's text of a file! argument: a path holding a NUL names
// something else than it says, so the platform never sees it.
bool path_text(cell* path, std::string& out) { return natives::platform_text(path, out); }

// Does not return. `_Exit` runs no atexit handlers and flushes no stdio buffers, so both streams
// are flushed here, after the exit hooks, to let out what a hook printed. The parent process sees
// the low eight bits of the status: 256 reads as 0.
machine_value quit_return(const machine_value*) {
    int status = cell_ops::get_int(stack::arg(0));
    platform::run_exit_hooks();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

bool word_cell_q(uint32_t t) {
    return t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD;
}

// Sets the word in the context it is bound to. Word and value are copied out of the frame first;
// `result` then replaces the word in the first cell, so the routine answers the value.
machine_value set_quiet(const machine_value*) {
    cell* word = stack::arg(0);
    if (!word_cell_q(type_of(word))) runtime::fire_expect_arg(word, 0);
    cell w = *word;
    cell value = *stack::arg(1);
    _context::set_in(&w, &value, word_context(&w), false);
    return result(&value);
}

machine_value set_slot_quiet(const machine_value*) {
    cell* series = stack::arg(0);
    uint32_t t = type_of(series);
    // The range test relies on the path datatypes being numbered without a gap from `TYPE_PATH` to
    // `TYPE_GET_PATH`.
    if (!(t == TYPE_BLOCK || t == TYPE_PAREN || (t >= TYPE_PATH && t <= TYPE_GET_PATH)))
        runtime::fire_expect_arg(series, 0);
    // With no cell left there is no slot to write, and the call changes nothing. The cell is
    // stored directly, with no change notice sent from here. The answer is the series in both
    // cases.
    if (block::zs_length(series) > 0) *block::zs_head(series) = *stack::arg(1);
    return none_result();
}

// The shift native's core on the routine's own two argument cells, which
// are where the native expects its frame; the types are already checked.
machine_value shift(int32_t left, int32_t logical) {
    // The native reads its refinements by position, /left before /logical; -1 leaves one off and 1
    // turns it on.
    int32_t refs[2] = {left, logical};
    natives::shift_star(false, refs);
    // Works because the native leaves its result in the first argument cell.
    return none_result();
}
machine_value shift_right(const machine_value*) { return shift(-1, -1); }
machine_value shift_left(const machine_value*) { return shift(1, -1); }
machine_value shift_logical(const machine_value*) { return shift(-1, 1); }

machine_value last_lf_q(const machine_value*) { return logic_result(natives::last_lf_q != 0); }

// Answers a string!, not a file!.
machine_value get_current_dir(const machine_value*) {
    std::string dir;
    platform::get_current_dir(dir);
    // Keeps the directory form without doubling the slash: "/home" becomes "/home/", "/" stays as
    // it is, and an empty answer becomes "/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    cell* s = string::from_utf8(reinterpret_cast<const uint8_t*>(dir.data()), uint32_t(dir.size()));
    return result(s);
}

// A path the platform cannot take and a directory it cannot enter raise the same error, with the
// argument in it.
machine_value set_current_dir(const machine_value*) {
    std::string path;
    if (!path_text(stack::arg(0), path) || !platform::set_current_dir(path.c_str()))
        fire(err::access_cannot_open, stack::arg(0));
    return none_result();
}

// `mkdir` makes the last component alone, so a missing parent raises the error, and so does a
// directory that already exists. The process's umask trims the 0777 mode.
machine_value create_dir(const machine_value*) {
    std::string path;
    if (!path_text(stack::arg(0), path) || mkdir(path.c_str(), 0777) != 0)
        fire(err::access_no_create, stack::arg(0));
    return none_result();
}

// Raises nothing: a path with a NUL answers false. `stat` follows links, so a link whose target is
// gone is false too, while a directory is true.
machine_value exists_q(const machine_value*) {
    std::string path;
    struct stat st;
    return logic_result(path_text(stack::arg(0), path) && stat(path.c_str(), &st) == 0);
}

machine_value os_info(const machine_value*) {
    cell info;
    platform::os_info(&info);
    return result(&info);
}

// The first negative component raises invalid-arg with it.
void check_components(int n) {
    for (int i = 0; i < n; i++)
        if (cell_ops::get_int(stack::arg(i)) < 0) fire(err::script_invalid_arg, stack::arg(i));
}

machine_value as_color(const machine_value*) {
    check_components(3);
    uint8_t bytes[3];
    // Unlike `as-ipv4`, a component above 255 wraps within its own byte: 300 gives 44 and leaves
    // its neighbours alone.
    for (int i = 0; i < 3; i++) bytes[i] = uint8_t(cell_ops::get_int(stack::arg(i)) & 0xFF);
    cell t = tuple_of(bytes, 3);
    return result(&t);
}

// The components are ORed into one 32-bit word without being cut to a
// byte first, so a large one spills into the bytes after it.
machine_value as_ipv4(const machine_value*) {
    check_components(4);
    uint32_t word = 0;
    // For 300 2 0 0 the word is 12Ch or 200h, that is 32Ch, and the tuple comes out as 44.3.0.0.
    // The cast comes before the shift so that a fourth component of 128 or more does not overflow
    // a signed integer.
    for (int i = 0; i < 4; i++) word |= uint32_t(cell_ops::get_int(stack::arg(i))) << (8 * i);
    uint8_t bytes[4];
    for (int i = 0; i < 4; i++) bytes[i] = uint8_t(word >> (8 * i));
    cell t = tuple_of(bytes, 4);
    return result(&t);
}

// Counts the UTF-8 characters between two positions of one binary, taken as byte offsets. The
// second argument gives its position and nothing else, so it must be on the same buffer as the
// first.
machine_value count_chars(const machine_value*) {
    cell* start = stack::arg(0);
    memory::series_buffer* b = series_buffer_of(start);
    int32_t from = series_head(start);
    int32_t to = series_head(stack::arg(1));
    int32_t length = int32_t(b->length());
    if (to > length) to = length;
    // Covers an empty range, reversed arguments and a start past the end, since `to` has been cut
    // to the length by now.
    if (from >= to) return integer_result(0);
    const uint8_t* p = b->head_ptr() + from;
    const uint8_t* stop = b->head_ptr() + to;
    const uint8_t* end = b->head_ptr() + length;
    int32_t n = 0;
    // A character counts when it starts before `stop`, even if it ends after it, which is why the
    // decoder is bounded by the buffer's end. For the bytes 61 C3 A9 62 and the range 0 to 2, the
    // count is 2.
    while (p < stop) {
        int32_t cp;
        p = unicode::fast_decode_utf8_char(p, end, cp);
        n++;
    }
    return integer_result(n);
}

// A pointer difference, so it counts cells, not bytes.
machine_value stack_size_q(const machine_value*) {
    return integer_result(int32_t(stack::top() - stack::bottom()));
}

// The index counts from 1, so 1 reads `cell_at_index(0)`. An index out of range gives none instead
// of an error.
machine_value pick_stack(const machine_value*) {
    int32_t idx = cell_ops::get_int(stack::arg(0));
    int32_t size = int32_t(stack::top() - stack::bottom());
    if (idx > 0 && idx < size) {
        // Copied first, because `result` writes into the stack that the cell is read from.
        cell value = *stack::cell_at_index(uint32_t(idx - 1));
        return result(&value);
    }
    return result(&NONE_CELL);
}

machine_value frame_index_q(const machine_value*) {
    return integer_result(int32_t(stack::index_of(stack::arguments())));
}

// From the innermost call (this one) outward, without the outermost frame
// and the anonymous ones: each call's name and its caller's base.
machine_value collect_calls(const machine_value*) {
    // Working on a copy of the cell leaves the argument in the frame, which is also the answer, as
    // it was passed.
    cell blk = *stack::arg(0);
    stack::collect_calls(&blk);
    return none_result();
}

machine_value tracing_q(const machine_value*) { return logic_result(trace::tr.tracing); }

machine_value read_clipboard(const machine_value*) { return result(clipboard::read()); }

machine_value write_clipboard(const machine_value*) {
    return logic_result(clipboard::write(stack::arg(0)));
}

// Straight to the standard-output descriptor, past the console layer.
void write_all(const uint8_t* p, size_t n) {
    // Text still held by stdio must go out first, or it would appear after bytes written later.
    std::fflush(stdout);
    while (n > 0) {
        // `write` may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t k = ::write(1, p, n);
        if (k < 0) {
            // A signal that arrives before a byte is written is no failure, so the call is
            // repeated. Other errors end the output without a report to the caller.
            if (errno == EINTR) continue;
            return;
        }
        p += k;
        n -= size_t(k);
    }
}

// A binary! goes out as raw bytes from its position, a text as UTF-8 without quotes or escapes,
// and other values as their molded text. No line feed is added.
machine_value write_stdout(const machine_value*) {
    cell* data = stack::arg(0);
    uint32_t t = type_of(data);
    if (t == TYPE_BINARY) {
        memory::series_buffer* b = series_buffer_of(data);
        int32_t head = series_head(data);
        int32_t length = int32_t(b->length());
        // A position at or past the end writes nothing; the test also keeps the difference from
        // turning into a huge unsigned size.
        if (head < length) write_all(b->head_ptr() + head, size_t(length - head));
        return none_result();
    }
    cell text = *data;
    if (!string::family_q(t)) {
        cell* out = string::push_new(64);
        actions::dispatch_mold(data, out, false, false, false, nullptr, NO_PART_LIMIT, 0);
        text = *out;
    }
    int32_t count = -1;
    // `count` comes back as the length in bytes, which is what `write_all` needs; the number of
    // characters would cut off text beyond ASCII.
    const char* utf8 = unicode::to_utf8(&text, count);
    write_all(reinterpret_cast<const uint8_t*>(utf8), size_t(count));
    return none_result();
}

// Names are matched exactly, case included. `as-rgba` shares the body of `as-ipv4`, spilling of
// large components included.
const routine_def GLOBAL_ROUTINES[] = {
    {"quit-return", quit_return},
    {"set-quiet", set_quiet},
    {"set-slot-quiet", set_slot_quiet},
    {"shift-right", shift_right},
    {"shift-left", shift_left},
    {"shift-logical", shift_logical},
    {"last-lf?", last_lf_q},
    {"get-current-dir", get_current_dir},
    {"set-current-dir", set_current_dir},
    {"create-dir", create_dir},
    {"exists?", exists_q},
    {"os-info", os_info},
    {"as-color", as_color},
    {"as-ipv4", as_ipv4},
    {"as-rgba", as_ipv4},
    {"count-chars", count_chars},
    {"stack-size?", stack_size_q},
    {"pick-stack", pick_stack},
    {"frame-index?", frame_index_q},
    {"collect-calls", collect_calls},
    {"tracing?", tracing_q},
    {"read-clipboard", read_clipboard},
    {"write-clipboard", write_clipboard},
    {"write-stdout", write_stdout},
};

}  // namespace

// The false says that these bodies read the frame and ignore their parameter. A routine that reads
// `args`, as `change-all` does, cannot go into this table.
routine_table global_routines() {
    return {GLOBAL_ROUTINES, uint32_t(sizeof GLOBAL_ROUTINES / sizeof GLOBAL_ROUTINES[0]), false};
}

// A linear search through the tables in the order listed, so a name present in two of them
// resolves to the earlier one.
const routine_def* find_routine(std::string_view name, bool* cell_arguments) {
    for (routine_table t : {global_routines(), predicate_routines(), system_routines(),
                            console_routines(), zefbin_routines(), codec_routines(),
                            json_routines(), csv_routines(), text_routines(), replace_routines(),
                            join_routines(), thru_routines(), event_routines(), gui_routines()})
        for (uint32_t i = 0; i < t.count; i++)
            if (name == t.first[i].name) {
                // Written on a match alone, so after a null answer the caller's flag still has its
                // old value. Null may be passed when the flag is not wanted.
                if (cell_arguments) *cell_arguments = t.cell_arguments;
                // `t` is a copy that ends with the loop, but the entry belongs to the array it
                // points to, so the address outlives it.
                return &t.first[i];
            }
    return nullptr;
}

}  // namespace zef::library
