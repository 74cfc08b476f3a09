// The sequences section of a compressed block: the three decoding tables
// (predefined, RLE, FSE-described or repeated), then one bitstream that
// yields each sequence's offset, match length and literal length, each
// executed as soon as it is decoded: its literals copied to the cursor,
// then its match copied from earlier output.
#include <algorithm>
#include <cstring>

#include "runtime/codecs/zstd_bits.h"
#include "runtime/codecs/zstd_decoder.h"

namespace zef::zstd {

namespace {

// RFC 8878's baselines and extra bits of the length codes.
const uint32_t LITERAL_LENGTH_BASE[36] = {
    0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   10,  11,   12,   13,   14,    15,    16,    18,
    20, 22, 24, 28, 32, 40, 48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
const uint8_t LITERAL_LENGTH_BITS[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                         1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint32_t MATCH_LENGTH_BASE[53] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  13,  14,  15,   16,   17,   18,   19,    20,
    21, 22, 23, 24, 25, 26, 27, 28, 29,  30,  31,  32,  33,   34,   35,   37,   39,    41,
    43, 47, 51, 59, 67, 83, 99, 131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
const uint8_t MATCH_LENGTH_BITS[53] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
                                       2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

constexpr uint32_t MAX_OFFSET_CODE = 30;
// What an offset table may hold for code 31, which no offset fits: with
// its 31 extra bits it gives an offset beyond any output, so the offset
// check rejects a sequence that uses it.
constexpr uint32_t UNFIT_OFFSET = 0xFFFFFFFF;

struct table_kind {
    fse::predefined predefined;
    uint32_t largest_symbol;
    uint32_t largest_log;
    const uint32_t* base;  // the codes' baselines, null for offsets
    const uint8_t* bits;
};

// A built FSE table turned into sequence entries, each state's code
// replaced by the value it stands for.
void fill_entries(sequence_entry* table, const uint32_t* built, uint32_t log, const uint32_t* base,
                  const uint8_t* bits) {
    for (uint32_t i = 0, size = 1u << log; i < size; i++) {
        uint32_t e = built[i], code = fse::entry_symbol(e);
        uint32_t value = base ? base[code] : code > MAX_OFFSET_CODE ? UNFIT_OFFSET : uint32_t(1) << code;
        table[i] = {uint16_t(fse::entry_baseline(e)), uint8_t(fse::entry_bits(e)),
                    base ? bits[code] : uint8_t(code), value};
    }
}

// One of the three tables, by its 2-bit mode: 0 predefined, 1 RLE, 2 an
// FSE description, 3 the frame's previous table. Gives the bytes read
// from p, or -1 when malformed. An offset kind has no base table: its
// codes stand for powers of two.
int64_t select_table(decoder& d, sequence_entry* table, int32_t* log, uint32_t mode, table_kind k,
                     const uint8_t* p, size_t n) {
    uint32_t l = 0;
    int64_t used = 0;
    switch (mode) {
    case 0:
        fse::build_predefined(d.fse_table, d.scratch, k.predefined, &l);
        break;
    case 1:
        if (n < 1 || p[0] > k.largest_symbol) return -1;
        d.fse_table[0] = p[0];
        used = 1;
        break;
    case 2: {
        uint32_t symbols = 0;
        size_t read = fse::read_counts(d.scratch, &symbols, &l, p, n, k.largest_symbol, k.largest_log);
        if (read == 0) return -1;
        fse::build_table(d.fse_table, d.scratch, symbols, l);
        used = int64_t(read);
        break;
    }
    default:
        return *log < 0 ? -1 : 0;
    }
    fill_entries(table, d.fse_table, l, k.base, k.bits);
    *log = int32_t(l);
    return used;
}

inline void copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }
inline void copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }
inline void copy4(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 4); }

// Copies n bytes forward in 16-byte steps, writing up to 16 bytes past the
// end (at least 16 in all); the areas may overlap when `from` lies 16 or
// more bytes before `to`.
inline void wide_copy(uint8_t* to, const uint8_t* from, size_t n) {
    copy16(to, from);
    if (n <= 16) return;
    uint8_t* end = to + n;
    to += 16;
    from += 16;
    do {
        copy16(to, from);
        to += 16;
        from += 16;
    } while (to < end);
}

// A match with SLACK bytes of room past it. Offsets below 8 first spread
// their pattern over 8 bytes (four bytes one by one, then four from a
// distance that makes a whole number of periods), after which the source
// lies at least 8 bytes back and 8-byte steps read what is already
// written; offsets from 8 to 15 take 8-byte steps at once.
inline void match_copy(uint8_t* op, size_t offset, size_t length) {
    const uint8_t* from = op - offset;
    if (offset >= 16) {
        wide_copy(op, from, length);
        return;
    }
    static const uint8_t FORWARD[8] = {0, 1, 2, 1, 4, 4, 4, 4};
    static const uint8_t BACK[8] = {8, 8, 8, 7, 8, 9, 10, 11};
    uint8_t* end = op + length;
    if (offset < 8) {
        op[0] = from[0];
        op[1] = from[1];
        op[2] = from[2];
        op[3] = from[3];
        from += FORWARD[offset];
        copy4(op + 4, from);
        from -= BACK[offset];
    } else {
        copy8(op, from);
    }
    op += 8;
    from += 8;
    while (op < end) {
        copy8(op, from);
        op += 8;
        from += 8;
    }
}

// The exact copy near the end of the room: overlapping matches byte by
// byte, everything else as it stands.
inline void match_copy_exact(uint8_t* op, size_t offset, size_t length) {
    const uint8_t* from = op - offset;
    if (offset >= length) {
        std::memcpy(op, from, length);
        return;
    }
    for (size_t i = 0; i < length; i++) op[i] = from[i];
}

// The next n bits (0 to 56) of a container that holds them.
inline uint32_t take(backward_reader& r, uint32_t n) { return uint32_t(r.read(n)); }

// Decoding and executing the sequences, in write mode or counting. The
// state order (literal lengths, offsets, match lengths at the start;
// literal lengths, match lengths, offsets for each update) and the repeat
// offsets follow RFC 8878. One refill gives at least 57 bits: enough for
// an offset's and a match length's extra bits and, unless the three
// lengths' extra bits exceed 31, everything else of the sequence, the
// state updates (at most 26 bits) included.
//
// Each sequence is checked once before it is executed: its literals within
// the section's, its offset within the frame's output and the window, its
// end within the limit. A sequence that ends SLACK bytes short of the
// room and whose literals lie SLACK bytes short of their readable end is
// copied wide; the others exactly.
template <bool Write>
[[gnu::always_inline]] inline int run_sequences(decoder& d, const backward_reader& stream, size_t count,
                                                const literals& lits, const block_bounds& b) {
    backward_reader r = stream;
    uint32_t ll_state = fse::init_state(r, uint32_t(d.literal_length_log));
    uint32_t of_state = fse::init_state(r, uint32_t(d.offset_log));
    uint32_t ml_state = fse::init_state(r, uint32_t(d.match_length_log));
    uint32_t rep0 = d.repeat[0], rep1 = d.repeat[1], rep2 = d.repeat[2];

    // Positions count from the frame's start, so that the offset check
    // needs no subtraction.
    const uint64_t frame_start = b.frame_start;
    const uint64_t start = d.cursor - frame_start;
    uint64_t done = start;
    size_t literals_left = lits.count;
    const uint8_t* lit = lits.data;
    uint8_t* out = Write ? d.base + frame_start : nullptr;
    const uint64_t window = d.window;
    const uint64_t limit = b.limit - frame_start;
    // The last end of a sequence, and of its literals, that a wide copy may
    // take.
    const uint64_t fast_room = b.room - std::min<uint64_t>(b.room, SLACK);
    const uint64_t fast_end = std::min(limit, fast_room - std::min(fast_room, frame_start));
    const uint8_t* lit_fast_end = Write ? lits.readable_end - SLACK : nullptr;
    const uint8_t* lits_end = Write ? lits.data + lits.count : nullptr;
    uint32_t update_bits = 0;

    for (size_t left = count; left > 0; left--) {
        r.refill();
        const sequence_entry& ll = d.literal_lengths[ll_state];
        const sequence_entry& of = d.offsets[of_state];
        const sequence_entry& ml = d.match_lengths[ml_state];
        uint32_t of_bits = of.extra_bits, ml_bits = ml.extra_bits, ll_bits = ll.extra_bits;
        size_t offset;
        if (of_bits > 1) {
            offset = size_t(of.base_value) + take(r, of_bits) - 3;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = uint32_t(offset);
        } else {
            uint32_t which = of.base_value + take(r, of_bits) - 1 + (ll.base_value == 0);
            if (which == 0) {
                offset = rep0;
            } else {
                offset = which == 1 ? rep1 : which == 2 ? rep2 : size_t(rep0) - 1;
                if (which != 1) rep2 = rep1;
                rep1 = rep0;
                rep0 = uint32_t(offset);
            }
        }
        size_t match_length = ml.base_value + take(r, ml_bits);
        if (of_bits + ml_bits + ll_bits > 31) r.refill();
        size_t literal_length = ll.base_value + take(r, ll_bits);
        update_bits = ll.state_bits + ml.state_bits + of.state_bits;
        ll_state = ll.next_base + take(r, ll.state_bits);
        ml_state = ml.next_base + take(r, ml.state_bits);
        of_state = of.next_base + take(r, of.state_bits);

        uint64_t lit_end = done + literal_length;
        // An offset of 0 wraps to the top and fails too.
        if (offset - 1 >= std::min(lit_end, window)) return MALFORMED;
        uint64_t end = lit_end + match_length;
        if constexpr (Write) {
            // The fast path may read literals beyond the section's (within
            // their readable room): the count is checked after the loop.
            uint8_t* op = out + done;
            if (end <= fast_end && lit + literal_length <= lit_fast_end) {
                wide_copy(op, lit, literal_length);
                match_copy(op + literal_length, offset, match_length);
            } else {
                if (lit > lits_end || literal_length > size_t(lits_end - lit)) return MALFORMED;
                if (end > limit) return TOO_SMALL;
                std::memcpy(op, lit, literal_length);
                match_copy_exact(op + literal_length, offset, match_length);
            }
            lit += literal_length;
        } else {
            if (literal_length > literals_left) return MALFORMED;
            if (end > limit) return MALFORMED;
            literals_left -= literal_length;
        }
        done = end;
    }
    // The last sequence has no updates: the bits taken for them go back,
    // which no refill since makes exact.
    r.consumed -= update_bits;
    if constexpr (Write) {
        if (lit > lits_end) return MALFORMED;
        literals_left = size_t(lits_end - lit);
    }
    if (!r.exhausted_exactly()) return MALFORMED;
    d.repeat[0] = rep0;
    d.repeat[1] = rep1;
    d.repeat[2] = rep2;
    if (literals_left > limit - done) return Write ? TOO_SMALL : MALFORMED;
    if constexpr (Write) std::memcpy(out + done, lit, literals_left);
    done += literals_left;
    if (done - start > b.block_max) return MALFORMED;
    d.cursor = frame_start + done;
    return DONE;
}

// The write mode's loop twice over: compiled for processors with BMI2,
// whose three-operand shifts make each bit read a few instructions
// shorter, and for the others.
[[gnu::target("bmi2")]] int write_sequences_bmi2(decoder& d, const backward_reader& r, size_t count,
                                                 const literals& lits, const block_bounds& b) {
    return run_sequences<true>(d, r, count, lits, b);
}

int write_sequences(decoder& d, const backward_reader& r, size_t count, const literals& lits,
                    const block_bounds& b) {
    return run_sequences<true>(d, r, count, lits, b);
}

int count_sequences(decoder& d, const backward_reader& r, size_t count, const literals& lits,
                    const block_bounds& b) {
    return run_sequences<false>(d, r, count, lits, b);
}

}  // namespace

int decode_sequences(decoder& d, const uint8_t* p, size_t n, const literals& lits,
                     const block_bounds& b) {
    if (n < 1) return MALFORMED;
    size_t count;
    size_t at;
    if (p[0] < 128) {
        count = p[0];
        at = 1;
    } else if (p[0] < 255) {
        if (n < 2) return MALFORMED;
        count = size_t(p[0] - 128) << 8 | p[1];
        at = 2;
    } else {
        if (n < 3) return MALFORMED;
        count = 0x7F00 + read_u16(p + 1);
        at = 3;
    }
    if (count == 0) {
        if (at != n) return MALFORMED;
        uint64_t room = b.limit - d.cursor;
        bool write = d.base != nullptr;
        if (lits.count > room) return write ? TOO_SMALL : MALFORMED;
        if (lits.count > b.block_max) return MALFORMED;
        if (write) std::memcpy(d.base + d.cursor, lits.data, lits.count);
        d.cursor += lits.count;
        return DONE;
    }
    if (at >= n) return MALFORMED;
    uint32_t modes = p[at++];
    if (modes & 3) return MALFORMED;
    int64_t used = select_table(d, d.literal_lengths, &d.literal_length_log, modes >> 6,
                                {fse::predefined::literal_lengths, 35, 9, LITERAL_LENGTH_BASE, LITERAL_LENGTH_BITS}, p + at, n - at);
    if (used < 0) return MALFORMED;
    at += size_t(used);
    used = select_table(d, d.offsets, &d.offset_log, (modes >> 4) & 3,
                        {fse::predefined::offsets, 31, 8, nullptr, nullptr}, p + at, n - at);
    if (used < 0) return MALFORMED;
    at += size_t(used);
    used = select_table(d, d.match_lengths, &d.match_length_log, (modes >> 2) & 3,
                        {fse::predefined::match_lengths, 52, 9, MATCH_LENGTH_BASE, MATCH_LENGTH_BITS}, p + at, n - at);
    if (used < 0) return MALFORMED;
    at += size_t(used);
    backward_reader r;
    if (!r.init(p + at, n - at)) return MALFORMED;
    if (!d.base) return count_sequences(d, r, count, lits, b);
    return has_bmi2() ? write_sequences_bmi2(d, r, count, lits, b) : write_sequences(d, r, count, lits, b);
}

}  // namespace zef::zstd
