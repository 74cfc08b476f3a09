/*
 * Checks the conversions between UTF-8, UTF-16, Windows-1251 and the runtime's strings, which
 * store 1, 2 or 4 bytes a code point. Most UTF-8 decoding checks go through one helper that turns
 * a thrown language error into a plain result, so accepted and refused input are compared alike.
 * The encoding checks call the routines directly and look at sizes, limits and terminators. Seeded
 * random runs and a comparison with Python then cover far more sequences than the tables, and
 * their expectations allow for the dropped byte order mark and the refused U+FFFE.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/text_codecs.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class unicode_test : public ::testing::Test {
protected:
    void SetUp() override { ensure_runtime(); }
};

using bytes = std::vector<uint8_t>;

// When ok is false, only error has meaning and the other fields keep their empty values. left
// counts the bytes of a cut-off sequence at the end of the input.
struct decoded {
    bool ok;
    std::vector<uint32_t> cps;
    uint32_t unit;
    uint32_t left;
    err error;
};

// With want_left false the decoder gets a null pointer for the rest, which turns a cut-off
// sequence at the end into an error.
decoded decode(const bytes& in, bool lines = false, bool want_left = true) {
    decoded d{true, {}, 0, 0, err{}};
    try {
        uint32_t left = 0;
        node n = unicode::utf8_to_string(in.data(), uint32_t(in.size()), nullptr,
                                         want_left ? &left : nullptr, lines);
        cell s{TYPE_STRING, 0, n, 0};
        d.cps = code_points(s);
        d.unit = unit_of(s);
        d.left = left;
    } catch (const unwind&) {
        d.ok = false;
        d.error = last_error.id;
    }
    return d;
}

}  // namespace

TEST_F(unicode_test, decoding_keeps_the_narrowest_unit_and_widens_on_demand) {
    // The unit follows the widest code point: E9h fits in 1 byte, 20ACh needs 2 and 1F600h needs
    // 4. The rows that mix them make the decoder widen text it has already stored. A leading EF BB
    // BF gives no code point.
    struct row {
        bytes in;
        std::vector<uint32_t> cps;
        uint32_t unit;
    } rows[] = {
        {{0xEF, 0xBB, 0xBF}, {}, 1},
        {{0xEF, 0xBB, 0xBF, 0x41}, {0x41}, 1},
        {{0xC3, 0xA9}, {0xE9}, 1},
        {{0xC3, 0xA9, 0xE2, 0x82, 0xAC}, {0xE9, 0x20AC}, 2},
        {{0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, {0xE9, 0x20AC, 0x1F600}, 4},
        {{0x61, 0xF0, 0x9F, 0x98, 0x80, 0x62}, {0x61, 0x1F600, 0x62}, 4},
        {{0xEF, 0xBF, 0xBD}, {0xFFFD}, 2},
    };
    for (const row& r : rows) {
        decoded d = decode(r.in);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.cps, r.cps);
        EXPECT_EQ(d.unit, r.unit);
        EXPECT_EQ(d.left, 0u);
    }
}

// Overlong forms and surrogates are refused like any malformed input, as
// is U+FFFE, the decoder's own marker.
TEST_F(unicode_test, malformed_sequences_raise_invalid_utf8) {
    // ED B0 80 would be U+DC00 and ED A0 80 U+D800, both surrogates. F4 90 80 80 would be 110000h,
    // one past the last code point. A lone 80 is a continuation byte without a lead, and C3 41 is
    // a lead without its continuation.
    const bytes bad[] = {
        {0xED, 0xB0, 0x80}, {0xED, 0xA0, 0x80}, {0xEF, 0xBF, 0xBE}, {0xC0, 0x80},
        {0xC1, 0xBF},       {0xE0, 0x80, 0x80}, {0xF0, 0x80, 0x80, 0x80},
        {0xF4, 0x90, 0x80, 0x80}, {0xF8, 0x88, 0x80, 0x80, 0x80}, {0x80},
        {0x41, 0xC3, 0x41}, {0xFF},
    };
    for (const bytes& in : bad) {
        decoded d = decode(in);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, err::access_invalid_utf8);
        // The argument holds the bytes from the bad sequence on.
        EXPECT_EQ(type_of(&last_error.args[0]), TYPE_BINARY);
    }
}

TEST_F(unicode_test, a_sequence_cut_off_at_the_end_is_left_for_the_next_chunk) {
    decoded d = decode({0x61, 0xE2, 0x82});
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.cps, std::vector<uint32_t>{0x61});
    // E2 82 still lacks its third byte, so both bytes are handed back and only the 61h before them
    // is decoded.
    EXPECT_EQ(d.left, 2u);
    // Without a caller to take the rest, the cut-off bytes are an error.
    EXPECT_FALSE(decode({0x61, 0xE2, 0x82}, false, false).ok);
    // A cut-off sequence that is already wrong is an error at once.
    EXPECT_FALSE(decode({0x61, 0xE2, 0x41}).ok);
}

TEST_F(unicode_test, line_ends_convert_when_asked) {
    EXPECT_EQ(decode({'a', '\r', '\n', 'b'}, true).cps, (std::vector<uint32_t>{'a', '\n', 'b'}));
    // A CR without an LF after it also becomes one LF, even as the last byte of the input.
    EXPECT_EQ(decode({'a', '\r', 'b'}, true).cps, (std::vector<uint32_t>{'a', '\n', 'b'}));
    EXPECT_EQ(decode({'a', '\r'}, true).cps, (std::vector<uint32_t>{'a', '\n'}));
    EXPECT_EQ(decode({'a', '\r', '\n', 'b'}, false).cps,
              (std::vector<uint32_t>{'a', '\r', '\n', 'b'}));
}

TEST_F(unicode_test, fast_decoder_consumes_a_bad_lead_byte_alone) {
    const uint8_t in[] = {0x80, 0x41, 0xE2, 0x82};
    int32_t cp;
    // Stepping over one byte lets the reader pick up again at the 41h right after the bad 80h.
    const uint8_t* p = unicode::fast_decode_utf8_char(in, in + 4, cp);
    EXPECT_EQ(cp, -1);
    EXPECT_EQ(p, in + 1);
    p = unicode::fast_decode_utf8_char(p, in + 4, cp);
    EXPECT_EQ(cp, 0x41);
    // A sequence cut short by the end stops at the end.
    p = unicode::fast_decode_utf8_char(p, in + 4, cp);
    EXPECT_EQ(cp, -1);
    EXPECT_EQ(p, in + 4);
    // Bad input counts too: 80, 41 and the cut-off E2 82 are one character each, which makes 3.
    // Skipping two of them therefore stops at the E2.
    EXPECT_EQ(unicode::utf8_length(in, in + 4), 3u);
    EXPECT_EQ(unicode::utf8_skip(in, in + 4, 2), in + 2);
}

TEST_F(unicode_test, single_code_point_encoders) {
    uint8_t out[4];
    struct row {
        uint32_t cp;
        uint32_t size;
    } rows[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}};
    // The rows sit on both sides of each change in size, such as 7FFh with 2 bytes and 800h with
    // 3.
    for (const row& r : rows) {
        EXPECT_EQ(unicode::utf8_char_size(r.cp), r.size);
        EXPECT_EQ(unicode::encode_utf8(r.cp, out), r.size);
    }
    // A code point past 10FFFFh raises an error here, while the UTF-16 encoder below reports it by
    // returning 0.
    EXPECT_THROW(unicode::encode_utf8(0x110000, out), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_char);
    // 20ACh encodes as E2 82 AC. With room for 2 bytes the sequence is cut in the middle, so the
    // output need not be valid UTF-8 by itself.
    EXPECT_EQ(unicode::encode_utf8_limited(0x20AC, out, 2), 2u);
    EXPECT_EQ(out[0], 0xE2);
    EXPECT_EQ(out[1], 0x82);
    char16_t u[2];
    // 1F600h less 10000h is F600h. Its upper ten bits, 3Dh, give D83D and its lower ten, 200h,
    // give DE00.
    EXPECT_EQ(unicode::encode_utf16(0x1F600, u), 2u);
    EXPECT_EQ(u[0], 0xD83D);
    EXPECT_EQ(u[1], 0xDE00);
    EXPECT_EQ(unicode::encode_utf16(0x110000, u), 0u);
    // The length comes from the lead byte alone and says nothing about validity: F8 and C0 get a
    // length although the decoder refuses both. A continuation byte gives 0.
    EXPECT_EQ(unicode::utf8_lead_length(0xF8), 4u);
    EXPECT_EQ(unicode::utf8_lead_length(0x80), 0u);
    EXPECT_EQ(unicode::utf8_lead_length(0xC0), 2u);
}

TEST_F(unicode_test, strings_to_utf16) {
    cell s = make_string_from({0x1F600});
    // Going in, -1 sets no limit. Coming out, count holds the UTF-16 units written without the
    // closing zero, so one code point above FFFFh gives 2.
    int32_t count = -1;
    const char16_t* u = unicode::to_utf16(&s, count, false);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(u[0], 0xD83D);
    EXPECT_EQ(u[1], 0xDE00);
    EXPECT_EQ(u[2], 0);

    cell t = make_string("a\n");
    count = -1;
    u = unicode::to_utf16(&t, count, true);
    // The LF grows to CR LF, which makes 3 units. The comparison below reads a fourth to check the
    // closing zero.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::u16string(u, 4), std::u16string(u"a\r\n\0", 4));

    cell big = make_string_from({0x41, 0x110000});
    count = -1;
    // 110000h has no UTF-16 form, and the failure comes back as a null pointer instead of a thrown
    // error.
    EXPECT_EQ(unicode::to_utf16(&big, count, false), nullptr);
}

TEST_F(unicode_test, utf16_input_picks_its_unit_and_refuses_lone_surrogates) {
    // The length passed is in 16-bit units, not bytes, although the data pointer is a byte
    // pointer.
    auto from16 = [](std::u16string in, bool lines) {
        node n = unicode::utf16_to_string(reinterpret_cast<const uint8_t*>(in.data()),
                                          uint32_t(in.size()), nullptr, lines);
        return cell{TYPE_STRING, 0, n, 0};
    };
    cell a = from16(u"a\rb", true);
    // A lone CR is expected to vanish here, whereas the UTF-8 decoder turns it into an LF.
    EXPECT_EQ(utf8_of(a), "ab");
    EXPECT_EQ(unit_of(a), 1u);
    EXPECT_EQ(unit_of(from16(u"a\u20AC", false)), 2u);
    cell e = from16(u"x\U0001F600", false);
    EXPECT_EQ(unit_of(e), 4u);
    EXPECT_EQ(code_points(e), (std::vector<uint32_t>{'x', 0x1F600}));

    // A high surrogate before an ordinary unit, a high surrogate at the very end, and a low
    // surrogate with no high one before it.
    const std::u16string lone[] = {std::u16string{char16_t(0xD83D), u'A'},
                                   std::u16string{char16_t(0xD83D)},
                                   std::u16string{u'A', char16_t(0xDE00)}};
    for (const std::u16string& in : lone) {
        EXPECT_THROW(from16(in, false), unwind);
        EXPECT_EQ(last_error.id, err::script_invalid_char);
    }
}

TEST_F(unicode_test, strings_to_utf8_with_limits) {
    cell s = make_string("a\xC3\xA9\xE2\x82\xAC\n");
    // count changes its meaning across the call: going in it limits the code points, here to 2,
    // and coming out it is the size in bytes, here 3, since the second character takes two.
    int32_t count = 2;
    const char* text = unicode::to_utf8(&s, count);
    EXPECT_EQ(std::string(text, size_t(count)), "a\xC3\xA9");
    count = -1;
    text = unicode::to_utf8_lines(&s, count, true);
    EXPECT_EQ(std::string(text), "a\xC3\xA9\xE2\x82\xAC\r\n");

    uint8_t out[16] = {};
    // The limit of 4 is in bytes and may fall inside a character: a, C3 A9 and then just the first
    // byte of the three-byte euro sign.
    EXPECT_EQ(unicode::to_utf8_limited(&s, out, 4, -1, true), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "a\xC3\xA9\xE2");
    EXPECT_EQ(unicode::to_utf8_into(&s, out, 1, true), 1u);
    // out[1] still held C3 from the call before, so reading back a bare "a" also shows that a
    // closing zero was written.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "a");
}

TEST_F(unicode_test, widening_in_place_keeps_the_text) {
    cell s = make_string("abc");
    // The next widening starts from the buffer returned here, while s must still reach the same
    // text through its own cell.
    memory::series_buffer* b = unicode::widen_1_to_2(series_buffer_of(&s));
    EXPECT_EQ(b->unit(), 2u);
    EXPECT_EQ(utf8_of(s), "abc");
    b = unicode::widen_2_to_4(b);
    EXPECT_EQ(b->unit(), 4u);
    EXPECT_EQ(utf8_of(s), "abc");
    cell t = make_string(std::string(100, 'x'));
    unicode::widen_1_to_4(series_buffer_of(&t));
    EXPECT_EQ(utf8_of(t), std::string(100, 'x'));
    // Room for one more unit of the new width is always left.
    EXPECT_GE(series_buffer_of(&t)->size, 404u);
}

TEST_F(unicode_test, windows_1251_decodes_through_its_code_page) {
    // C0 maps to U+0410 and 88 to U+20AC. 98, which has no character in the code page, passes
    // through as U+0098.
    const uint8_t in[] = {0x41, 0xC0, 0x98, 0x88, '\r', '\n'};
    node n = unicode::cp1251_to_string(in, sizeof in, nullptr, true);
    EXPECT_EQ(code_points(cell{TYPE_STRING, 0, n, 0}),
              (std::vector<uint32_t>{0x41, 0x410, 0x98, 0x20AC, '\n'}));
}

// Random bytes never crash the decoder: they decode or raise the error,
// and what decodes encodes back to the same bytes.
TEST_F(unicode_test, fuzz_random_bytes_decode_or_fail_cleanly) {
    std::mt19937 rng(12345);
    const uint8_t alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xFF, 0xA0, 0x90};
    int decoded_ok = 0;
    for (int round = 0; round < 20000; round++) {
        bytes in(rng() % 24);
        // Half of the bytes come from the alphabet of lead, continuation and boundary bytes.
        // Evenly random bytes would seldom form a longer valid sequence.
        for (uint8_t& b : in) b = (rng() & 1) ? alphabet[rng() % sizeof alphabet] : uint8_t(rng());
        // No rest is asked for, so a cut-off end is an error. Otherwise such input would decode
        // without its last bytes and fail the comparison below.
        decoded d = decode(in, false, false);
        if (!d.ok) {
            ASSERT_EQ(d.error, err::access_invalid_utf8);
            continue;
        }
        decoded_ok++;
        cell s = make_string_from(d.cps);
        std::string back = utf8_of(s);
        bytes expected = in;
        if (in.size() > 2 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF)
            expected.erase(expected.begin(), expected.begin() + 3);
        ASSERT_EQ(bytes(back.begin(), back.end()), expected);
    }
    // Guards against a run in which nearly everything is refused and the round trip is hardly
    // tested.
    EXPECT_GT(decoded_ok, 100);
}

TEST_F(unicode_test, fuzz_valid_text_round_trips) {
    std::mt19937 rng(777);
    for (int round = 0; round < 5000; round++) {
        std::vector<uint32_t> cps(rng() % 40);
        for (uint32_t& cp : cps) {
            // Each case has a higher upper bound, so encodings of 1 to 4 bytes all come up often.
            // The last one ends at 10FFFFh.
            switch (rng() % 4) {
                case 0: cp = rng() % 0x80; break;
                case 1: cp = rng() % 0x800; break;
                case 2: cp = rng() % 0x10000; break;
                default: cp = 0x10000 + rng() % 0x100000; break;
            }
            // Surrogates and U+FFFE are refused by the decoder, so a space takes their place.
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE) cp = 0x20;
        }
        // At the start, U+FEFF encodes as EF BB BF and would be dropped as a byte order mark,
        // leaving one code point too few.
        if (!cps.empty() && cps[0] == 0xFEFF) cps[0] = 0x20;
        std::string text = utf8_of(make_string_from(cps));
        decoded d = decode(bytes(text.begin(), text.end()));
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.cps, cps);
    }
}

// python3's strict UTF-8 decoder is the oracle for every 2-byte sequence,
// every 3-byte sequence with a lead of E0h-EFh and a trailing 80h, and a
// sample of 4-byte sequences.
TEST_F(unicode_test, decoder_agrees_with_python) {
    // Each output line holds the sequence in hex, a space, and then either the code points in hex
    // joined by commas or a dash for a refusal. For example, c3a9 is answered with e9.
    const char* script =
        "import random\n"
        "random.seed(5)\n"
        "seqs=[bytes([a,b]) for a in range(256) for b in range(256)]\n"
        "seqs+=[bytes([a,b,0x80]) for a in range(0xE0,0xF0) for b in range(256)]\n"
        "seqs+=[bytes([random.choice([0xF0,0xF1,0xF3,0xF4,0xF5]),random.randrange(0x70,0xC0),"
        "random.randrange(0x70,0xC0),random.randrange(0x70,0xC0)]) for _ in range(20000)]\n"
        "out=[]\n"
        "for s in seqs:\n"
        "    try:\n"
        "        t=s.decode('utf-8')\n"
        "        out.append(s.hex()+' '+','.join('%x'%ord(c) for c in t))\n"
        "    except UnicodeDecodeError:\n"
        "        out.append(s.hex()+' -')\n"
        "print('\\n'.join(out))\n";
    FILE* f = std::fopen("/tmp/zef_utf8_oracle.py", "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script, f);
    std::fclose(f);
    FILE* p = popen("python3 /tmp/zef_utf8_oracle.py 2>/dev/null", "r");
    if (!p) GTEST_SKIP() << "python3 is not available";
    std::string all;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0) all.append(chunk, got);
    // popen starts a shell, so it succeeds even where python3 is not installed. That shows up
    // here, as a failing exit status or as empty output.
    if (pclose(p) != 0 || all.empty()) GTEST_SKIP() << "python3 is not available";

    std::istringstream lines(all);
    std::string hex, expect;
    int checked = 0;
    while (lines >> hex >> expect) {
        bytes in;
        for (size_t i = 0; i < hex.size(); i += 2) in.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        std::vector<uint32_t> cps;
        bool valid = expect != "-";
        if (valid) {
            std::stringstream parts(expect);
            std::string item;
            while (std::getline(parts, item, ',')) cps.push_back(uint32_t(std::stoul(item, nullptr, 16)));
        }
        // U+FFFE is the decoder's marker, refused on purpose.
        for (uint32_t cp : cps)
            if (cp == 0xFFFE) valid = false;
        // A leading byte order mark is dropped.
        if (valid && in.size() > 2 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) cps.erase(cps.begin());
        // Python's strict decoder refuses a cut-off sequence, so no rest is asked for and both
        // sides treat it as an error.
        decoded d = decode(in, false, false);
        ASSERT_EQ(d.ok, valid) << hex;
        if (valid) {
            ASSERT_EQ(d.cps, cps) << hex;
        }
        // The fast decoder reads a single valid sequence whole.
        if (valid && cps.size() == 1) {
            // Two ASCII bytes such as 41 42 decode to two code points and do not get here, since
            // the fast decoder would stop after the first.
            int32_t cp;
            const uint8_t* end = unicode::fast_decode_utf8_char(in.data(), in.data() + in.size(), cp);
            ASSERT_EQ(cp, int32_t(cps[0])) << hex;
            ASSERT_EQ(end, in.data() + in.size()) << hex;
        }
        checked++;
    }
    // The script makes 65536 two-byte, 4096 three-byte and 20000 four-byte sequences, 89632 in
    // total. A much lower count means its output was cut short.
    EXPECT_GT(checked, 80000);
}
