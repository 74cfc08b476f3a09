// Running other programs: the child's three standard streams come from data
// held here, from files, or stay the parent's (or the null device), and its
// output and error text is collected while its input is fed, all serviced
// together so that a child writing a lot before it reads cannot deadlock.
#pragma once

#include <string>
#include <vector>

namespace zef::platform {

struct process_stream {
    enum kind_t { NOT_GIVEN, DATA, FILE } kind = NOT_GIVEN;
    std::string path;   // FILE: the file to read, or to append the output to
    std::string bytes;  // DATA: the input to feed, or the output collected
};

struct launch_options {
    bool wait = false;
    bool console = false;  // unredirected output and error stay the parent's
    bool shell = false;    // run through /bin/sh -c
    // Above 0: the child runs in a process group of its own and must have
    // ended within this many milliseconds (the wait is forced); when it has
    // not, the whole group is killed and the launch answers TIMED_OUT.
    int timeout_ms = 0;
};

constexpr int TIMED_OUT = -2;

// Exit code when waited for, the process id otherwise, -1 when the program
// could not be started. A given stream forces the wait. Without the shell
// the command is split into an argument vector and run directly: no shell
// ever sees it.
int launch_process(const std::string& command, const launch_options& options,
                   process_stream* input, process_stream* output, process_stream* error);

// The same with the argument vector given: words[0] is the program,
// looked up in PATH unless it holds a "/".
int launch_arguments(std::vector<std::string> words, const launch_options& options,
                     process_stream* input, process_stream* output, process_stream* error);

// Splits a command line into arguments: blanks separate them; double or
// single quotes group, and a backslash outside single quotes takes the next
// character as it is.
std::vector<std::string> split_command(const std::string& command);

}  // namespace zef::platform
