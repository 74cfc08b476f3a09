// What the natives cannot show of the DEFLATE codecs: the sizing answers
// at every capacity, the decoder's own result codes and the sizes they
// report, and the block structure of data without any repeat.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/codecs/compression.h"

namespace zef {
namespace {

using bytes = std::vector<uint8_t>;
using compress_fn = int (*)(uint8_t*, size_t, const uint8_t*, size_t, int, size_t*);
using decompress_fn = int (*)(uint8_t*, size_t, const uint8_t*, size_t, size_t*);

struct compressor {
    const char* name;
    compress_fn run;
    size_t overhead;  // below this capacity the call is refused
};
const compressor compressors[] = {
    {"deflate", compression::deflate_compress, 0},
    {"zlib", compression::zlib_compress, compression::ZLIB_OVERHEAD},
    {"gzip", compression::gzip_compress, compression::GZIP_OVERHEAD},
};

struct decompressor {
    const char* name;
    decompress_fn run;
    compress_fn make;
};
const decompressor decompressors[] = {
    {"deflate", compression::deflate_decompress, compression::deflate_compress},
    {"zlib", compression::zlib_decompress, compression::zlib_compress},
    {"gzip", compression::gzip_decompress, compression::gzip_compress},
};

// Text with repeats near and far, then bytes that barely compress: 70 KiB,
// past one stored piece and one window.
bytes sample_input() {
    bytes b;
    std::mt19937 rng(7);
    const std::string words[] = {"block ", "symbol ", "length ", "distance ", "code ", "tree "};
    while (b.size() < 40000) {
        const std::string& w = words[rng() % 6];
        b.insert(b.end(), w.begin(), w.end());
    }
    while (b.size() < 70 * 1024) b.push_back(uint8_t(rng()));
    return b;
}

const bytes inputs[] = {{}, {'a', 'b', 'c'}, sample_input()};

bytes compressed(compress_fn f, const bytes& in, int level) {
    size_t size = 0;
    f(nullptr, 0, in.data(), in.size(), level, &size);
    bytes out(size + 64);
    EXPECT_EQ(f(out.data(), out.size(), in.data(), in.size(), level, &size), compression::DONE);
    out.resize(size);
    return out;
}

// The smallest capacity a compressor takes answers 1 and the exact size;
// that size then answers 0 and the same bytes as a roomy buffer, and no
// byte is written past a short capacity.
TEST(Compression, CompressorsAnswerTheExactSize) {
    for (const compressor& c : compressors) {
        for (const bytes& in : inputs) {
            for (int level : {-1, 1, 6, 9}) {
                SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level) + " of " +
                             std::to_string(in.size()) + " bytes");
                bytes guard(c.overhead + 16, 0xEE);
                size_t size = 0;
                ASSERT_EQ(c.run(guard.data(), c.overhead, in.data(), in.size(), level, &size),
                          compression::TOO_SMALL);
                for (size_t k = c.overhead; k < guard.size(); k++) ASSERT_EQ(guard[k], 0xEE);
                bytes exact(size);
                size_t again = 0;
                ASSERT_EQ(c.run(exact.data(), size, in.data(), in.size(), level, &again), compression::DONE);
                EXPECT_EQ(again, size);
                EXPECT_EQ(exact, compressed(c.run, in, level));
            }
        }
        if (c.overhead == 0) continue;
        // Under the container's overhead: refused, with the size a caller
        // would need at least.
        uint8_t room[32];
        size_t size = 0;
        EXPECT_EQ(c.run(room, c.overhead - 1, inputs[1].data(), 3, -1, &size), compression::MALFORMED);
        EXPECT_EQ(size, 3 + c.overhead);
        EXPECT_EQ(c.run(nullptr, 0, inputs[1].data(), 3, -1, &size), compression::MALFORMED);
    }
}

TEST(Compression, DecompressorsAnswerTheExactSize) {
    for (const decompressor& d : decompressors) {
        for (const bytes& in : inputs) {
            SCOPED_TRACE(std::string(d.name) + " of " + std::to_string(in.size()) + " bytes");
            bytes stream = compressed(d.make, in, 6);
            size_t size = 99;
            int query = d.run(nullptr, 0, stream.data(), stream.size(), &size);
            EXPECT_EQ(query, in.empty() ? compression::DONE : compression::TOO_SMALL);
            EXPECT_EQ(size, in.size());
            bytes out(size + 16, 0xEE);
            size_t again = 0;
            ASSERT_EQ(d.run(out.data(), size, stream.data(), stream.size(), &again), compression::DONE);
            EXPECT_EQ(again, size);
            EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
            for (size_t k = size; k < out.size(); k++) ASSERT_EQ(out[k], 0xEE);
            // One byte short: 1 again, nothing written past the capacity.
            if (size == 0) continue;
            std::fill(out.begin(), out.end(), 0xEE);
            ASSERT_EQ(d.run(out.data(), size - 1, stream.data(), stream.size(), &again),
                      compression::TOO_SMALL);
            EXPECT_EQ(again, size);
            EXPECT_EQ(out[size - 1], 0xEE);
        }
    }
}

struct decoder_case {
    const char* what;
    bytes stream;
    int result;
    size_t size;
};

// The raw decoder's own codes, with the bytes produced before the fault.
TEST(Compression, DecoderCodesAndSizes) {
    const decoder_case cases[] = {
        {"empty final fixed block", {0x03, 0x00}, compression::DONE, 0},
        {"stored LEN 5 with 3 bytes", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b', 'c'}, compression::STORED_PAST_END, 0},
        {"stored after a stored block", {0x00, 0x01, 0x00, 0xFE, 0xFF, 'a', 0x01, 0x05, 0x00, 0xFA, 0xFF, 'b'},
         compression::STORED_PAST_END, 1},
        {"block type 3", {0x07}, compression::BAD_BLOCK_TYPE, 0},
        {"match before any byte", {0x03, 0x02, 0x00}, compression::DISTANCE_TOO_FAR, 0},
        {"literal, then distance 2", {0x4B, 0x04, 0x42, 0x00}, compression::DISTANCE_TOO_FAR, 1},
        {"literal, then distance 1", {0x4B, 0x04, 0x02, 0x00}, compression::TOO_SMALL, 4},
        {"no input", {}, compression::MALFORMED, 0},
        {"a non-final block and nothing after", {0x02, 0x00}, compression::MALFORMED, 0},
        {"cut inside a fixed block", {0x4B, 0x04}, compression::MALFORMED, 1},
        {"literal/length symbol 286", {0x1B, 0x03, 0x00}, compression::MALFORMED, 0},
        {"distance symbol 30", {0x4B, 0x04, 0x3E, 0x00}, compression::MALFORMED, 1},
        {"over-subscribed code-length code", {0x05, 0xE0, 0x01, 0x24, 0, 0, 0, 0, 0x10, 0x00}, compression::MALFORMED, 0},
    };
    for (const decoder_case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t size = 99;
        EXPECT_EQ(compression::deflate_decompress(nullptr, 0, c.stream.data(), c.stream.size(), &size), c.result);
        EXPECT_EQ(size, c.size);
    }
}

// 100,000 bytes in which no three bytes occur twice: all literals, cut
// into blocks of 16,384 symbols, each cheapest stored: seven stored
// blocks with 5 bytes of overhead each.
TEST(Compression, DataWithoutRepeatsGoesStored) {
    bytes data;
    std::set<uint32_t> seen;
    std::mt19937 rng(1);
    data.push_back(uint8_t(rng()));
    data.push_back(uint8_t(rng()));
    while (data.size() < 100000) {
        uint32_t prefix = uint32_t(data[data.size() - 2]) << 16 | uint32_t(data.back()) << 8;
        uint8_t b;
        do b = uint8_t(rng());
        while (seen.count(prefix | b));
        seen.insert(prefix | b);
        data.push_back(b);
    }
    bytes out = compressed(compression::deflate_compress, data, 6);
    ASSERT_EQ(out.size(), 100035u);
    EXPECT_LE(out.size(), data.size() + data.size() / 2048 + 32);
    size_t at = 0;
    for (int block = 0; block < 7; block++) {
        uint32_t len = block < 6 ? 16384 : 1696;
        SCOPED_TRACE(block);
        EXPECT_EQ(out[at], block < 6 ? 0x00 : 0x01);
        EXPECT_EQ(out[at + 1] | out[at + 2] << 8, int(len));
        EXPECT_EQ(out[at + 3] | out[at + 4] << 8, int(~len & 0xFFFF));
        EXPECT_TRUE(std::equal(out.begin() + long(at) + 5, out.begin() + long(at + 5 + len),
                               data.begin() + long(block) * 16384));
        at += 5 + len;
    }
}

// A gzip member's size field answers the size query only when it is
// plausible for the data; otherwise the data is counted, and a size that
// the data does not have is refused at once.
TEST(Compression, GzipSizeQueryDoesNotTrustTheTrailer) {
    bytes member = compressed(compression::gzip_compress, inputs[1], 6);
    size_t size = 0;
    EXPECT_EQ(compression::gzip_decompress(nullptr, 0, member.data(), member.size(), &size), compression::TOO_SMALL);
    EXPECT_EQ(size, 3u);
    // 4 is plausible and answers the query; the data then shows it false.
    for (uint32_t claim : {0xFFFFFFF0u, 0x7FFFFFF0u, 0x00100000u, 4u}) {
        SCOPED_TRACE(claim);
        bytes lying = member;
        for (int k = 0; k < 4; k++) lying[lying.size() - 4 + k] = uint8_t(claim >> (8 * k));
        int query = compression::gzip_decompress(nullptr, 0, lying.data(), lying.size(), &size);
        EXPECT_EQ(query, claim == 4 ? compression::TOO_SMALL : compression::MALFORMED);
        uint8_t out[16];
        EXPECT_EQ(compression::gzip_decompress(out, sizeof out, lying.data(), lying.size(), &size), compression::MALFORMED);
    }
}

}  // namespace
}  // namespace zef
