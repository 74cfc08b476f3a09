// money! conversions, text form, path fields and the registration. The
// currencies and the number of decimals shown live in the system object
// (system/locale/currencies/list, system/options/money-digits), which
// scripts may change; they are read there each time, so an appended
// currency is known at once. Before the system object exists no currency
// is known and two decimals are shown.
#include <cmath>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/numbers/money_internal.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/string.h"

namespace zef::money {

namespace {

constexpr int32_t DEFAULT_DECIMALS = 2;
constexpr double TWO_TO_53 = 9007199254740992.0;

// The symbols of the system object's fields that money! reads, made once.
struct field_names {
    uint32_t locale = 0;
    uint32_t currencies = 0;
    uint32_t list = 0;
    uint32_t options = 0;
    uint32_t money_digits = 0;
};
field_names names;

const cell* field_of(const cell* object, uint32_t symbol) {
    if (!object || type_of(object) != TYPE_OBJECT) return nullptr;
    node ctx = object_context(object);
    int32_t i = object::find_symbol(ctx, symbol);
    return i >= 0 ? _context::values(ctx) + i : nullptr;
}

const cell* system_object() {
    if (!names.locale) {
        names.locale = symbol::make("locale");
        names.currencies = symbol::make("currencies");
        names.list = symbol::make("list");
        names.options = symbol::make("options");
        names.money_digits = symbol::make("money-digits");
    }
    // Looked up without adding the word: the lexer asks before the system
    // object exists, and a lookup must not grow the global context under it.
    return _context::word_value_cell(_context::ctx.global, words::symbol(words::SYM_SYSTEM));
}

// The currency block, or null while there is none.
const cell* currency_list() {
    const cell* system = system_object();
    const cell* locale = field_of(system, names.locale);
    const cell* list = field_of(field_of(locale, names.currencies), names.list);
    return list && type_of(list) == TYPE_BLOCK ? list : nullptr;
}

bool word_type_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_GET_WORD; }

// The list's cells from its head; the count in `n`.
const cell* currency_cells(uint32_t* n) {
    const cell* list = currency_list();
    if (!list) {
        *n = 0;
        return nullptr;
    }
    memory::series_buffer* b = series_buffer_of(list);
    *n = b->length();
    return b->cells();
}

uint8_t upper(uint8_t b) { return b >= 'a' && b <= 'z' ? uint8_t(b - 32) : b; }

// A 3-byte code against the words' names, ASCII letter case ignored as
// symbols ignore it: the lexer looks codes up without making a symbol for
// every text that merely looks like one.
int32_t code_index(const uint8_t* code) {
    uint32_t n;
    const cell* words_ = currency_cells(&n);
    for (uint32_t i = 0; i < n; i++) {
        if (!word_type_q(type_of(words_ + i))) continue;
        const cell* name = symbol::at(word_symbol(words_ + i));
        if (symbol::name_length(name) != 3) continue;
        const uint8_t* text = symbol::name_bytes(name);
        if (upper(text[0]) == upper(code[0]) && upper(text[1]) == upper(code[1]) &&
            upper(text[2]) == upper(code[2]))
            return int32_t(i + 1);
    }
    return -1;
}

int32_t shown_decimals() {
    const cell* system = system_object();
    const cell* digits_option = field_of(field_of(system, names.options), names.money_digits);
    if (!digits_option || type_of(digits_option) != TYPE_INTEGER) return DEFAULT_DECIMALS;
    int32_t n = integer_value(digits_option);
    return n > int32_t(FRACTION_DIGITS) ? int32_t(FRACTION_DIGITS) : n;
}

[[noreturn]] void fire_bad_make(const cell* spec) {
    cell t = datatype::value(TYPE_MONEY);
    fire(err::script_bad_make_arg, &t, spec);
}

[[noreturn]] void fire_bad_to(const cell* spec) {
    cell t = datatype::value(TYPE_MONEY);
    fire(err::script_bad_to_arg, &t, spec);
}

// The result slot receives a value built in a local cell.
cell* box(const cell& value) {
    cell* r = stack::arguments();
    *r = value;
    return r;
}

cell* fresh(cell* c) {
    *c = cell{TYPE_MONEY, 0, 0, 0};
    return c;
}

// --- make and to ----------------------------------------------------------------

cell* from_word(cell* result, const cell* word) {
    int32_t index = currency_index(word_symbol(word));
    if (index < 0) fire_bad_make(word);
    return set_currency(fresh(result), uint32_t(index));
}

// [amount], [amount fraction], [currency amount], [currency amount
// fraction]; the fraction counts hundred-thousandths and follows only an
// integer amount.
cell* from_block(cell* result, cell* spec) {
    int32_t n = block::zs_length(spec);
    const cell* e = block::zs_head(spec);
    if (n < 1 || n > 3) fire_bad_make(spec);
    int32_t i = 0;
    uint32_t index = 0;
    if (type_of(e) == TYPE_WORD) {
        int32_t k = currency_index(word_symbol(e));
        if (k < 0) fire_bad_make(spec);
        index = uint32_t(k);
        i = 1;
    }
    if (i >= n) fire_bad_make(spec);
    const cell* amount = e + i++;
    if (type_of(amount) == TYPE_INTEGER) from_integer(result, integer_value(amount));
    else if (type_of(amount) == TYPE_FLOAT) from_float(result, cell_ops::get_double(amount), true);
    else fire_bad_make(spec);
    if (i < n) {
        const cell* fraction = e + i++;
        if (type_of(amount) != TYPE_INTEGER || type_of(fraction) != TYPE_INTEGER)
            fire_bad_make(spec);
        int32_t f = integer_value(fraction);
        if (f < 0 || f > MAX_BLOCK_FRACTION) fire_bad_make(spec);
        set_magnitude(result, magnitude_of(result) + magnitude(f));
    }
    if (i != n) fire_bad_make(spec);
    return set_currency(result, index);
}

cell* to(cell*, cell* spec, int) {
    cell result;
    switch (type_of(spec)) {
        case TYPE_MONEY: return spec;
        case TYPE_INTEGER: from_integer(&result, integer_value(spec)); break;
        case TYPE_FLOAT: from_float(&result, cell_ops::get_double(spec), true); break;
        default: {
            if (!string::family_q(type_of(spec))) fire_bad_to(spec);
            int32_t error = 0;
            result = UNSET_CELL;
            text_scan::scan_money(string::zs_head(spec), string::zs_length(spec),
                                  series_buffer_of(spec)->unit(), &error, &result);
            if (error != 0 || type_of(&result) != TYPE_MONEY) fire_bad_to(spec);
            break;
        }
    }
    return box(result);
}

cell* make(cell* proto, cell* spec, int type) {
    cell result;
    switch (type_of(spec)) {
        case TYPE_WORD: return box(*from_word(&result, spec));
        case TYPE_BLOCK: return box(*from_block(&result, spec));
        default: return to(proto, spec, type);
    }
}

// --- Text and fields ----------------------------------------------------------------

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    return to_text(value, buffer, part, false, true);
}

int32_t mold(cell* value, cell* buffer, bool, bool all, bool, cell*, int32_t part, int32_t) {
    return to_text(value, buffer, part, all, false);
}

// 1 for `code`, 2 for `amount`, by word or by position; 0 for anything
// else.
int field_index(const cell* e) {
    if (type_of(e) == TYPE_INTEGER) {
        int32_t i = integer_value(e);
        return i == 1 || i == 2 ? i : 0;
    }
    if (type_of(e) != TYPE_WORD) return 0;
    if (words::names(word_symbol(e), words::SYM_MONEY_CODE)) return 1;
    if (words::names(word_symbol(e), words::SYM_AMOUNT)) return 2;
    return 0;
}

cell* push_field(const cell* value, int field) {
    if (field == 1) return push_currency(value);
    cell amount = *value;
    cell_ops::clear_new_line(&amount);
    return stack::push(set_currency(&amount, 0));
}

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool,
                bool, bool, bool) {
    if (value) fire(err::script_bad_path_set, path, element);
    int field = field_index(element);
    if (!field) fire(err::script_invalid_path, path, element);
    return push_field(parent, field);
}

cell* pick(cell* series, int32_t index, cell* boxed) {
    cell position = boxed ? *boxed : cell{TYPE_INTEGER, 0, uint32_t(index), 0};
    int field = field_index(&position);
    if (!field) fire(err::script_out_of_range, &position);
    return push_field(series, field);
}

}  // namespace

// --- Cells and currencies ---------------------------------------------------------

cell* clear(cell* c) {
    c->header = (c->header & ~(TYPE_MASK | SIGN_BIT)) | TYPE_MONEY;
    c->data1 = c->data2 = c->data3 = 0;
    return c;
}

int32_t currency_index(uint32_t symbol) {
    uint32_t canonical = symbol::resolve(symbol);
    uint32_t n;
    const cell* words_ = currency_cells(&n);
    for (uint32_t i = 0; i < n; i++)
        if (word_type_q(type_of(words_ + i)) && symbol::resolve(word_symbol(words_ + i)) == canonical)
            return int32_t(i + 1);
    return -1;
}

const cell* currency_word(uint32_t index) {
    uint32_t n;
    const cell* words_ = currency_cells(&n);
    if (index == 0 || index > n || !word_type_q(type_of(words_ + index - 1))) return nullptr;
    return words_ + index - 1;
}

cell* push_currency(const cell* c) {
    const cell* word = currency_word(currency(c));
    if (!word) return stack::push(&NONE_CELL);
    cell copy = *word;
    cell_ops::clear_new_line(&copy);
    return stack::push(&copy);
}

// --- Numbers ------------------------------------------------------------------------

cell* from_integer(cell* c, int32_t n) {
    fresh(c);
    uint32_t u = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    set_magnitude(c, magnitude(u) * SCALE);
    return set_sign_bit(c, n < 0 ? 1 : 0);
}

int32_t to_integer(const cell* c) {
    magnitude whole = magnitude_of(c) / SCALE;
    bool negative = negative_q(c);
    if (whole > (negative ? magnitude(2147483648u) : magnitude(2147483647u))) {
        cell t = datatype::value(TYPE_INTEGER);
        fire(err::script_type_limit, &t);
    }
    return negative ? int32_t(0u - uint32_t(whole)) : int32_t(uint32_t(whole));
}

// The shortest text that reads back to the double gives the digits, so
// 0.1 is exactly $0.1 and not the binary value's long expansion.
cell* from_float(cell* c, double d, bool strict) {
    cell spec;
    float_::set(&spec, d);
    const char* text = dtoa::format_float(d, int32_t(DIGITS), true);
    const char* point = std::strchr(text, '.');
    if (!point || point[1] == '#') fire_bad_make(&spec);
    double m = std::fabs(d);
    if ((m != 0 && m < 0.00001) || m >= 1e17) fire_bad_make(&spec);
    const char* end = point + std::strlen(point);
    if (strict && end - point - 1 > int32_t(FRACTION_DIGITS)) fire_bad_make(&spec);
    const char* first = text[0] == '-' ? text + 1 : text;
    for (const char* p = first; p < end; p++)
        if (p != point && (*p < '0' || *p > '9')) fire_bad_make(&spec);
    fresh(c);
    if (m >= TWO_TO_53) {
        // Every double from 2^53 on is an integer, and its shortest text
        // may name a neighbour (99999999999999984.0 reads back from
        // 99999999999999980): the amount is the double's own value.
        set_magnitude(c, magnitude(uint64_t(m)) * SCALE);
        return set_sign_bit(c, d < 0 ? 1 : 0);
    }
    uint8_t* bytes = digits(c);
    uint32_t position = INTEGER_DIGITS;
    for (const char* p = point; p > first && position > 0;)
        set_digit(bytes, position--, uint32_t(*--p - '0'));
    position = INTEGER_DIGITS + 1;
    for (const char* p = point + 1; p < end && position <= DIGITS; p++)
        set_digit(bytes, position++, uint32_t(*p - '0'));
    return set_sign_bit(c, text[0] == '-' ? 1 : 0);
}

double to_float(const cell* c) {
    if (zero_q(c)) return 0.0;
    char text[DIGITS + 2];
    uint32_t n = 0;
    const uint8_t* bytes = digits(c);
    for (uint32_t p = 1; p <= DIGITS; p++) {
        if (p == INTEGER_DIGITS + 1) text[n++] = '.';
        text[n++] = char('0' + get_digit(bytes, p));
    }
    int32_t error = 0;
    double d = string::parse_float(text, int32_t(n), &error);
    if (error) {
        cell t = datatype::value(TYPE_FLOAT);
        fire(err::script_bad_make_arg, &t, c);
    }
    return negative_q(c) ? -d : d;
}

cell* from_digits_text(cell* c, bool negative, const uint8_t* code, const uint8_t* first,
                       const uint8_t* point, const uint8_t* end) {
    uint32_t index = 0;
    if (code) {
        int32_t k = code_index(code);
        if (k < 0) return nullptr;
        index = uint32_t(k);
    }
    clear(c);
    set_sign_bit(c, negative ? 1 : 0);
    set_currency(c, index);
    uint8_t* bytes = digits(c);
    uint32_t position = INTEGER_DIGITS;
    for (const uint8_t* p = point ? point : end; p > first && position > 0;) {
        if (*--p == '\'') continue;
        set_digit(bytes, position--, uint32_t(*p - '0'));
    }
    if (!point) return c;
    position = INTEGER_DIGITS + 1;
    for (const uint8_t* p = point + 1; p < end && position <= DIGITS; p++) {
        if (*p == '\'') continue;
        set_digit(bytes, position++, uint32_t(*p - '0'));
    }
    return c;
}

// --- Text ---------------------------------------------------------------------------

// The currency is formed as its word is, so a name of any letters prints
// and counts as it would in a block. Forming the word may allocate its name
// text, so the value is read from a copy.
int32_t to_text(const cell* value, cell* string, int32_t budget, bool all, bool grouped) {
    const cell copy = *value;
    const cell* c = &copy;
    if (negative_q(c)) {
        string::append_char(string, '-');
        budget--;
    }
    if (const cell* word = currency_word(currency(c))) {
        cell name = *word;
        budget = datatype::implementation<action_sig::form>(TYPE_WORD, ACT_FORM)(&name, string,
                                                                                nullptr, budget);
    }
    // "$", 17 digits with 5 group marks, "." and 5 decimals.
    char text[32];
    uint32_t n = 0;
    text[n++] = '$';
    const uint8_t* bytes = digits(c);
    uint32_t count = digit_count(bytes);
    if (count > FRACTION_DIGITS) {
        for (uint32_t p = DIGITS + 1 - count; p <= INTEGER_DIGITS; p++) {
            text[n++] = char('0' + get_digit(bytes, p));
            if (grouped && p % 3 == 2 && p < INTEGER_DIGITS) text[n++] = '\'';
        }
    } else {
        text[n++] = '0';
    }
    int32_t decimals = all ? int32_t(FRACTION_DIGITS) : shown_decimals();
    if (decimals > 0) {
        text[n++] = '.';
        for (uint32_t p = INTEGER_DIGITS + 1; p <= INTEGER_DIGITS + uint32_t(decimals); p++)
            text[n++] = char('0' + get_digit(bytes, p));
    }
    string::append_bytes(series_buffer_of(string), reinterpret_cast<const uint8_t*>(text), n);
    return budget - int32_t(n);
}

void register_type() {
    datatype::register_type(TYPE_MONEY, 0, "money!", {
        .make = make,
        .random = entries::random,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = entries::compare,
        .absolute = entries::absolute,
        .add = entries::add,
        .divide = entries::divide,
        .multiply = entries::multiply,
        .negate = entries::negate,
        .remainder = entries::remainder,
        .round = entries::round,
        .subtract = entries::subtract,
        .even_q = entries::even_q,
        .odd_q = entries::odd_q,
        .pick = pick,
    });
}

}  // namespace zef::money
