// Tokens whose value is text: quoted, braced and raw strings, characters,
// files, urls, emails, tags and refs. They share one text builder, one
// escape decoder and one validator; every one of them checks its UTF-8.
#include <cstring>

#include "runtime/datatypes/text/string.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {

struct named_escape {
    // Stored in lower case, since decode_escape folds only the input's letters before comparing.
    const char* name;
    uint32_t length;
    uint32_t code;
};

constexpr named_escape NAMED_ESCAPES[] = {
    {"null", 4, 0}, {"back", 4, 8}, {"tab", 3, 9}, {"line", 4, 10},
    {"page", 4, 12}, {"esc", 3, 27}, {"del", 3, 127},
};

inline uint8_t lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? uint8_t(b + 32) : b; }

// A text being filled one code point at a time; the unit chosen from the
// token's flags is widened should a character still not fit.
class text_writer {
public:
    text_writer(cell* c, uint32_t unit) : cell_(c), unit_(unit) {
        at_ = series_buffer_of(c)->data();
    }

    // Widening happens before the write, so a character is never truncated; the unit only grows
    // and earlier characters are kept. There is no check for room: the caller must have allocated
    // one slot per character.
    void put(uint32_t cp) {
        if (string::unit_for(cp) > unit_) widen(string::unit_for(cp));
        string::put_char(at_, unit_, cp);
        at_ += unit_;
    }

    void put_ascii(const uint8_t* p, size_t n) {
        // With one-byte units the ASCII bytes already are the stored characters; wider units need
        // each byte expanded.
        if (unit_ == 1) {
            std::memcpy(at_, p, n);
            at_ += n;
            return;
        }
        for (size_t i = 0; i < n; i++) put(p[i]);
    }

    // Writing moves only at_, so the series does not know its new length until this runs.
    void finish() {
        memory::series_buffer* b = series_buffer_of(cell_);
        b->tail = uint32_t(at_ - b->data());
    }

private:
    void widen(uint32_t to) {
        // The tail must cover everything written so far before the buffer is handed over for
        // widening; afterwards at_ is taken afresh from the returned buffer, as the old address
        // and offset no longer apply.
        finish();
        memory::series_buffer* b = string::widen_to(series_buffer_of(cell_), unit_, to);
        unit_ = to;
        at_ = b->tail_ptr();
    }

    cell* cell_;
    uint32_t unit_;
    uint8_t* at_;
};

// The unit a text token needs: from its lead-byte flags, raised by hex
// escapes whose value would not fit.
uint32_t text_unit(const uint8_t* p, const uint8_t* end, uint32_t flags, bool escapes) {
    uint32_t unit = (flags & F_LEAD_4) ? 4 : (flags & F_LEAD_2_3) ? 2 : 1;
    if (!escapes || !(flags & F_CARET) || unit == 4) return unit;
    for (; p + 1 < end; p++) {
        if (p[0] != '^' || p[1] != '(') continue;
        const uint8_t* q = p + 2;
        while (q < end && hex_digit(*q) >= 0) q++;
        if (q < end && *q == ')') {
            // The digit count decides, not the value: ^(41) leaves the unit alone, ^(20AC) needs 2
            // and ^(1F600) needs 4. Leading zeros may thus give a wider unit than necessary, which
            // costs only space. The scan goes on after a 2 because a later escape may still need
            // 4.
            size_t digits = size_t(q - p - 2);
            if (digits > 4) return 4;
            if (digits > 2) unit = 2;
        }
    }
    return unit;
}

struct text_span {
    const uint8_t* begin;
    const uint8_t* end;
    uint32_t flags;
    bool escapes;
    uint32_t type;
};

// Walks the text's characters, decoding escapes and UTF-8; a malformed
// one raises "invalid <type>" from it to the end of the text.
template <typename Sink>
void walk_text(scan_state& s, const text_span& t, Sink&& sink) {
    const uint8_t* p = t.begin;
    while (p < t.end) {
        const uint8_t* run = p;
        while (p < t.end && *p < 0x80 && !(t.escapes && *p == '^')) p++;
        // Plain ASCII goes to the sink as one run. A caret ends the run only where escapes apply;
        // elsewhere it is ordinary text.
        if (p > run) sink.ascii(run, size_t(p - run));
        if (p >= t.end) break;
        uint32_t cp;
        // decode_escape starts after the caret and returns null if nothing follows it, so a caret
        // at the very end of the text is an error.
        const uint8_t* next = *p == '^' && t.escapes ? decode_escape(p + 1, t.end, &cp)
                                                     : decode_utf8(p, t.end, &cp);
        if (!next) throw_error(s, p, t.end, int32_t(t.type));
        sink.one(cp);
        p = next;
    }
}

// Discards its input, so that validate goes through the same decoding as build and refuses the
// same texts without creating a cell.
struct counting_sink {
    void ascii(const uint8_t*, size_t) {}
    void one(uint32_t) {}
};

struct writing_sink {
    text_writer& w;
    void ascii(const uint8_t* p, size_t n) { w.put_ascii(p, n); }
    void one(uint32_t cp) { w.put(cp); }
};

void validate(scan_state& s, const text_span& t) {
    counting_sink sink;
    walk_text(s, t, sink);
}

// Appends the text's value to the output; a malformed character raises
// part-way, and the caller drops the half-built cell.
cell* build(scan_state& s, const text_span& t) {
    // The byte count is a sufficient capacity because each character uses at least one source
    // byte: a^(41) is six bytes but two characters. This is what lets text_writer skip bounds
    // checks.
    size_t bytes = size_t(t.end - t.begin);
    cell* c = alloc_cell(s);
    make_text(c, t.type, uint32_t(bytes), text_unit(t.begin, t.end, t.flags, t.escapes));
    text_writer w(c, series_buffer_of(c)->unit());
    writing_sink sink{w};
    walk_text(s, t, sink);
    w.finish();
    return c;
}

uint32_t text_type(const scan_state& s, uint32_t otherwise) {
    // A type forced earlier in the scan wins, both for the value built and for the type named in
    // an error.
    return s.forced_type > 0 ? uint32_t(s.forced_type) : otherwise;
}

void text_token(scan_state& s, const text_span& t, bool load) {
    if (load) build(s, t);
    else validate(s, t);
}

// Percent escapes (%XX) become bytes, and runs of them are read back as
// UTF-8; a byte that is no UTF-8 stands for itself. The raw text has been
// validated already.
void build_percent_decoded(scan_state& s, const text_span& t) {
    scratch_lease lease;
    size_t n = size_t(t.end - t.begin);
    // Decoding never lengthens the text, so the source size is enough: three bytes of %XX become
    // one and others are copied.
    uint8_t* bytes = lease.take(n);
    size_t used = 0;
    for (const uint8_t* p = t.begin; p < t.end; p++) {
        // Both digits must lie inside the text; an incomplete or non-hex sequence keeps its
        // percent sign as a literal character.
        if (*p == '%' && t.end - p > 2 && hex_digit(p[1]) >= 0 && hex_digit(p[2]) >= 0) {
            bytes[used++] = uint8_t(hex_digit(p[1]) * 16 + hex_digit(p[2]));
            p += 2;
        } else {
            bytes[used++] = *p;
        }
    }
    cell* c = alloc_cell(s);
    // Starts at one byte per character because the token's flags describe the raw text, not what
    // the percent escapes decode to; the writer widens when needed.
    make_text(c, t.type, uint32_t(used), 1);
    text_writer w(c, 1);
    const uint8_t* end = bytes + used;
    for (const uint8_t* p = bytes; p < end;) {
        uint32_t cp;
        const uint8_t* next = decode_utf8(p, end, &cp);
        // Both %C3%A9 and a lone %E9 end up as code point E9: the first as a UTF-8 pair, the
        // second through this fallback.
        if (!next) {
            cp = *p;
            next = p + 1;
        }
        w.put(cp);
        p = next;
    }
    w.finish();
}

void percent_text(scan_state& s, const text_span& t, bool load) {
    // Needed even when loading: the percent decoder accepts malformed bytes as characters, so bad
    // UTF-8 in the source has to be refused beforehand.
    validate(s, t);
    if (!load) return;
    if (t.flags & F_PERCENT) build_percent_decoded(s, t);
    else build(s, t);
}

uint32_t content_flags(const uint8_t* p, const uint8_t* end) {
    uint32_t flags = 0;
    for (; p < end; p++) flags |= byte_classes[*p] & ~CLASS_MASK;
    return flags;
}

}  // namespace

// Takes p just after the caret and returns the position after the escape, or null if it is
// malformed; *cp is meaningful only on success.
const uint8_t* decode_escape(const uint8_t* p, const uint8_t* end, uint32_t* cp) {
    if (p >= end) return nullptr;
    uint8_t b = *p;
    if (b == '(') {
        const uint8_t* q = p + 1;
        uint32_t value = 0;
        // At most six digits are read, so value cannot overflow; a seventh digit stops the loop
        // and fails the test for the closing parenthesis.
        while (q < end && hex_digit(*q) >= 0 && q - p <= 6)
            value = value * 16 + uint32_t(hex_digit(*q++));
        size_t digits = size_t(q - p - 1);
        if (digits >= 1 && digits <= 6 && q < end && *q == ')') {
            // Six digits can exceed the Unicode range: 10FFFF is accepted, 110000 is not.
            if (value > 0x10FFFF) return nullptr;
            *cp = value;
            return q + 1;
        }
        for (const named_escape& e : NAMED_ESCAPES) {
            // The name and its closing parenthesis must both fit: ^(tab) needs four bytes after
            // the opening one. This bound keeps the comparisons below inside the text.
            if (size_t(end - p - 1) <= e.length) continue;
            bool same = true;
            for (uint32_t i = 0; i < e.length && same; i++)
                same = lower(p[1 + i]) == uint8_t(e.name[i]);
            if (same && p[1 + e.length] == ')') {
                *cp = e.code;
                return p + 2 + e.length;
            }
        }
        return nullptr;
    }
    // These come before the control-character ranges below, so ^^ gives a caret rather than code
    // 30.
    switch (b) {
        case '"': *cp = '"'; return p + 1;
        case '-': *cp = '\t'; return p + 1;
        case '/': *cp = '\n'; return p + 1;
        case '@': *cp = 0; return p + 1;
        case '^': *cp = '^'; return p + 1;
        case '{': *cp = '{'; return p + 1;
        case '}': *cp = '}'; return p + 1;
        case '~': *cp = 127; return p + 1;
        default: break;
    }
    if (b >= 'a' && b <= 'z') {
        *cp = uint32_t(b - 'a' + 1);
        return p + 1;
    }
    // Subtracting 64 gives the control codes: A is 1, as is lower-case a above, [ is 27 and _ is
    // 31.
    if ((b >= 'A' && b <= 'Z') || b == '[' || b == '\\' || b == ']' || b == '_') {
        *cp = uint32_t(b - 64);
        return p + 1;
    }
    // Any other character after a caret stands for itself and may be several bytes long.
    return decode_utf8(p, end, cp);
}

// Only validates, whatever the load argument says. Here end is on the closing quote, so scanning
// resumes one byte later.
void check_text(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool) {
    validate(s, {start + 1, end, flags, true, text_type(s, TYPE_STRING)});
    s.position = end + 1;
}

void load_string(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
                 bool load) {
    text_token(s, {start + 1, end, flags, true, text_type(s, TYPE_STRING)}, load);
    s.position = end + 1;
}

void scan_brace_open(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
                     bool) {
    // Only the outermost brace records where the text starts and resets the flags. Inner braces
    // just deepen the nesting, and their flags are merged in because the text reaches the loader
    // in several pieces.
    if (s.brace_nesting == 0) {
        if (s.callback) fire_event(s, EVENT_OPEN, TYPE_STRING, nullptr, start, end);
        s.brace_start = end;
        s.brace_flags = s.token_breaks > 0 ? F_BRACE_BREAK : 0;
    }
    s.brace_nesting++;
    s.brace_flags |= flags;
    s.entry_state = S_BRACED;
    s.position = end + 1;
}

// The closing brace of the outermost level loads the whole text, which may
// span lines; the value starts a line only when its opening brace did.
void scan_brace_close(scan_state& s, const uint8_t*, const uint8_t* end, uint32_t flags,
                      bool load) {
    s.brace_flags |= flags;
    s.position = end + 1;
    s.token_type = TYPE_STRING;
    if (s.brace_nesting > 1) {
        s.brace_nesting--;
        // An inner brace closed at the end of the input means the outer one never will be; the
        // error covers the text from the outermost brace.
        if (end + 1 >= s.input_end) throw_error(s, s.brace_start, end + 1, TYPE_STRING);
        return;
    }
    const uint8_t* open = s.brace_start ? s.brace_start : end;
    uint32_t all = s.brace_flags;
    // The brace state is copied and cleared before any callback or validation, so an error raised
    // below does not leave the lexer inside a braced text.
    s.brace_nesting = 0;
    s.brace_start = nullptr;
    s.brace_flags = 0;
    s.entry_state = S_START;
    if (s.callback) fire_event(s, EVENT_CLOSE, TYPE_STRING, nullptr, open, end);
    text_span t{open + 1, end, all, true, TYPE_STRING};
    if (!load) {
        validate(s, t);
        if (s.callback) fire_event(s, EVENT_SCAN, TYPE_STRING, nullptr, open, end + 1);
        return;
    }
    // A callback that declines the scan event prevents the value from being built; one that
    // declines the load event below has it removed by restoring out_tail.
    if (s.callback && !fire_event(s, EVENT_SCAN, TYPE_STRING, nullptr, open, end + 1)) return;
    s.token_breaks = (all & F_BRACE_BREAK) ? 1 : 0;
    size_t mark = s.out_tail;
    build(s, t);
    if (s.callback) {
        cell value = *out(s.out_tail - 1);
        if (!fire_event(s, EVENT_LOAD, TYPE_STRING, &value, open, end + 1)) s.out_tail = mark;
    }
}

// %{...}%, %%{...}%%: the closing brace must be followed by as many percent
// signs as opened the text; when the automaton stopped at a shorter run,
// the real end is searched for further on.
void load_raw_string(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
                     bool load) {
    size_t n = 0;
    while (start + n < end && start[n] == '%') n++;
    const uint8_t* open = start + n;
    size_t m = 0;
    while (end - m > open && end[-1 - int64_t(m)] == '%') m++;
    if (m > n || open >= end) throw_error(s, start, end, TYPE_STRING);
    // In %{a}% one sign opens and one closes, so close steps back over that sign to the brace.
    const uint8_t* close = end - m - 1;
    const uint8_t* after = end;
    if (m < n) {
        const uint8_t* q = end;
        for (;; q++) {
            // A brace and n signs must still fit, which also bounds the look-ahead below;
            // otherwise the text is unterminated.
            if (size_t(s.input_end - q) < n + 1) throw_error(s, start, s.input_end, TYPE_STRING);
            if (*q != '}') continue;
            size_t k = 0;
            while (k < n && q[1 + k] == '%') k++;
            if (k == n) break;
        }
        close = q;
        after = q + 1 + n;
        // The flags passed in cover only the part up to the shorter run, and the unit is chosen
        // from them, so they are gathered again over the full text.
        flags = content_flags(open + 1, close);
        // Line breaks before lines_counted_to are already in s.line; starting after it avoids
        // counting them twice.
        const uint8_t* from = s.lines_counted_to > end ? s.lines_counted_to : end;
        for (const uint8_t* p = from; p < after; p++) s.line += *p == '\n';
        if (after > s.lines_counted_to) s.lines_counted_to = after;
    }
    text_span t{open + 1, close, flags, false, TYPE_STRING};
    if (load) {
        build(s, t);
    } else {
        validate(s, t);
        if (s.callback) {
            fire_event(s, EVENT_OPEN, TYPE_STRING, nullptr, start, open);
            fire_event(s, EVENT_CLOSE, TYPE_STRING, nullptr, start, after - 1);
        }
    }
    s.position = after;
}

void load_char(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // The length and input-end tests come first because the later ones index into those bytes.
    if (end - start < 3 || end >= s.input_end || start[0] != '#' || start[1] != '"' ||
        start[2] == '"' || *end != '"')
        throw_error(s, start, end + 1, TYPE_CHAR);
    const uint8_t* p = start + 2;
    uint32_t cp = 0;
    const uint8_t* next = *p == '^' ? decode_escape(p + 1, end, &cp) : decode_utf8(p, end, &cp);
    // Exactly one character must fill the space between the quotes, so #"ab" fails as next stops
    // before end.
    if (!next || next != end || cp > 0x10FFFF) throw_error(s, start, end + 1, TYPE_CHAR);
    if (load) make_char(alloc_cell(s), cp);
    s.token_type = TYPE_CHAR;
    s.position = end + 1;
}

void load_file(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    s.forced_type = TYPE_FILE;
    // The quoted form reads caret escapes and leaves percent signs alone; the bare form does the
    // reverse.
    if (start + 1 < end && start[1] == '"') {
        if (end >= s.input_end || *end != '"') throw_error(s, start, end, TYPE_FILE);
        text_token(s, {start + 2, end, flags, true, TYPE_FILE}, load);
        s.position = end + 1;
        return;
    }
    // Setting F_PERCENT sends every bare file name through the percent decoder, whatever flags the
    // token came with.
    percent_text(s, {start + 1, end, flags | F_PERCENT, false, TYPE_FILE}, load);
    s.position = end;
}

void load_url(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    // A leading colon or quote means the token was a word form, so the error names that type
    // instead of url!.
    if (*start == ':') throw_error(s, start, end, TYPE_GET_WORD);
    if (*start == '\'') throw_error(s, start, end, TYPE_LIT_WORD);
    s.forced_type = TYPE_URL;
    percent_text(s, {start, end, flags, false, TYPE_URL}, load);
    s.position = end;
}

void load_email(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
                bool load) {
    s.forced_type = TYPE_EMAIL;
    // No escapes of either kind apply, so carets and percent signs stay in the value.
    text_token(s, {start, end, flags, false, TYPE_EMAIL}, load);
    s.position = end;
}

void load_tag(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    if (*start != '<') throw_error(s, start, end, TYPE_TAG);
    s.forced_type = TYPE_TAG;
    text_token(s, {start + 1, end, flags, false, TYPE_TAG}, load);
    // Unlike urls, emails and refs, a tag has a closing delimiter at end that must be stepped
    // over.
    s.position = end + 1;
}

void load_ref(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    s.forced_type = TYPE_REF;
    text_token(s, {start + 1, end, flags, false, TYPE_REF}, load);
    s.position = end;
}

}  // namespace zef::lexer
