// call, browse and size?: other programs, the desktop's opener and file
// sizes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/core/memory_stats.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/natives/natives_text.h"
#include "runtime/natives/process_streams.h"
#include "runtime/os/child_process.h"

namespace zef::natives {

namespace {

constexpr uint64_t STREAM_TYPES = types_of({TYPE_STRING, TYPE_FILE, TYPE_BINARY});

enum call_refinement { CALL_WAIT, CALL_SHOW, CALL_CONSOLE, CALL_SHELL, CALL_INPUT, CALL_OUTPUT, CALL_ERROR };

cell* refinement_arg(const int32_t* refs, int r) { return refs[r] >= 0 ? stack::arg(refs[r]) : nullptr; }

// A path whose text ends in "/" (or is ".", "..", or ends in "/." or
// "/..") names a directory, whatever is on the disk.
bool directory_text_q(const std::string& path) {
    size_t n = path.size();
    if (n == 0) return false;
    if (path[n - 1] == '/') return true;
    if (path[n - 1] != '.') return false;
    if (n == 1 || path[n - 2] == '/') return true;
    return path[n - 2] == '.' && (n == 2 || path[n - 3] == '/');
}

}  // namespace

// Refinements: /wait /show /console /shell, /input in, /output out,
// /error err.
uint32_t call_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_STRING, TYPE_FILE}));
        check_arg(refs[CALL_INPUT], 1, STREAM_TYPES);
        check_arg(refs[CALL_OUTPUT], 2, STREAM_TYPES);
        check_arg(refs[CALL_ERROR], 3, STREAM_TYPES);
    }
    std::string command;
    if (string::zs_length(stack::arg(0)) <= 0) {
        cell zero{TYPE_INTEGER, 0, 0, 0};
        stack::set_last(&zero);
        return 0;
    }
    natives::platform_text(stack::arg(0), command);  // call_process refuses a NUL
    platform::call_flags flags{refs[CALL_WAIT] >= 0, refs[CALL_SHOW] >= 0, refs[CALL_CONSOLE] >= 0,
                               refs[CALL_SHELL] >= 0};
    platform::call_process(command, flags, refinement_arg(refs, CALL_INPUT),
                           refinement_arg(refs, CALL_OUTPUT), refinement_arg(refs, CALL_ERROR));
    return 0;
}

// The desktop's opener gets the text as one argument: no shell sees it. A
// text that starts with "-" is a relative path here, never an option.
uint32_t browse_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, types_of({TYPE_URL, TYPE_FILE}));
    std::string target;
    if (platform_text(stack::arg(0), target)) {
        if (!target.empty() && target[0] == '-') target.insert(0, "./");
        platform::launch_arguments({"xdg-open", target}, {}, nullptr, nullptr, nullptr);
    }
    stack::set_last(unset_value);
    return 0;
}

uint32_t size_q_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, types_of({TYPE_FILE}));
    std::string path;
    bool usable = platform_text(stack::arg(0), path) && !directory_text_q(path);
    stack::set_last(none_value);
    if (!usable) return 0;
    // Non-blocking, so that a FIFO does not wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat info;
    if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
        cell size;
        memory::make_figure(&size, double(info.st_size));
        stack::set_last(&size);
    }
    close(fd);
    return 0;
}

}  // namespace zef::natives
