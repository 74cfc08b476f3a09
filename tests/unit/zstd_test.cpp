// The Zstandard codec: the encoder's frame layout and capacity rule, the
// decoder on hand-made frames for the edge cases, both ways against the
// zstd command, count mode against write mode, and damaged frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/codecs/zstd.h"
#include "runtime/codecs/zstd_decoder.h"
#include "runtime/codecs/zstd_xxh64.h"
#include "tests/unit/zstd_corpus.h"

using namespace zef;
using zef::zstd_corpus::bytes;

namespace {

constexpr uint32_t MAGIC = 0xFD2FB528;
constexpr uint32_t BLOCK = 131072;

bytes compressed(const bytes& data, int level) {
    size_t size = 0;
    EXPECT_EQ(zstd::compress(nullptr, 0, data.data(), data.size(), level, &size), 1);
    bytes frame(size);
    EXPECT_EQ(zstd::compress(frame.data(), frame.size(), data.data(), data.size(), level, &size), 0);
    frame.resize(size);
    return frame;
}

// As the decompress native drives the codec: the size query, then one
// call with a destination of that size.
std::optional<bytes> decoded(const bytes& frame) {
    size_t size = 0;
    int r = zstd::decompress(nullptr, 0, frame.data(), frame.size(), &size);
    if (r == 0 && size == 0) return bytes{};
    if (r != 1) return std::nullopt;
    bytes out(size);
    size_t written = 0;
    r = zstd::decompress(out.data(), out.size(), frame.data(), frame.size(), &written);
    if (r != 0) return std::nullopt;
    EXPECT_EQ(written, size);
    return out;
}

// The frame walker's own answer in one mode: the size, or -result.
int64_t walked(const bytes& frame, bool force_count) {
    zstd::decoder d;
    uint64_t size = 0;
    int r = zstd::decode_frames(d, frame.data(), frame.size(), nullptr, 0, &size, force_count);
    return r == 0 ? int64_t(size) : -r;
}

// Hand-made frames, built field by field.
struct frame_builder {
    bytes b;
    frame_builder& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    frame_builder& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    frame_builder& u24(uint32_t v) { return u16(v).u8(v >> 16); }
    frame_builder& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    frame_builder& raw(const bytes& data) {
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    // Single_Segment with a 4-byte content size.
    frame_builder& header_sized(uint32_t content, bool checksum = false) {
        return u32(MAGIC).u8(0xA0 | (checksum ? 4 : 0)).u32(content);
    }
    // A window of 2^(10 + exponent) and no content size.
    frame_builder& header_unsized(uint32_t exponent = 7) { return u32(MAGIC).u8(0x00).u8(exponent << 3); }
    frame_builder& raw_block(const bytes& data, bool last) {
        return u24(uint32_t(data.size()) << 3 | (last ? 1 : 0)).raw(data);
    }
    frame_builder& rle_block(uint8_t byte, uint32_t size, bool last) {
        return u24(size << 3 | 2 | (last ? 1 : 0)).u8(byte);
    }
    frame_builder& compressed_block(const bytes& body, bool last) {
        return u24(uint32_t(body.size()) << 3 | 4 | (last ? 1 : 0)).raw(body);
    }
};

// A compressed block of raw literals and no sequences.
bytes literals_only(const bytes& literals) {
    frame_builder f;
    f.u8(uint32_t(literals.size()) << 3).raw(literals).u8(0);
    return f.b;
}

bytes text_of(const char* s) { return bytes(s, s + std::strlen(s)); }

}  // namespace

TEST(zstd_encoder, frame_layout_and_capacity_bound) {
    // An empty source: capacity 13, a 9-byte frame, descriptor 0x20,
    // content size 0, one empty last raw block.
    size_t size = 0;
    EXPECT_EQ(zstd::compress(nullptr, 0, nullptr, 0, -1, &size), 1);
    EXPECT_EQ(size, 13u);
    bytes empty = compressed({}, -1);
    EXPECT_EQ(empty, (bytes{0x28, 0xB5, 0x2F, 0xFD, 0x20, 0x00, 0x01, 0x00, 0x00}));

    bytes three_hundred = zstd_corpus::text(300, 1);
    bytes frame = compressed(three_hundred, 3);
    EXPECT_EQ(frame[4], 0x60);
    EXPECT_EQ(frame[5], 44);
    EXPECT_EQ(frame[6], 0);
    EXPECT_EQ(decoded(frame), three_hundred);

    // One byte below the bound gives 1 and the bound, however well the
    // data would compress; at the bound it compresses.
    struct sized {
        size_t length;
        uint8_t fill;
    };
    for (sized s : {sized{0, 0}, sized{1, 7}, sized{300, 0}, sized{BLOCK, 0}, sized{BLOCK + 1, 1},
                    sized{3 * BLOCK + 5, 0}}) {
        bytes data(s.length, s.fill);
        size_t blocks = s.length == 0 ? 1 : (s.length + BLOCK - 1) / BLOCK;
        size_t bound = s.length + 3 * blocks + 10;
        bytes out(bound);
        size_t got = 0;
        EXPECT_EQ(zstd::compress(out.data(), bound - 1, data.data(), s.length, 19, &got), 1) << s.length;
        EXPECT_EQ(got, bound) << s.length;
        EXPECT_EQ(zstd::compress(out.data(), bound, data.data(), s.length, 19, &got), 0) << s.length;
        out.resize(got);
        EXPECT_EQ(decoded(out), data) << s.length;
    }
    // Incompressible data fits the bound exactly, in any number of blocks.
    for (size_t n : {size_t(100), size_t(BLOCK), size_t(2 * BLOCK + 3)}) {
        bytes data = zstd_corpus::noise(n, 11);
        size_t bound = n + 3 * ((n + BLOCK - 1) / BLOCK) + 10;
        bytes out(bound);
        size_t got = 0;
        EXPECT_EQ(zstd::compress(out.data(), bound, data.data(), n, 1, &got), 0) << n;
        out.resize(got);
        EXPECT_EQ(decoded(out), data) << n;
    }
}

TEST(zstd_decoder, declared_sizes_are_checked_before_they_are_trusted) {
    // 20 bytes that declare 1 GiB: the blocks can give 256 KiB at most.
    frame_builder huge;
    huge.header_sized(1u << 30).rle_block('a', BLOCK, false).rle_block('b', BLOCK, false).raw_block({}, true);
    ASSERT_EQ(huge.b.size(), 20u);
    size_t size = 99;
    EXPECT_EQ(zstd::decompress(nullptr, 0, huge.b.data(), huge.b.size(), &size), 2);
    EXPECT_EQ(compression::zstd_decompress_new(huge.b.data(), huge.b.size(), nullptr), nullptr);

    // 20 MiB declared: not taken on trust, so the query counts every block,
    // and the answer is the real size.
    constexpr uint32_t MIB20 = 20u << 20;
    frame_builder big;
    big.header_sized(MIB20);
    for (uint32_t i = 0; i < MIB20 / BLOCK; i++) big.rle_block(uint8_t(i), BLOCK, i + 1 == MIB20 / BLOCK);
    EXPECT_EQ(zstd::decompress(nullptr, 0, big.b.data(), big.b.size(), &size), 1);
    EXPECT_EQ(size, MIB20);
    size_t got = 0;
    uint8_t* out = compression::zstd_decompress_new(big.b.data(), big.b.size(), &got);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(got, MIB20);
    bool right = true;
    for (uint32_t i = 0; i < MIB20; i += 4099) right = right && out[i] == uint8_t(i / BLOCK);
    EXPECT_TRUE(right);
    compression::free_buffer(out);

    // The same declaration over blocks that could give 20 MiB but give
    // less: the header walk would trust it, the counting pass refuses it.
    frame_builder short_of_it;
    short_of_it.header_sized(MIB20);
    for (uint32_t i = 0; i + 1 < MIB20 / BLOCK; i++) short_of_it.rle_block('z', BLOCK, false);
    short_of_it.compressed_block(literals_only(text_of("tail")), true);
    EXPECT_EQ(walked(short_of_it.b, false), int64_t(MIB20));
    EXPECT_EQ(walked(short_of_it.b, true), -2);
    EXPECT_EQ(zstd::decompress(nullptr, 0, short_of_it.b.data(), short_of_it.b.size(), &size), 2);
}

TEST(zstd_decoder, frames_from_the_edge_list) {
    // A sized frame, a skippable frame, a second frame: the contents
    // concatenated.
    frame_builder two;
    two.header_sized(5).raw_block(text_of("hello"), true);
    two.u32(0x184D2A53).u32(3).u8(1).u8(2).u8(3);
    two.header_unsized().raw_block(text_of(", "), false).compressed_block(literals_only(text_of("world")), true);
    EXPECT_EQ(decoded(two.b), text_of("hello, world"));

    // A non-zero dictionary id, a reserved bit, a window above 2^31.
    frame_builder dictionary;
    dictionary.u32(MAGIC).u8(0x21).u8(7).u8(0).raw_block({}, true);
    frame_builder reserved;
    reserved.u32(MAGIC).u8(0x28).u8(0).raw_block({}, true);
    frame_builder window;
    window.header_unsized(22).raw_block(text_of("x"), true);
    for (const bytes* bad : {&dictionary.b, &reserved.b, &window.b}) {
        size_t size = 0;
        EXPECT_EQ(zstd::decompress(nullptr, 0, bad->data(), bad->size(), &size), 2);
    }
    frame_builder widest;
    widest.header_unsized(21).raw_block(text_of("x"), true);
    EXPECT_EQ(decoded(widest.b), text_of("x"));

    // Empty content: the frame is valid, zstd_decompress_new still gives
    // null; the empty input itself is malformed.
    bytes empty = compressed({}, 3);
    EXPECT_EQ(decoded(empty), bytes{});
    size_t size = 7;
    EXPECT_EQ(compression::zstd_decompress_new(empty.data(), empty.size(), &size), nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(zstd::decompress(nullptr, 0, empty.data(), 0, &size), 2);

    // A wrong checksum passes the query (which skips it) and fails in
    // write mode.
    bytes content = text_of("checked content");
    frame_builder checked;
    checked.header_sized(uint32_t(content.size()), true).raw_block(content, true);
    checked.u32(uint32_t(xxh64::digest(content.data(), content.size())));
    EXPECT_EQ(decoded(checked.b), content);
    checked.b.back() ^= 1;
    EXPECT_EQ(zstd::decompress(nullptr, 0, checked.b.data(), checked.b.size(), &size), 1);
    bytes out(size);
    EXPECT_EQ(zstd::decompress(out.data(), out.size(), checked.b.data(), checked.b.size(), &size), 2);

    // A raw block larger than the destination, no content size: 1 and the
    // size, and the retry succeeds.
    bytes long_block = zstd_corpus::text(5000, 3);
    frame_builder unsized;
    unsized.header_unsized().raw_block(long_block, true);
    out.assign(100, 0);
    EXPECT_EQ(zstd::decompress(out.data(), out.size(), unsized.b.data(), unsized.b.size(), &size), 1);
    EXPECT_EQ(size, long_block.size());
    out.assign(size, 0);
    EXPECT_EQ(zstd::decompress(out.data(), out.size(), unsized.b.data(), unsized.b.size(), &size), 0);
    EXPECT_EQ(out, long_block);
    // With a content size, outgrowing it is malformed, not a small
    // destination.
    frame_builder liar;
    liar.header_sized(10).raw_block(long_block, true);
    EXPECT_EQ(zstd::decompress(nullptr, 0, liar.b.data(), liar.b.size(), &size), 2);

    // RLE literals and RLE tables, a match at offset 1; then raw literals
    // with the previous block's tables repeated, a match at offset 4.
    frame_builder repeated;
    repeated.header_sized(24)
        .compressed_block({0x21, 'a', 0x01, 0x54, 4, 2, 5, 0x04}, false)
        .compressed_block({0x20, 'b', 'b', 'b', 'b', 0x01, 0xFC, 0x07}, true);
    EXPECT_EQ(decoded(repeated.b), text_of("aaaaaaaaaaaabbbbbbbbbbbb"));
    EXPECT_EQ(walked(repeated.b, true), 24);
    // Repeated tables in a frame's first block have nothing to repeat.
    frame_builder nothing_to_repeat;
    nothing_to_repeat.header_sized(12).compressed_block({0x20, 'b', 'b', 'b', 'b', 0x01, 0xFC, 0x07}, true);
    EXPECT_EQ(walked(nothing_to_repeat.b, true), -2);

    // Treeless literals in the first compressed block: no tree to reuse.
    frame_builder treeless;
    treeless.header_unsized().compressed_block({0x13, 0x40, 0x00, 0x80, 0x00}, true);
    out.assign(1, 0);
    EXPECT_EQ(zstd::decompress(out.data(), out.size(), treeless.b.data(), treeless.b.size(), &size), 2);
    EXPECT_EQ(walked(treeless.b, true), -2);
}

namespace {

// A scratch directory for the oracle's files, removed at the end.
class zstd_oracle : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string pattern = std::string(::testing::TempDir()) + "zef-zstd-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        int status = 0;
        zstd_corpus::run("zstd --version >/dev/null 2>&1", &status);
        ASSERT_EQ(status, 0) << "the zstd command is needed as the oracle";
    }
    void TearDown() override { zstd_corpus::run("rm -rf '" + dir + "'"); }
    std::string path(const std::string& name) { return dir + "/" + name; }
};

}  // namespace

TEST_F(zstd_oracle, our_frames_pass_the_command) {
    for (const auto& f : zstd_corpus::files()) {
        for (int level : {1, 3, 9, 19}) {
            bytes frame = compressed(f.data, level);
            std::string file = path(f.name + ".zst");
            ASSERT_TRUE(zstd_corpus::write_file(file, frame));
            int status = 0;
            zstd_corpus::run("zstd -q -t '" + file + "' 2>&1", &status);
            EXPECT_EQ(status, 0) << f.name << " at " << level;
            bytes back = zstd_corpus::run("zstd -q -d -c '" + file + "'", &status);
            EXPECT_EQ(status, 0) << f.name << " at " << level;
            EXPECT_TRUE(back == f.data) << f.name << " at " << level;
            EXPECT_TRUE(decoded(frame) == f.data) << f.name << " at " << level;
            // The content size is always there, so the query reads headers.
            EXPECT_EQ(walked(frame, false), int64_t(f.data.size()));
        }
    }
}

TEST_F(zstd_oracle, frames_of_the_command_decode) {
    // Every level over a smaller corpus, file by file; the whole corpus
    // through a pipe (no content size, many blocks) at a few.
    std::vector<zstd_corpus::named> files = zstd_corpus::files(0.15);
    for (const auto& f : files) ASSERT_TRUE(zstd_corpus::write_file(path(f.name), f.data));
    bytes all;
    for (const auto& f : zstd_corpus::files()) all.insert(all.end(), f.data.begin(), f.data.end());
    ASSERT_TRUE(zstd_corpus::write_file(path("all"), all));
    struct run_of {
        std::string option;
        bool piped;
    };
    std::vector<run_of> runs;
    for (int level = 1; level <= 19; level++) {
        std::string option = "-";
        option += std::to_string(level);
        runs.push_back({option, level == 1 || level == 9});
    }
    runs.insert(runs.end(), {{"--ultra -22", false}, {"--long=27", true}, {"-3 --check", true},
                             {"-3 --no-check", false}, {"-19 --check --no-content-size", false},
                             {"-1 --no-content-size", false}});
    bytes concatenated, expected;
    for (const run_of& r : runs) {
        for (const auto& f : files) {
            int status = 0;
            bytes frame = zstd_corpus::run("zstd -q -c " + r.option + " '" + path(f.name) + "'", &status);
            ASSERT_EQ(status, 0) << r.option;
            std::optional<bytes> back = decoded(frame);
            ASSERT_TRUE(back.has_value()) << f.name << " " << r.option;
            EXPECT_TRUE(*back == f.data) << f.name << " " << r.option;
            EXPECT_EQ(walked(frame, true), int64_t(f.data.size())) << f.name << " " << r.option;
            if (r.option == "-3 --check" || r.option == "-1 --no-content-size") {
                concatenated.insert(concatenated.end(), frame.begin(), frame.end());
                expected.insert(expected.end(), f.data.begin(), f.data.end());
            }
        }
        if (r.piped) {
            int status = 0;
            bytes frame = zstd_corpus::run("cat '" + path("all") + "' | zstd -q -c " + r.option, &status);
            ASSERT_EQ(status, 0) << r.option;
            EXPECT_TRUE(decoded(frame) == all) << "piped " << r.option;
        }
    }
    // Several frames, one after the other.
    EXPECT_TRUE(decoded(concatenated) == expected);
}

TEST_F(zstd_oracle, offsets_beyond_24_bits_decode) {
    // 1 MiB of noise, 34 MiB of zeros, the same noise again: with a 128 MiB
    // window the second copy is one match 35 MiB back, an offset code of 25.
    bytes noise = zstd_corpus::noise(1u << 20, 21);
    bytes data = noise;
    data.resize(data.size() + (34u << 20), 0);
    data.insert(data.end(), noise.begin(), noise.end());
    ASSERT_TRUE(zstd_corpus::write_file(path("far"), data));
    int status = 0;
    bytes frame = zstd_corpus::run("zstd -q -c -1 --long=27 '" + path("far") + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_LT(frame.size(), noise.size() + (noise.size() >> 4));
    EXPECT_TRUE(decoded(frame) == data);
}

TEST_F(zstd_oracle, a_frame_with_a_dictionary_is_refused) {
    // Many small samples of one kind of text train a dictionary.
    for (int i = 0; i < 200; i++)
        ASSERT_TRUE(zstd_corpus::write_file(path("sample" + std::to_string(i)),
                                            zstd_corpus::records(600, uint32_t(i))));
    int status = 0;
    zstd_corpus::run("cd '" + dir + "' && zstd -q --train sample* -o dictionary --maxdict=4096 2>&1",
                     &status);
    ASSERT_EQ(status, 0);
    bytes frame = zstd_corpus::run("zstd -q -c -D '" + path("dictionary") + "' '" + path("sample7") + "'",
                                   &status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(frame.size(), 6u);
    EXPECT_NE(frame[4] & 3, 0);  // the frame names its dictionary
    EXPECT_FALSE(decoded(frame).has_value());
    size_t size = 0;
    EXPECT_EQ(zstd::decompress(nullptr, 0, frame.data(), frame.size(), &size), 2);
}

TEST_F(zstd_oracle, damaged_frames_fail_or_decode_exactly) {
    bytes data;
    for (const auto& f : zstd_corpus::files(0.04)) data.insert(data.end(), f.data.begin(), f.data.end());
    ASSERT_TRUE(zstd_corpus::write_file(path("data"), data));
    for (const char* option : {"-3 --check", "-19 --check --no-content-size"}) {
        int status = 0;
        bytes frame = zstd_corpus::run(std::string("zstd -q -c ") + option + " '" + path("data") + "'", &status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(decoded(frame) == data);
        // Single bytes changed at sampled positions, each in a few ways.
        size_t step = frame.size() / 400 + 1;
        int refused = 0;
        for (size_t at = 0; at < frame.size(); at += step) {
            for (uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0x5A)}) {
                bytes damaged = frame;
                damaged[at] ^= change;
                std::optional<bytes> back = decoded(damaged);
                if (!back) refused++;
                else if (*back != data) ADD_FAILURE() << option << ": a change at " << at << " decoded to other data";
            }
        }
        EXPECT_GT(refused, 0);
        // Cut short anywhere: refused.
        for (size_t keep = 0; keep < frame.size(); keep += step) {
            bytes cut(frame.begin(), frame.begin() + long(keep));
            EXPECT_FALSE(decoded(cut).has_value()) << option << " cut at " << keep;
        }
    }
}
