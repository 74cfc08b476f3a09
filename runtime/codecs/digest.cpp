// Message digests through libcrypto's EVP interface, HMAC built on them as
// RFC 2104 gives it, and the kernel's random bytes.
//
// libcrypto is loaded at the first digest (shared_library.h): a start that
// hashes nothing maps none of it.
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/codecs/checksum.h"
#include "runtime/core/shared_library.h"
#include "runtime/core/text.h"
#include "runtime/os/console.h"

namespace zef::checksum {

namespace {

// Each field takes its type by decltype from the OpenSSL header, so calls through the pointers are
// type-checked as direct calls would be. decltype does not evaluate its operand, so naming the
// functions here creates no link-time reference to them.
struct crypto_library {
    decltype(&::EVP_md5) EVP_md5;
    decltype(&::EVP_sha1) EVP_sha1;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_sha384) EVP_sha384;
    decltype(&::EVP_sha512) EVP_sha512;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
};

// The chain stops at the first bind that yields false. A function added to crypto_library needs
// its own term here, or its pointer is left unbound.
bool bind_all(void* lib, crypto_library& api) {
    return ZEF_BIND(lib, api, EVP_md5) && ZEF_BIND(lib, api, EVP_sha1) && ZEF_BIND(lib, api, EVP_sha256) &&
           ZEF_BIND(lib, api, EVP_sha384) && ZEF_BIND(lib, api, EVP_sha512) &&
           ZEF_BIND(lib, api, EVP_MD_CTX_new) && ZEF_BIND(lib, api, EVP_MD_CTX_free) &&
           ZEF_BIND(lib, api, EVP_DigestInit_ex) && ZEF_BIND(lib, api, EVP_DigestUpdate) &&
           ZEF_BIND(lib, api, EVP_DigestFinal_ex);
}

const crypto_library& libcrypto() {
    return shared_library::require<crypto_library, bind_all>("libcrypto.so.3");
}

// A code outside the five is refused before libcrypto is asked for.
const EVP_MD* algorithm(int code) {
    switch (code) {
        case CODE_MD5: return libcrypto().EVP_md5();
        case CODE_SHA1: return libcrypto().EVP_sha1();
        case CODE_SHA256: return libcrypto().EVP_sha256();
        case CODE_SHA384: return libcrypto().EVP_sha384();
        case CODE_SHA512: return libcrypto().EVP_sha512();
        default: {
            cell c = integer_cell(code);
            fire(err::script_invalid_arg, &c);
        }
    }
}

// One digest over up to two ranges read one after the other, so that a pad
// block and the data are hashed without being joined first.
digest digest_of(const EVP_MD* md, const uint8_t* first, size_t first_length, const uint8_t* second,
                 size_t second_length) {
    const crypto_library& lib = libcrypto();
    digest d{};
    EVP_MD_CTX* context = lib.EVP_MD_CTX_new();
    if (!context) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    unsigned size = 0;
    lib.EVP_DigestInit_ex(context, md, nullptr);
    lib.EVP_DigestUpdate(context, first, first_length);
    // An empty second range is skipped, which lets crypto_digest pass a null pointer with length
    // 0.
    if (second_length > 0) lib.EVP_DigestUpdate(context, second, second_length);
    lib.EVP_DigestFinal_ex(context, d.bytes, &size);
    lib.EVP_MD_CTX_free(context);
    // The size comes from the final call and depends on the algorithm: 16 bytes for MD5, 64 for
    // SHA-512.
    d.size = size;
    return d;
}

void print_notice(const char* text) {
    console::print_line_latin1(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

}  // namespace

digest crypto_digest(const uint8_t* data, size_t length, int code) {
    return digest_of(algorithm(code), data, length, nullptr, 0);
}

// Computes H((K ^ opad) || H((K ^ ipad) || data)), where K is the key brought to exactly one
// block.
digest hmac(const uint8_t* data, size_t length, const uint8_t* key, size_t key_length, int code) {
    // An unknown code is refused here, before the next line could give it the 64-byte block.
    const EVP_MD* md = algorithm(code);
    // This is the hash's input block, not its output size: SHA-384 yields 48 bytes but works on
    // 128-byte blocks like SHA-512.
    size_t block = code == CODE_SHA384 || code == CODE_SHA512 ? 128 : 64;
    // Declared outside the branch because key may point into it until the pads are filled. With
    // SHA-256, a 64-byte key is used as it stands, while a 65-byte key is replaced by its 32-byte
    // digest.
    digest hashed_key;
    if (key_length > block) {
        hashed_key = digest_of(md, key, key_length, nullptr, 0);
        key = hashed_key.bytes;
        key_length = hashed_key.size;
    }
    // The zero fill pads a short key. Both arrays have room for the larger block, and only the
    // first block bytes are used.
    uint8_t inner_pad[128] = {}, outer_pad[128] = {};
    // An empty key may come with a null pointer, which memcpy must not be given even for 0 bytes.
    if (key_length > 0) {
        std::memcpy(inner_pad, key, key_length);
        std::memcpy(outer_pad, key, key_length);
    }
    // Runs over the whole block, not just the key, so padding bytes become 0x36 and 0x5C.
    for (size_t i = 0; i < block; i++) {
        inner_pad[i] ^= 0x36;
        outer_pad[i] ^= 0x5C;
    }
    digest inner = digest_of(md, inner_pad, block, data, length);
    return digest_of(md, outer_pad, block, inner.bytes, inner.size);
}

digest hmac_checked(const uint8_t* data, size_t length, const uint8_t* key, size_t key_length,
                    method_word w) {
    // These four words get a notice and a value-initialised digest instead of an error. Other
    // words go on to hmac, where algorithm still checks the resulting code.
    if (w == WORD_CRC32 || w == WORD_TCP || w == WORD_HASH || w == WORD_ADLER32) {
        print_notice("The selected algorithm doesn't support HMAC calculation");
        return digest{};
    }
    return hmac(data, length, key, key_length, method_code_of(w));
}

int32_t hash_unsupported(const uint8_t*, size_t, int32_t) {
    print_notice("** /hash support not yet implemented; algorithm TBD.");
    return 0;
}

}  // namespace zef::checksum

namespace zef::crypto {

void gen_random(uint8_t* buffer, size_t length) {
    size_t got = 0;
    while (got < length) {
        // getrandom may deliver fewer bytes than asked, so each pass requests only the remainder.
        // With flags 0 it waits until the kernel's pool is initialised.
        ssize_t n = getrandom(buffer + got, length - got, 0);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && errno != EINTR) {
            // A call interrupted by a signal is retried; other failures end up here. sizeof counts
            // the terminating NUL, hence the - 1 below.
            static const char source[] = "the system's random source";
            cell* name = string::from_utf8(reinterpret_cast<const uint8_t*>(source), sizeof source - 1);
            fire(err::access_cannot_open, name);
        }
    }
}

}  // namespace zef::crypto
