#include "runtime/os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern char** environ;

namespace zef::platform {

namespace {

// Children started without waiting are reaped on later launches, so that
// they do not linger as zombies for the whole session.
std::vector<pid_t> unwaited;

void reap_finished() {
    for (size_t i = 0; i < unwaited.size();) {
        int status;
        if (waitpid(unwaited[i], &status, WNOHANG) != 0) {
            unwaited[i] = unwaited.back();
            unwaited.pop_back();
        } else {
            i++;
        }
    }
}

// Descriptors a launch opens; whatever way the launch ends, they close.
struct descriptors {
    int null_device = -1;
    int child_in = -1, child_out = -1, child_err = -1;
    int feed = -1, out_pipe = -1, err_pipe = -1;

    ~descriptors() {
        for (int fd : {null_device, child_in, child_out, child_err, feed, out_pipe, err_pipe})
            if (fd >= 0) close(fd);
    }
    static void drop(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

bool make_pipe(int& read_end, int& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end = fds[0];
    write_end = fds[1];
    return true;
}

// The child's end of an output stream: the file (appended to), a pipe, the
// null device, or -1 for the parent's own stream.
bool open_output(process_stream* s, bool console, descriptors& d, int& child_end, int& parent_end) {
    if (s && s->kind == process_stream::FILE) {
        child_end = open(s->path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        // A file that cannot be opened leaves the child without the stream.
        if (child_end < 0) child_end = dup(d.null_device);
        return true;
    }
    if (s && s->kind == process_stream::DATA) {
        s->bytes.clear();
        return make_pipe(parent_end, child_end);
    }
    if (!console) child_end = dup(d.null_device);
    return true;
}

// A bounded launch's end, on the monotonic clock; 0 for none.
struct deadline {
    int64_t end_ms = 0;

    static int64_t now_ms() {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    explicit deadline(int timeout_ms) {
        if (timeout_ms > 0) end_ms = now_ms() + timeout_ms;
    }
    // What poll is to wait: -1 without a deadline, 0 once it has passed.
    int left_ms() const {
        if (!end_ms) return -1;
        int64_t left = end_ms - now_ms();
        return left > 0 ? int(left) : 0;
    }
    bool passed() const { return end_ms && left_ms() == 0; }
};

void set_nonblocking(int fd) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Feeds the input and drains both outputs at once, until the child has
// closed its output streams; false when the deadline came first.
bool exchange(descriptors& d, const std::string* input, process_stream* output,
              process_stream* error, const deadline& limit) {
    size_t fed = 0;
    set_nonblocking(d.feed);
    if (d.feed >= 0 && input->empty()) descriptors::drop(d.feed);
    char chunk[4096];
    while (d.feed >= 0 || d.out_pipe >= 0 || d.err_pipe >= 0) {
        pollfd fds[3];
        int n = 0;
        if (d.feed >= 0) fds[n++] = pollfd{d.feed, POLLOUT, 0};
        if (d.out_pipe >= 0) fds[n++] = pollfd{d.out_pipe, POLLIN, 0};
        if (d.err_pipe >= 0) fds[n++] = pollfd{d.err_pipe, POLLIN, 0};
        int ready = poll(fds, nfds_t(n), limit.left_ms());
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) return false;
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            if (fd == d.feed) {
                ssize_t w = write(fd, input->data() + fed, input->size() - fed);
                if (w > 0) fed += size_t(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == input->size())
                    descriptors::drop(d.feed);  // the child sees the end of its input
                continue;
            }
            ssize_t r = read(fd, chunk, sizeof chunk);
            if (r > 0) {
                (fd == d.out_pipe ? output : error)->bytes.append(chunk, size_t(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                descriptors::drop(fd == d.out_pipe ? d.out_pipe : d.err_pipe);
            }
        }
    }
    return true;
}

// The child's status once it has ended; false when the deadline came
// first. Without a deadline it simply waits.
bool wait_for(pid_t pid, int& status, const deadline& limit) {
    for (;;) {
        pid_t r = waitpid(pid, &status, limit.end_ms ? WNOHANG : 0);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true;
        if (r == 0) {
            if (limit.passed()) return false;
            poll(nullptr, 0, 2);
        }
    }
}

}  // namespace

std::vector<std::string> split_command(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (size_t i = 0; i < command.size(); i++) {
        char c = command[i];
        if (quote) {
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < command.size()) word += command[++i];
            else word += c;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            in_word = true;
            if (c == '"' || c == '\'') quote = c;
            else if (c == '\\' && i + 1 < command.size()) word += command[++i];
            else word += c;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

int launch_process(const std::string& command, const launch_options& options,
                   process_stream* input, process_stream* output, process_stream* error) {
    if (options.shell) return launch_arguments({"/bin/sh", "-c", command}, options, input, output, error);
    return launch_arguments(split_command(command), options, input, output, error);
}

int launch_arguments(std::vector<std::string> words, const launch_options& options,
                     process_stream* input, process_stream* output, process_stream* error) {
    reap_finished();
    descriptors d;
    d.null_device = open("/dev/null", O_RDWR | O_CLOEXEC);

    bool given = (input && input->kind != process_stream::NOT_GIVEN) ||
                 (output && output->kind != process_stream::NOT_GIVEN) ||
                 (error && error->kind != process_stream::NOT_GIVEN);
    bool wait = options.wait || given || options.timeout_ms > 0;

    if (input && input->kind == process_stream::FILE) {
        d.child_in = open(input->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (d.child_in < 0) return -1;
    } else if (input && input->kind == process_stream::DATA) {
        if (!make_pipe(d.child_in, d.feed)) return -1;
    }
    if (!open_output(output, options.console, d, d.child_out, d.out_pipe)) return -1;
    if (!open_output(error, options.console, d, d.child_err, d.err_pipe)) return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (d.child_in >= 0) posix_spawn_file_actions_adddup2(&actions, d.child_in, 0);
    if (d.child_out >= 0) posix_spawn_file_actions_adddup2(&actions, d.child_out, 1);
    if (d.child_err >= 0) posix_spawn_file_actions_adddup2(&actions, d.child_err, 2);

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // A bounded child leads a process group of its own, so that a time-out
    // ends whatever it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.timeout_ms > 0) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    int failed = words.empty() ? ENOENT
                               : posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                                              environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return -1;

    // The parent keeps only its own ends, so the child's closing its
    // streams ends the exchange.
    descriptors::drop(d.child_in);
    descriptors::drop(d.child_out);
    descriptors::drop(d.child_err);
    deadline limit(options.timeout_ms);
    bool in_time = exchange(d, input ? &input->bytes : nullptr, output, error, limit);

    if (!wait && !options.console) {
        unwaited.push_back(pid);
        return int(pid);
    }
    int status = 0;
    if (!in_time || !wait_for(pid, status, limit)) {
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return TIMED_OUT;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);  // as the shells report a signalled child
}

}  // namespace zef::platform
