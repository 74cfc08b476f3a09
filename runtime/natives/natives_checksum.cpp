// checksum: the language's gateway to the checksum module: the sums as
// integer!, digests and HMACs as binary!.
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/codecs/checksum.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/file_io.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/natives/natives_text.h"

namespace zef::natives {

namespace {

using checksum::method_word;

// Builds the binary in a freshly pushed cell, sized exactly to the digest, then makes it the
// native's result. The arguments' cells are not written.
void digest_result(const checksum::digest& d) {
    cell* out = stack::push(none_value);
    binary::make_at(out, d.size);
    binary::append_bytes(out, d.bytes, d.size);
    stack::set_last(out);
}

// Raises the error for a /with that does not suit the method, or is missing where one is needed;
// value is what the message blames. It does not return, so callers carry on without an else.
[[noreturn]] void refuse_with(const cell* value) {
    fire(err::script_invalid_refine_arg, words::refinements[words::R_WITH], value);
}

}  // namespace

// Refinement: /with spec.
uint32_t checksum_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_BINARY, TYPE_STRING, TYPE_FILE}));
        check_arg(1, 1, types_of({TYPE_WORD}));
        check_arg(refs[0], 2, ANY_STRING | types_of({TYPE_BINARY, TYPE_INTEGER}));
    }
    cell* data = stack::arg(0);
    // The file's content takes the place of its name in the argument slot, so the rest handles it
    // like data passed directly.
    if (type_of(data) == TYPE_FILE) *data = *simple_io::read(data, nullptr, nullptr, true, false);
    // Tested again because the slot may now hold what the read produced, and because the check
    // above is optional.
    if (type_of(data) != TYPE_BINARY && type_of(data) != TYPE_STRING) fire(err::script_invalid_arg, data);
    cell* word = stack::arg(1);
    method_word w = checksum::method_of(word_symbol(word));
    // METHOD_WORDS is the answer for a word that names no method.
    if (w == checksum::METHOD_WORDS) fire(err::script_invalid_arg, word);
    cell* spec = refs[0] >= 0 ? stack::arg(refs[0]) : nullptr;
    // These three give an integer and take no /with of any type, so one is refused before its
    // value is looked at.
    bool sum = w == checksum::WORD_CRC32 || w == checksum::WORD_TCP || w == checksum::WORD_ADLER32;
    if (spec && sum) refuse_with(word);

    // The key is copied out first: converting the data allocates, and the
    // data is read before anything else is.
    std::vector<uint8_t> key;
    // Kept apart from the key's size, so that a key of length zero still selects the HMAC.
    bool keyed = false;
    if (spec && (type_of(spec) == TYPE_STRING || type_of(spec) == TYPE_BINARY)) {
        if (w == checksum::WORD_HASH) refuse_with(spec);
        size_t n;
        const uint8_t* k = input_bytes(spec, n);
        key.assign(k, k + n);
        keyed = true;
    } else if (spec && type_of(spec) != TYPE_INTEGER) {
        // The argument check lets through every ANY_STRING type, but as a key only string! and
        // binary! count; the others end here.
        fire(err::script_invalid_arg, spec);
    }

    size_t length;
    const uint8_t* bytes = input_bytes(data, length);
    // The order matters: the sums have already excluded a spec, so the later branches deal with
    // digests without a spec, then HMACs, then an integer spec.
    if (sum) {
        int32_t v = w == checksum::WORD_CRC32  ? checksum::crc32(bytes, length)
                    : w == checksum::WORD_TCP ? checksum::internet_checksum(bytes, length)
                                              : checksum::adler32(bytes, length);
        cell result = integer_cell(v);
        stack::set_last(&result);
    } else if (!spec) {
        // The hash method has no form without /with, so the method word itself is reported.
        if (w == checksum::WORD_HASH) refuse_with(word);
        digest_result(checksum::crypto_digest(bytes, length, checksum::method_code_of(w)));
    } else if (keyed) {
        digest_result(checksum::hmac_checked(bytes, length, key.data(), key.size(), w));
    } else {
        cell result = integer_cell(checksum::hash_unsupported(bytes, length, cell_ops::get_int(spec)));
        stack::set_last(&result);
    }
    return 0;
}

}  // namespace zef::natives
