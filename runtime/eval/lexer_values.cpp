/*
 * Builds money, text, binary and map values in a cell the caller supplies, and looks up currency
 * codes and map key types. The money, text and map makers carry over header bits outside the type,
 * so flags already set on the cell survive.
 */
#include "runtime/eval/lexer_values.h"

#include "runtime/datatypes/map.h"
#include "runtime/datatypes/string.h"
#include "runtime/memory.h"

namespace zef::lexer {

namespace {

// The currencies that money! literals may name, in the order of their
// stored indexes; the money datatype's own list (which scripts may extend)
// replaces this one when it exists.
constexpr char CURRENCIES[] =
    "AEDAFNALLAMDANGAOAARSAUDAWGAZNBAMBBDBDTBTCBGNBHDBIFBMDBNDBOBBRLBSDBTNBWPBYNBZDCADCDFCHFCKD"
    "CLPCNYCOPCRCCUCCUPCVECZKDJFDKKDOPDZDEGPERNETBETHEURFJDFKPFOKGBPGELGGPGHSGIPGMDGNFGTQGYDHKD"
    "HNLHRKHTGHUFIDRILSIMPINRIQDIRRISKJEPJMDJODJPYKESKGSKHRKIDKMFKPWKRWKWDKYDKZTLAKLBPLKRLRDLSL"
    "LYDMADMDLMGAMKDMMKMNTMOPMRUMURMVRMWKMXNMYRMZNNADNGNNIONOKNPRNZDOMRPABPENPGKPHPPKRPLNPNDPRB"
    "PYGQARZEFRONRSDRUBRWFSARSBDSCRSDGSEKSGDSHPSLLSLSSOSSRDSSPSTNSYPSZLTHBTJSTMTTNDTOPTRYTTDTVD"
    "TWDTZSUAHUGXUSDUYUUZSVESVNDVUVWSTCFAXAFXCDXOFCFPXPFYERZARZMW";
constexpr uint32_t CURRENCY_COUNT = (sizeof CURRENCIES - 1) / 3;
static_assert(CURRENCY_COUNT == 170);

uint8_t upper(uint8_t b) { return b >= 'a' && b <= 'z' ? uint8_t(b - 32) : b; }

}  // namespace

void make_money(cell* c, bool negative, uint32_t currency, const uint8_t digits[MONEY_DIGITS]) {
    uint8_t payload[12] = {};
    payload[0] = uint8_t(currency);
    // Two digits share a byte, the earlier in the high half: 1 then 2 gives 0x12. A digit above 15
    // would spill into its neighbour.
    for (uint32_t i = 0; i < MONEY_DIGITS; i++)
        payload[1 + i / 2] |= uint8_t(digits[i] << (i % 2 == 0 ? 4 : 0));
    c->header = (c->header & ~(TYPE_MASK | MONEY_SIGN)) | TYPE_MONEY | (negative ? MONEY_SIGN : 0);
    std::memcpy(&c->data1, payload, sizeof payload);
}

// Ignores case and counts from 1, so "afn", the second entry, gives 2; an unlisted code gives -1,
// which callers must test for.
int32_t currency_index(const uint8_t* code) {
    for (uint32_t i = 0; i < CURRENCY_COUNT; i++) {
        const char* entry = CURRENCIES + i * 3;
        if (upper(code[0]) == uint8_t(entry[0]) && upper(code[1]) == uint8_t(entry[1]) &&
            upper(code[2]) == uint8_t(entry[2]))
            return int32_t(i + 1);
    }
    return -1;
}

void make_text(cell* c, uint32_t type, uint32_t capacity, uint32_t unit) {
    uint32_t keep = c->header & ~TYPE_MASK;
    string::make_at(c, capacity, unit);
    // Replaces the whole header, dropping whatever make_at put there beyond the type.
    c->header = keep | type;
}

void make_binary(cell* c, uint32_t capacity) {
    node n = memory::alloc_series(capacity == 0 ? 16 : capacity, 1, 0);
    set_cell(c, TYPE_BINARY, 0, n, 0);
}

void make_map(cell* c) {
    uint32_t keep = c->header & ~TYPE_MASK;
    // The cell arrives with its series node in data2; this block view from index 0 must be taken
    // before make_at rewrites the cell.
    cell pairs{TYPE_BLOCK, 0, c->data2, 0};
    *c = pairs;
    map::make_at(c, &pairs, int32_t(series_buffer_of(&pairs)->length()));
    c->header |= keep;
}

bool map_key_type_q(uint32_t type) { return map::key_type_q(type); }


}  // namespace zef::lexer
