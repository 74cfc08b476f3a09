// The sequences section of a compressed block: the three decoding tables
// (predefined, RLE, FSE-described or repeated), then one bitstream that
// yields each sequence's offset, match length and literal length, each
// executed as soon as it is decoded: its literals copied to the cursor,
// then its match copied from earlier output.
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

struct table_kind {
    fse::predefined predefined;
    uint32_t largest_symbol;
    uint32_t largest_log;
};

// One of the three tables, by its 2-bit mode: 0 predefined, 1 RLE, 2 an
// FSE description, 3 the frame's previous table. Gives the bytes read
// from p, or -1 when malformed.
int64_t select_table(decoder& d, uint32_t* table, int32_t* log, uint32_t mode, table_kind k,
                     const uint8_t* p, size_t n) {
    switch (mode) {
    case 0: {
        uint32_t l = 0;
        fse::build_predefined(table, d.scratch, k.predefined, &l);
        *log = int32_t(l);
        return 0;
    }
    case 1:
        if (n < 1 || p[0] > k.largest_symbol) return -1;
        table[0] = p[0];
        *log = 0;
        return 1;
    case 2: {
        uint32_t symbols = 0, l = 0;
        size_t used = fse::read_counts(d.scratch, &symbols, &l, p, n, k.largest_symbol, k.largest_log);
        if (used == 0) return -1;
        fse::build_table(table, d.scratch, symbols, l);
        *log = int32_t(l);
        return int64_t(used);
    }
    default:
        return *log < 0 ? -1 : 0;
    }
}

inline void copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }
inline void copy8(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 8); }

// Copies n bytes forward in 16-byte steps, writing up to 15 bytes past the
// end; the areas may overlap when `to` lies at least 16 bytes before
// `from`, or `from` 16 or more bytes before `to`.
inline void wide_copy(uint8_t* to, const uint8_t* from, size_t n) {
    uint8_t* end = to + n;
    do {
        copy16(to, from);
        to += 16;
        from += 16;
    } while (to < end);
}

// A match with room for 16 bytes of overshoot. Offsets below 16 repeat
// the pattern: below 8 its first 8 bytes go one by one, after which a
// distance of a whole number of periods of at least 8 reads the same bytes
// in 8-byte steps.
inline void match_copy(uint8_t* op, size_t offset, size_t length) {
    const uint8_t* from = op - offset;
    if (offset >= 16) {
        wide_copy(op, from, length);
        return;
    }
    uint8_t* end = op + length;
    if (offset < 8) {
        for (int i = 0; i < 8; i++) op[i] = from[i];
        op += 8;
        size_t distance = offset * ((8 + offset - 1) / offset);
        from = op - distance;
    }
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

struct sequence {
    size_t literal_length;
    size_t match_length;
    size_t offset;
};

// Decoding and executing the sequences, in write mode or counting. The
// state order (literal lengths, offsets, match lengths at the start;
// literal lengths, match lengths, offsets for each update) and the repeat
// offsets follow RFC 8878.
template <bool Write>
int run_sequences(decoder& d, backward_reader& r, size_t count, const literals& lits,
                  const block_bounds& b) {
    const uint32_t* ll_table = d.literal_lengths;
    const uint32_t* of_table = d.offsets;
    const uint32_t* ml_table = d.match_lengths;
    uint32_t ll_state = fse::init_state(r, uint32_t(d.literal_length_log));
    uint32_t of_state = fse::init_state(r, uint32_t(d.offset_log));
    uint32_t ml_state = fse::init_state(r, uint32_t(d.match_length_log));
    uint32_t rep0 = d.repeat[0], rep1 = d.repeat[1], rep2 = d.repeat[2];

    uint64_t start = d.cursor;
    uint64_t cursor = d.cursor;
    size_t literals_left = lits.count;
    const uint8_t* lit = lits.data;
    uint8_t* base = d.base;
    uint64_t window = d.window;

    for (size_t i = 0; i < count; i++) {
        r.refill();
        uint32_t ll_entry = ll_table[ll_state];
        uint32_t of_entry = of_table[of_state];
        uint32_t ml_entry = ml_table[ml_state];
        uint32_t of_code = fse::entry_symbol(of_entry);
        uint32_t ml_code = fse::entry_symbol(ml_entry);
        uint32_t ll_code = fse::entry_symbol(ll_entry);
        // The length codes are within their tables' symbols by the tables'
        // own checks; the offset table may hold code 31, which no offset
        // fits.
        if (of_code > MAX_OFFSET_CODE) return MALFORMED;
        uint64_t offset_value = (uint64_t(1) << of_code) + r.read(of_code);
        size_t match_length = MATCH_LENGTH_BASE[ml_code] + size_t(r.read(MATCH_LENGTH_BITS[ml_code]));
        r.refill();
        size_t literal_length =
            LITERAL_LENGTH_BASE[ll_code] + size_t(r.read(LITERAL_LENGTH_BITS[ll_code]));

        size_t offset;
        if (offset_value > 3) {
            offset = size_t(offset_value - 3);
            rep2 = rep1;
            rep1 = rep0;
            rep0 = uint32_t(offset);
        } else {
            uint32_t which = uint32_t(offset_value) - 1 + (literal_length == 0);
            if (which == 0) {
                offset = rep0;
            } else {
                offset = which == 1 ? rep1 : which == 2 ? rep2 : size_t(rep0) - 1;
                if (which != 1) rep2 = rep1;
                rep1 = rep0;
                rep0 = uint32_t(offset);
            }
        }

        if (i + 1 < count) {
            ll_state = fse::next_state(r, ll_entry);
            ml_state = fse::next_state(r, ml_entry);
            of_state = fse::next_state(r, of_entry);
        }

        if (literal_length > literals_left) return MALFORMED;
        if (offset == 0 || offset > cursor + literal_length - b.frame_start || offset > window)
            return MALFORMED;
        if (match_length + literals_left > b.limit - cursor) return Write ? TOO_SMALL : MALFORMED;
        if constexpr (Write) {
            uint8_t* op = base + cursor;
            // The wall a wide copy must stay 16 bytes short of: the unread
            // literals when they lie in the output, else the limit.
            const uint8_t* wall = lits.in_output ? lit + literal_length : base + b.limit;
            if (op + literal_length + match_length + 16 <= wall &&
                lit + literal_length + 16 <= lits.readable_end) {
                wide_copy(op, lit, literal_length);
                match_copy(op + literal_length, offset, match_length);
            } else {
                std::memmove(op, lit, literal_length);
                match_copy_exact(op + literal_length, offset, match_length);
            }
        }
        if constexpr (Write) lit += literal_length;
        literals_left -= literal_length;
        cursor += literal_length + match_length;
    }
    if (!r.exhausted_exactly()) return MALFORMED;
    d.repeat[0] = rep0;
    d.repeat[1] = rep1;
    d.repeat[2] = rep2;
    if (literals_left > b.limit - cursor) return Write ? TOO_SMALL : MALFORMED;
    if constexpr (Write) std::memmove(base + cursor, lit, literals_left);
    cursor += literals_left;
    if (cursor - start > b.block_max) return MALFORMED;
    d.cursor = cursor;
    return DONE;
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
        if (write) std::memmove(d.base + d.cursor, lits.data, lits.count);
        d.cursor += lits.count;
        return DONE;
    }
    if (at >= n) return MALFORMED;
    uint32_t modes = p[at++];
    if (modes & 3) return MALFORMED;
    int64_t used = select_table(d, d.literal_lengths, &d.literal_length_log, modes >> 6,
                                {fse::predefined::literal_lengths, 35, 9}, p + at, n - at);
    if (used < 0) return MALFORMED;
    at += size_t(used);
    used = select_table(d, d.offsets, &d.offset_log, (modes >> 4) & 3,
                        {fse::predefined::offsets, 31, 8}, p + at, n - at);
    if (used < 0) return MALFORMED;
    at += size_t(used);
    used = select_table(d, d.match_lengths, &d.match_length_log, (modes >> 2) & 3,
                        {fse::predefined::match_lengths, 52, 9}, p + at, n - at);
    if (used < 0) return MALFORMED;
    at += size_t(used);
    backward_reader r;
    if (!r.init(p + at, n - at)) return MALFORMED;
    return d.base ? run_sequences<true>(d, r, count, lits, b)
                  : run_sequences<false>(d, r, count, lits, b);
}

}  // namespace zef::zstd
