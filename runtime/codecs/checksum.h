// The checksum module: the method words of `checksum`, three sums computed
// here (CRC-32, Adler-32 and the 16-bit `tcp` sum), the message digests
// MD5, SHA-1 and SHA-256/384/512 through libcrypto, and HMAC over them.
//
// Every operation reads a byte range and returns its result by value:
// integer sums as unsigned 32-bit values in a signed word (a CRC above
// 2^31 reads as negative, as the language's integer! shows it), digests in
// a fixed 64-byte record. Nothing here keeps state between calls but the
// method words and the CRC table, both made once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::checksum {

// The method words, in the order they are made at start-up.
enum method_word : uint32_t {
    WORD_TCP, WORD_MD5, WORD_SHA1, WORD_CRC32, WORD_ADLER32, WORD_SHA256, WORD_SHA384,
    WORD_SHA512, WORD_HASH, METHOD_WORDS
};

// The codes the digest, HMAC and size operations take.
enum method_code : int {
    CODE_TCP = 0, CODE_CRC32 = 1, CODE_MD5 = 2, CODE_SHA1 = 3, CODE_SHA256 = 4, CODE_SHA384 = 5,
    CODE_SHA512 = 6
};

// Makes the nine method words with their exact spelling; once, at start-up,
// before any user text is scanned, so that each is the canonical symbol of
// its spelling.
void init();
// The method word a symbol names in any letter case, or METHOD_WORDS.
method_word method_of(uint32_t symbol);
inline bool known_method_q(uint32_t symbol) { return method_of(symbol) != METHOD_WORDS; }
// The code of tcp, crc32 and the five digests; the caller handles adler32
// and hash itself, and any other word stops the process (no CASE matched).
method_code method_code_of(method_word w);
// The digest length in bytes, 0 for the codes without one.
uint32_t digest_size(int code);

// The CRC of ISO-HDLC (zlib, gzip, PNG): reflected polynomial EDB88320h.
int32_t crc32(const uint8_t* data, size_t length);
// The same, carried on from the CRC of what came before (0 to begin).
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length);
// The 16-bit ones'-complement sum in the low half: big-endian pairs, an odd
// last byte added as it stands (not shifted high as RFC 1071 pads it), the
// complement of the folded sum.
int32_t internet_checksum(const uint8_t* data, size_t length);
// RFC 1950's Adler-32.
int32_t adler32(const uint8_t* data, size_t length);

constexpr uint32_t DIGEST_ROOM = 64;

struct digest {
    uint8_t bytes[DIGEST_ROOM];
    uint32_t size;
};

// A code outside the five digests raises script/invalid-arg with the code;
// when libcrypto cannot be loaded, this and hmac raise access/cannot-open
// with its soname.
digest crypto_digest(const uint8_t* data, size_t length, int code);
// RFC 2104 over the digest of the code: 128-byte pads for SHA-384 and
// SHA-512, 64 for the others; a key longer than the pad is hashed first.
digest hmac(const uint8_t* data, size_t length, const uint8_t* key, size_t key_length, int code);
// The HMAC of a method word: the words without a digest print a notice and
// give an empty digest.
digest hmac_checked(const uint8_t* data, size_t length, const uint8_t* key, size_t key_length,
                    method_word w);
// The /hash refinement's end: prints that it is not built and gives 0.
int32_t hash_unsupported(const uint8_t* data, size_t length, int32_t size);

}  // namespace zef::checksum

namespace zef::crypto {

// Fills the buffer from the kernel's random source (getrandom); a source
// that cannot serve raises access/cannot-open rather than hand out
// guessable bytes.
void gen_random(uint8_t* buffer, size_t length);

}  // namespace zef::crypto
