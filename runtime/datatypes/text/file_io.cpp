/*
 * Moves bytes between POSIX descriptors and runtime values. A read picks a route from the path's
 * text: a directory path is listed into a block, and other paths go through read_file, which loads
 * bytes into a pushed binary and, unless bytes were asked for, replaces it with decoded text or
 * lines. A write turns each value into bytes through one reusable scratch string and hands them to
 * a file_writer, which must be finished before success is known. Paths pass through
 * file::to_OS_path first, and its refusal counts as failure. Results and temporaries live on the
 * argument stack, so pushes and pops must balance.
 */
#include "runtime/datatypes/text/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/date.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/file.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/os/file_writer.h"
#include "runtime/os/simple_io.h"

namespace zef::simple_io {

namespace {

// Both the first capacity of a stream's binary and the free room that read_stream makes sure of
// before each read.
constexpr uint32_t CHUNK = 65536;
const uint8_t LF = '\n';

// The argument of /part or /seek: an integer!, else invalid-refine-arg
// naming the refinement.
int32_t integer_refinement(const cell* value, const char* name) {
    // Callers use -1 for an absent refinement, so they test the pointer first and come here only
    // with a real argument.
    if (type_of(value) == TYPE_INTEGER) return cell_ops::get_int(value);
    // The error shows the refinement as a value, so the global word of that name is copied and the
    // copy's type changed; the word itself keeps its type.
    cell refinement = *_context::add_global(symbol::make(name));
    refinement.header = TYPE_REFINEMENT;
    fire(err::script_invalid_refine_arg, &refinement, value);
}

// A descriptor that the operation opened is closed on every way out;
// standard output is only borrowed.
struct descriptor {
    // A negative number means nothing is open: either the open failed or close() has already run.
    int fd;
    bool owned;
    explicit descriptor(int f, bool own = true) : fd(f), owned(own) {}
    ~descriptor() {
        if (owned && fd >= 0) ::close(fd);
    }
    // Closes now and tells whether the system took every byte written.
    bool close() {
        bool ok = !owned || fd < 0 || ::close(fd) == 0;
        // Cleared even when the close failed, so the destructor cannot close the number again
        // after the system has given it to another file.
        fd = -1;
        return ok;
    }
    // A copy would close the same descriptor twice.
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
};

// Reads the rest of a stream that reports no size (a pipe, a terminal, a
// file of the proc file system) into the binary, in chunks.
bool read_stream(int fd, cell* data) {
    for (;;) {
        // Fetched anew on each turn, because expand_copy below may have put the bytes in another
        // buffer.
        memory::series_buffer* b = series_buffer_of(data);
        if (binary::capacity(b) - b->used() < CHUNK) {
            // Doubling keeps the number of copies small for long streams. With a capacity of 65536
            // and 1000 bytes read, 64536 are free, less than a chunk, so the buffer grows to 2 *
            // 65536 + 65536 = 196608.
            uint64_t grown = 2 * uint64_t(binary::capacity(b)) + CHUNK;
            if (grown > memory::MAX_BUFFER_BYTES) return false;
            b = memory::expand_copy(b, int64_t(grown));
        }
        // Zero is the end of the stream and a negative count a failure. A short count is normal
        // for a pipe, so the loop goes on until zero.
        int32_t n = read_data(fd, b->tail_ptr(), CHUNK);
        if (n < 0) return false;
        if (n == 0) return true;
        b->tail += uint32_t(n);
    }
}

// Reads up to `size` bytes of a file whose size the system reports.
bool read_sized(int fd, cell* data, uint32_t size) {
    // The whole size is reserved here and the loop allocates nothing, so the buffer pointer stays
    // good throughout.
    binary::make_at(data, size);
    memory::series_buffer* b = series_buffer_of(data);
    while (b->used() < size) {
        int32_t n = read_data(fd, b->tail_ptr(), size - b->used());
        if (n < 0) return false;
        // The file may have shrunk since its size was taken; what was read up to its end is the
        // result, not an error.
        if (n == 0) break;
        b->tail += uint32_t(n);
    }
    return true;
}

// Keeps the bytes from the offset, at most `part` of them.
void cut_bytes(cell* data, int32_t part, int32_t offset) {
    memory::series_buffer* b = series_buffer_of(data);
    uint32_t length = b->used();
    // With 10 bytes, an offset of 3 and a part of 4, from is 3, seven bytes remain and n becomes
    // 4. An offset past the end is held to the length and leaves nothing.
    uint32_t from = offset > 0 ? std::min(uint32_t(offset), length) : 0;
    uint32_t n = length - from;
    // Zero asks for no bytes, while a negative part means no limit and leaves n alone.
    if (part == 0) n = 0;
    else if (part > 0 && uint32_t(part) < n) n = uint32_t(part);
    // The two ranges may overlap, which memmove allows and memcpy does not.
    std::memmove(b->head_ptr(), b->head_ptr() + from, n);
    b->tail = b->offset + n;
}

// ---- writing ----

// The bytes written for a value: a text's UTF-8 (at most `part`
// characters), a binary's bytes (cut only by a part from 1 to below its
// length), anything else molded into the scratch string and written as
// text. The address is good until the next conversion or allocation.
const uint8_t* value_to_bytes(cell* value, int32_t part, uint32_t& count, cell* scratch) {
    uint32_t t = type_of(value);
    if (t == TYPE_BINARY) {
        cell b = *value;
        int32_t n = binary::zs_length(&b);
        // A part of 0 does not reach this cut, so a binary is then written whole, unlike text,
        // where 0 writes nothing.
        if (part >= 1 && part < n) n = part;
        count = uint32_t(n);
        return binary::zs_head(&b);
    }
    cell text = *value;
    if (!string::family_q(t)) {
        // The scratch string is shared by all elements of a block, so the text of the previous one
        // must go first.
        string::reset(scratch);
        actions::dispatch_mold(value, scratch, false, false, false, nullptr, NO_PART_LIMIT, 0);
        text = *scratch;
    }
    if (part == 0) {
        count = 0;
        return nullptr;
    }
    // Passed in as the limit in characters and comes back as the count in bytes: a part of 1 on
    // "é" gives 2.
    int32_t n = part;
    const char* utf8 = unicode::to_utf8(&text, n);
    count = uint32_t(n);
    return reinterpret_cast<const uint8_t*>(utf8);
}

// The count of the last write call, as the file! action answers it; -1 once
// a write failed.
int32_t write_value(file_writer& out, cell* value, int32_t part, cell* scratch) {
    uint32_t n = 0;
    const uint8_t* bytes = value_to_bytes(value, part, n, scratch);
    return out.write(bytes, n) ? int32_t(n) : -1;
}

// Its answer of 1 replaces the count of the value before it, so a successful write with line ends
// answers 1, not the length of the text.
int32_t write_line_end(file_writer& out) { return out.write(&LF, 1) ? 1 : -1; }

// access/cannot-write: the file (none for standard output) and what the
// system said.
[[noreturn]] void fire_cannot_write(const cell* named, int number) {
    // The system's message is copied into a runtime string, since the error carries values of the
    // language and strerror's buffer may be reused.
    cell reason;
    string::make_at(&reason, 64);
    string::append_text(&reason, std::strerror(number));
    fire(err::access_cannot_write, named, &reason);
}


}  // namespace

// ---- the file! actions ----

cell* read(cell* file, cell* part, cell* seek, bool binary, bool lines) {
    // The listing ignores part, seek, binary and lines. A directory named without a final "/" does
    // not come this way: read_file turns it down and the caller sees cannot-open.
    if (file_kind(file)) return read_dir(file);
    int32_t part_n = part ? integer_refinement(part, "part") : -1;
    int32_t offset = seek ? integer_refinement(seek, "seek") : -1;
    std::string path;
    cell* result = file::to_OS_path(file, path) ? read_file(path.c_str(), part_n, offset, binary, lines)
                                                : nullptr;
    if (!result) fire(err::access_cannot_open, file);
    return result;
}

int32_t write(cell* file, cell* data, cell* part, cell* seek, bool, bool append, bool lines) {
    int32_t part_n = part ? integer_refinement(part, "part") : -1;
    // Tested before the file is opened, so a negative part leaves the target as it was.
    if (part && part_n < 0) return -1;
    int32_t offset = seek ? integer_refinement(seek, "seek") : -1;
    const cell* named = file ? file : &NONE_CELL;

    file_writer out;
    if (file) {
        std::string path;
        if (!file::to_OS_path(file, path)) fire(err::access_cannot_open, named);
        // Append wins over an offset when both are given, and a negative offset counts as none.
        auto how = append        ? file_writer::mode::append
                   : offset >= 0 ? file_writer::mode::at_offset
                                 : file_writer::mode::whole;
        if (out.open(path.c_str(), how, offset) != 0) fire(err::access_cannot_open, named);
    } else {
        // The writer goes straight to the descriptor, so text still held by stdio must leave first
        // or it would appear after this output.
        std::fflush(stdout);
        out.borrow(STDOUT_FILENO);
    }

    // One temporary for the whole call, popped once after the last value; it stays on the stack
    // because molding may allocate.
    cell* scratch = string::push_new(16);
    int32_t last = 0;
    if (lines && type_of(data) == TYPE_BLOCK) {
        cell lines_block = *data;
        int32_t count = block::zs_length(&lines_block);
        uint32_t first = uint32_t(series_head(&lines_block));
        // Stops at the first failed write. Elements are written without a part limit, and an empty
        // block writes nothing and answers 0.
        for (int32_t i = 0; i < count && last >= 0; i++) {
            // The element is copied out of the block because molding it may allocate.
            cell element = *block::zs_abs_at(&lines_block, first + uint32_t(i));
            last = write_value(out, &element, -1, scratch);
            if (last >= 0) last = write_line_end(out);
        }
    } else {
        last = write_value(out, data, part_n, scratch);
        if (lines && last >= 0) last = write_line_end(out);
    }
    stack::pop(1);
    // finish() can fail after every write succeeded, so its result decides too; after a failed
    // write it is not called.
    if (last < 0 || !out.finish()) fire_cannot_write(named, out.error());
    return last;
}

cell query(cell* file) {
    std::string path;
    struct stat st;
    // stat follows symbolic links, so the date is that of the file a link leads to.
    if (!file::to_OS_path(file, path) || ::stat(path.c_str(), &st) != 0) return NONE_CELL;
    if (!path.empty() && path.back() == '/' && !S_ISDIR(st.st_mode)) return NONE_CELL;
    struct tm t;
    // Fails when the year does not fit the int in struct tm.
    if (!gmtime_r(&st.st_mtim.tv_sec, &t)) return NONE_CELL;
    cell date{TYPE_DATE, date::pack(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, 0, true), 0, 0};
    // The time of day is held as seconds with a fraction: 01:02:03.5 gives 3600 + 120 + 3.5 =
    // 3723.5.
    cell_ops::set_double(&date, t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec +
                                    double(st.st_mtim.tv_nsec) * 1e-9);
    return date;
}

bool delete_(cell* file) {
    std::string path;
    if (!file::to_OS_path(file, path)) return false;
    struct stat st;
    // lstat looks at the link itself, so a symbolic link to a directory is unlinked, not handed to
    // rmdir, unless the path's text already names a directory.
    bool directory = file_kind(file) || (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    return (directory ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0;
}

bool rename(cell* from, cell* to) {
    std::string old_path, new_path;
    if (!file::to_OS_path(from, old_path) || !file::to_OS_path(to, new_path)) return false;
    // The system checks the new name and moves the file in one step, so no other process can take
    // the name in between.
    if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two errors can mean that the flag is not supported, so the move is tried another way;
    // others, such as EEXIST for a taken name, are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace flag: a hard link is refused
    // when the name is taken, so the move stays atomic for files.
    struct stat st;
    if (::lstat(old_path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(old_path.c_str(), new_path.c_str()) != 0) return false;
        // Both names lead to the same file until the old one goes. If it cannot be removed, the
        // new link is taken back so that false leaves one name.
        if (::unlink(old_path.c_str()) == 0) return true;
        ::unlink(new_path.c_str());
        return false;
    }
    // Directories cannot be hard-linked, so the new name is looked up instead. Only ENOENT counts
    // as free; another error says nothing about the name.
    if (::lstat(new_path.c_str(), &st) == 0 || errno != ENOENT) return false;
    return ::rename(old_path.c_str(), new_path.c_str()) == 0;
}

// ---- lower operations ----

cell* read_file(const char* path, int32_t part, int32_t offset, bool binary, bool lines) {
    descriptor in(open_file(path, MODE_READ));
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    // Checked on the file's full size before any allocation, even when a small part was asked for.
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > memory::MAX_BUFFER_BYTES) return nullptr;
    cell* data = stack::push(&UNSET_CELL);
    bool ok = true;
    // Files in the proc file system call themselves regular with size 0, so an empty size goes the
    // stream way, where reading finds the real end.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        int64_t size = st.st_size;
        if (offset >= 0) {
            // For 100 bytes, an offset of 30 leaves 70 and a part of 50 then cuts that to 50. An
            // offset of 100 or more leaves 0 and skips the seek.
            size = offset < size ? size - offset : 0;
            if (size > 0) ok = seek(in.fd, offset) == offset;
        }
        if (part == 0) size = 0;
        else if (part > 0 && part < size) size = part;
        ok = ok && read_sized(in.fd, data, uint32_t(size));
    } else {
        binary::make_at(data, CHUNK);
        ok = read_stream(in.fd, data);
        // A pipe cannot be positioned, so the stream is read to its end first and the offset and
        // part are applied afterwards.
        if (ok) cut_bytes(data, part, offset);
    }
    in.close();
    if (!ok) {
        stack::pop(1);
        return nullptr;
    }
    if (binary) return data;
    memory::series_buffer* b = series_buffer_of(data);
    // The decoded value is pushed above the bytes; it is then moved down into their cell and the
    // upper one popped, so the caller finds one new cell.
    cell* text = lines ? bytes_to_lines(b->head_ptr(), b->used()) : bytes_to_string(b->head_ptr(), b->used());
    *data = *text;
    stack::pop(1);
    return data;
}

namespace {

// Ends the listing on every way out of its scope.
struct directory {
    DIR* d;
    explicit directory(const char* path) : d(::opendir(path)) {}
    ~directory() {
        if (d) ::closedir(d);
    }
    directory(const directory&) = delete;
    directory& operator=(const directory&) = delete;
};

}  // namespace

// Entries come in name order (the bytes of their names), as the file
// system of the original platform gave them; readdir's own order depends
// on how the directory was filled.
cell* read_dir(cell* file) {
    std::string path;
    if (!file::to_OS_path(file, path)) fire(err::access_cannot_open, file);
    std::vector<std::pair<std::string, bool>> entries;
    {
        // The inner scope closes the directory before any runtime value is built.
        directory dir(path.c_str());
        if (!dir.d) fire(err::access_cannot_open, file);
        while (struct dirent* e = ::readdir(dir.d)) {
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            bool is_dir = e->d_type == DT_DIR;
            // Some file systems do not fill in the type, and a link has to be followed: one to a
            // directory gets the "/", a dangling one does not.
            if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                struct stat st;
                is_dir = ::fstatat(dirfd(dir.d), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            // The name is copied because the next readdir may reuse the entry.
            entries.emplace_back(name, is_dir);
        }
    }
    // Pairs compare by name first, and bytes compare unsigned, so "B" comes before "a" and
    // non-ASCII names follow ASCII ones.
    std::sort(entries.begin(), entries.end());
    cell* list = stack::push(&UNSET_CELL);
    block::make_at(list, entries.size() > 16 ? int32_t(entries.size()) : 16);
    for (const auto& [name, is_dir] : entries) {
        // The extra character is room for the "/" of a directory.
        cell* entry = string::push_new(uint32_t(name.size()) + 1);
        append_system_text(entry, name.data(), name.size());
        if (is_dir) string::append_char(entry, '/');
        cell_ops::set_type(entry, TYPE_FILE);
        block::append_copy(list, entry);
        stack::pop(1);
    }
    return list;
}

// Backslash is an ordinary character in names here: only "/" ends a
// directory path.
bool file_kind(cell* file) {
    cell f = *file;
    int32_t n = string::zs_length(&f);
    if (n == 0) return false;
    memory::series_buffer* b = series_buffer_of(&f);
    uint32_t head = uint32_t(series_head(&f));
    // Counts from the end, 1 being the last character; k must not exceed n, so each use follows a
    // test of the length.
    auto at_end = [&](int32_t k) { return string::char_at(b, head + uint32_t(n - k)); };
    uint32_t c1 = at_end(1);
    if (c1 == '/') return true;
    if (c1 != '.') return false;
    if (n == 1) return true;
    uint32_t c2 = at_end(2);
    if (c2 == '/') return true;
    // "a/.." is a directory path, while "a.." and "..." are ordinary names.
    return c2 == '.' && (n == 2 || at_end(3) == '/');
}

cell* bytes_to_string(const uint8_t* bytes, uint32_t count) {
    cell* s = stack::push(&UNSET_CELL);
    node n = unicode::utf8_to_string(bytes, count, nullptr, nullptr, true);
    *s = cell{TYPE_STRING, 0, n, 0};
    return s;
}

cell* bytes_to_lines(const uint8_t* bytes, uint32_t count) {
    cell* list = stack::push(&UNSET_CELL);
    block::make_at(list, 16);
    const uint8_t* end = bytes + count;
    // "a\r\nb" gives "a" and "b", and "\n\n" gives two empty strings. A CR is cut off only in
    // front of an LF, not at the end of a last line without one.
    for (const uint8_t* p = bytes; p < end;) {
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p)));
        const uint8_t* stop = lf ? lf : end;
        const uint8_t* line_end = lf && stop > p && stop[-1] == '\r' ? stop - 1 : stop;
        node n = unicode::utf8_to_string(p, uint32_t(line_end - p), nullptr, nullptr, false);
        cell line{TYPE_STRING, 0, n, 0};
        block::append_copy(list, &line);
        p = lf ? lf + 1 : end;
    }
    return list;
}

void append_system_text(cell* destination, const char* bytes, size_t count) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t* end = p + count;
    memory::series_buffer* out = series_buffer_of(destination);
    while (p < end) {
        int32_t cp;
        const uint8_t* next = unicode::fast_decode_utf8_char(p, end, cp);
        if (cp < 0) {
            // Moves on by a single byte, so a valid sequence right after a bad byte is still
            // decoded: FF 61 gives U+00FF and "a".
            out = string::append_char(out, *p++);
        } else {
            out = string::append_char(out, uint32_t(cp));
            p = next;
        }
    }
}

}  // namespace zef::simple_io
