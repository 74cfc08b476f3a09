/*
 * Checks float-to-text and text-to-float conversion against fixed texts, against each other and
 * against Python. The fixed tables pin the layouts, the rounding of ties and the limits of the
 * double range. The random round trip then demands that molded text parse back to the same bits,
 * and the last test compares digits and formatted texts with what Python prints for the same
 * values. The form tests depend on the shared pretty-print flag, so they set it through a guard
 * that puts the old value back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/datatypes/numbers/float_text.h"

using namespace zef;

namespace {

double parse(const std::string& text, int32_t adjust = 0, int32_t* left_out = nullptr) {
    // Starting at -1 makes a count that was never written differ from 0, which means the whole
    // text was used.
    int32_t left = -1;
    double d = dtoa::parse_float(text.data(), text.data() + text.size(), adjust, &left);
    if (left_out) *left_out = left;
    return d;
}

// Comparing bit patterns tells -0.0 from 0.0, which == holds equal.
uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// memcpy is the defined way to reinterpret the bytes; reading through a cast pointer would break
// the aliasing rules.
double from_bits(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// What form makes of a printf %g text: the exponent without "+" or leading
// zeros, and ".0" before it when the text has no point.
std::string tidy_g(const std::string& g, bool point) {
    size_t e = g.find('e');
    // Without an exponent e is npos, and substr then takes the whole text as the mantissa.
    std::string mantissa = g.substr(0, e);
    if (point && mantissa.find('.') == std::string::npos) mantissa += ".0";
    if (e == std::string::npos) return mantissa;
    std::string exponent = g.substr(e + 1);
    bool negative = exponent[0] == '-';
    // Skips the sign and the zeros together: "1e+16" ends as "1.0e16" with point set, and
    // "1.5e-08" as "1.5e-8". A %g exponent is never zero, so a digit is always left to find.
    exponent = exponent.substr(exponent.find_first_not_of("+-0"));
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// A digit count of 0 sets no cap, which gives the shortest digits that still identify the double.
std::string molded(double d) { return dtoa::format_float(d, 0, true); }

// Restores the pretty-print flag however a test ends.
struct pretty_flag {
    // The member initializer runs before the constructor body, so the old flag is saved before it
    // is overwritten.
    bool saved = float_::text.pretty_print_q;
    explicit pretty_flag(bool on) { float_::text.pretty_print_q = on; }
    ~pretty_flag() { float_::text.pretty_print_q = saved; }
};

}  // namespace

TEST(float_text, mold_layouts) {
    // The layout changes between 1e16, written out in full, and 1e17, and on the small side
    // between 1e-7 and 1e-8. Both zeros keep their sign and so does infinity, but NaN is written
    // without one.
    struct { double value; const char* text; } cases[] = {
        {1.0, "1.0"}, {0.1, "0.1"}, {100.0, "100.0"},
        {1e16, "10000000000000000.0"}, {1e17, "1.0e17"}, {1.5e20, "1.5e20"},
        {1e-7, "0.0000001"}, {1e-8, "1.0e-8"}, {1.5e-8, "1.5e-8"}, {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"}, {-0.0, "-0.0"}, {0.0, "0.0"},
        {123456789012345678.0, "1.2345678901234568e17"}, {0.000123, "0.000123"},
        {5e-324, "5.0e-324"}, {2.2250738585072014e-308, "2.2250738585072014e-308"}, {1.7976931348623157e308, "1.7976931348623157e308"},
        {-1e100, "-1.0e100"}, {12345.678, "12345.678"},
        {std::numeric_limits<double>::infinity(), "1.#INF"},
        {-std::numeric_limits<double>::infinity(), "-1.#INF"},
        {std::numeric_limits<double>::quiet_NaN(), "1.#NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "1.#NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(molded(c.value), c.text) << c.text;
}

TEST(float_text, point_zero_flag_clear_drops_the_point) {
    EXPECT_STREQ(dtoa::format_float(1e17, 0, false), "1e17");
    EXPECT_STREQ(dtoa::format_float(100.0, 0, false), "100");
    EXPECT_STREQ(dtoa::format_float(0.0, 0, false), "0");
    EXPECT_STREQ(dtoa::format_float(-0.0, 0, false), "-0");
}

TEST(float_text, capped_digits_round_the_exact_value) {
    // Six is a limit, not a width: 12.5 gains no zeros, and 9.9999996 carries all the way up to
    // "10".
    EXPECT_STREQ(dtoa::format_float(12.3456789, 6, false), "12.3457");
    EXPECT_STREQ(dtoa::format_float(12.5, 6, false), "12.5");
    EXPECT_STREQ(dtoa::format_float(30.0, 6, false), "30");
    EXPECT_STREQ(dtoa::format_float(9.9999996, 6, false), "10");
    // Exact ties round to an even digit: 0.125 is exact in binary.
    EXPECT_STREQ(dtoa::format_float(0.125, 2, false), "0.12");
    // 0.375 is also exact in binary and lies halfway between 0.37 and 0.38, so the even last digit
    // 8 wins.
    EXPECT_STREQ(dtoa::format_float(0.375, 2, false), "0.38");

    int32_t point, sign, count;
    // A cap above the number of digits needed changes nothing. Point is where the decimal point
    // falls counted from the first digit, so "3" with point 0 reads as 0.3.
    const char* d = dtoa::digits(0.3, 22, true, &point, &sign, &count);
    EXPECT_STREQ(d, "3");
    EXPECT_EQ(point, 0);
    EXPECT_EQ(count, 1);
    d = dtoa::digits(-1234.5, 0, true, &point, &sign, &count);
    EXPECT_STREQ(d, "12345");
    // The minus sign sits just before the returned pointer and is not among the digits, so "12345"
    // with point 4 reads as 1234.5.
    EXPECT_EQ(d[-1], '-');
    EXPECT_EQ(point, 4);
    EXPECT_EQ(sign, 1);
    // Zero and the special values have no usable point position, so marker values are returned in
    // its place.
    dtoa::digits(0.0, 0, true, &point, &sign, &count);
    EXPECT_EQ(point, dtoa::POINT_ZERO);
    dtoa::digits(std::nan(""), 0, true, &point, &sign, &count);
    EXPECT_EQ(point, dtoa::POINT_SPECIAL);
}

TEST(float_text, form_rules_with_pretty_print) {
    pretty_flag on(true);
    // With the flag on, 0.1 + 0.7, really 0.7999999999999999, shows as 0.8, and 1e-20 shows as
    // zero. Percent drops the ".0" and adds "%", but infinity and NaN stay without the sign. The
    // seconds kind keeps six significant digits.
    struct { double value; int kind; const char* text; } cases[] = {
        {1e-20, float_::FORMAT_FLOAT, "0.0"},
        {0.0, float_::FORMAT_FLOAT, "0.0"},
        {-0.0, float_::FORMAT_FLOAT, "0.0"},
        {0.1 + 0.2, float_::FORMAT_FLOAT, "0.3"},
        {0.1 + 0.7, float_::FORMAT_FLOAT, "0.8"},
        {4.35 * 100, float_::FORMAT_FLOAT, "435.0"},
        {1.0 / 3, float_::FORMAT_FLOAT, "0.3333333333333333"},
        {-(0.1 + 0.7), float_::FORMAT_FLOAT, "-0.8"},
        {1e20, float_::FORMAT_FLOAT, "1.0e20"},
        {1e-5, float_::FORMAT_FLOAT, "1.0e-5"},
        {1.5e300, float_::FORMAT_FLOAT, "1.5e300"},
        {1.0, float_::FORMAT_FLOAT, "1.0"},
        {123.0, float_::FORMAT_FLOAT, "123.0"},
        {12.5, float_::FORMAT_PERCENT, "12.5%"},
        {50.0, float_::FORMAT_PERCENT, "50%"},
        {1e-20, float_::FORMAT_PERCENT, "0%"},
        {std::numeric_limits<double>::infinity(), float_::FORMAT_PERCENT, "1.#INF"},
        {std::nan(""), float_::FORMAT_PERCENT, "1.#NaN"},
        {2.0, float_::FORMAT_POINT, "2"},
        {1e-20, float_::FORMAT_POINT, "0"},
        {2.0, float_::FORMAT_FLOAT32, "2.0"},
        {double(0.1f), float_::FORMAT_FLOAT32, "0.1"},
        {12.3456789, float_::FORMAT_SECONDS, "12.3457"},
        {12.5, float_::FORMAT_SECONDS, "12.5"},
        {30.0, float_::FORMAT_SECONDS, "30"},
    };
    for (const auto& c : cases) EXPECT_STREQ(float_::format(c.value, c.kind), c.text) << c.text;
}

TEST(float_text, form_without_pretty_print_keeps_every_digit) {
    pretty_flag off(false);
    EXPECT_STREQ(float_::format(0.1 + 0.7, float_::FORMAT_FLOAT), "0.7999999999999999");
    // Form writes sixteen digits here, not the shortest ones. The double nearest 1e-20 lies
    // slightly below it, so its sixteen digits are all nines.
    EXPECT_STREQ(float_::format(1e-20, float_::FORMAT_FLOAT), "9.999999999999999e-21");
    EXPECT_STREQ(float_::format(1e-300, float_::FORMAT_FLOAT), "1.0e-300");
    EXPECT_STREQ(float_::format(-0.0, float_::FORMAT_FLOAT), "-0.0");
    EXPECT_STREQ(float_::format(0.0, float_::FORMAT_PERCENT), "0%");
}

TEST(float_text, parse_special_and_edge_texts) {
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(parse("1.#INF"), inf);
    EXPECT_EQ(parse("-1.#INF"), -inf);
    // A leading zero and lower case are accepted in the special texts.
    EXPECT_EQ(parse("01.#inf"), inf);
    EXPECT_TRUE(std::isnan(parse("1.#NaN")));
    EXPECT_TRUE(std::isnan(parse("-1.#nan")));
    EXPECT_EQ(parse("0.0001e4"), 1.0);
    // Signed zeros need the bit comparison, because EXPECT_EQ on the doubles would pass with the
    // sign lost.
    EXPECT_EQ(bits(parse("-000")), bits(-0.0));
    EXPECT_EQ(bits(parse("-0.000")), bits(-0.0));
    EXPECT_EQ(bits(parse("0.0e5")), bits(0.0));
    // Out of range is not an error: too large gives infinity with the sign of the text, too small
    // gives zero.
    EXPECT_EQ(parse("1e400"), inf);
    EXPECT_EQ(parse("-1e400"), -inf);
    EXPECT_EQ(bits(parse("1e-400")), bits(0.0));
    // This exponent is too big even for a 64-bit integer, so reading it must not wrap round to a
    // small number.
    EXPECT_EQ(parse("1e99999999999999999999"), inf);
    EXPECT_EQ(parse("0.1"), 0.1);
    EXPECT_EQ(parse("+2.5"), 2.5);
    EXPECT_EQ(parse("4.9406564584124654e-324"), 5e-324);
    EXPECT_EQ(parse("2.4703282292062328e-324"), 5e-324);  // just above half the least
    EXPECT_EQ(parse("2.4703282292062327e-324"), 0.0);    // just below
    // 9007199254740993 is 2^53 + 1, halfway between two neighbouring doubles. The even one, ending
    // in 992, wins until a further nonzero digit tips it up to 994.
    EXPECT_EQ(parse("9007199254740993"), 9007199254740992.0);  // tie to even
    EXPECT_EQ(parse("9007199254740993.0000000000000000000000001"), 9007199254740994.0);
    EXPECT_EQ(parse("0.1000000000000000055511151231257827021181583404541015625"), 0.1);
    // These two lie on either side of the point halfway past the largest double: the first rounds
    // down to that double, the second overflows.
    EXPECT_EQ(parse("1.7976931348623158e308"), 1.7976931348623157e308);
    EXPECT_EQ(parse("1.7976931348623159e308"), inf);
    // A long run of digits keeps exact rounding: half-way plus a far digit.
    std::string half = "9007199254740993" + std::string(900, '0') + "1e-901";
    // The 917 digits scaled by 1e-901 put sixteen before the point and a lone 1 in the 901st place
    // after it. Dropping that last digit would turn the value back into a tie and give ...992.
    EXPECT_EQ(parse(half), 9007199254740994.0);
}

TEST(float_text, parse_reports_what_is_left_and_applies_the_adjustment) {
    int32_t left;
    EXPECT_EQ(parse("12.5", 0, &left), 12.5);
    EXPECT_EQ(left, 0);
    // Parsing stops at the first character that doesn't fit and reports how many remain. An "e"
    // without digits counts as left over too, so "3e" is 3 with one character left.
    EXPECT_EQ(parse("12.5x", 0, &left), 12.5);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(parse("3e", 0, &left), 3.0);
    EXPECT_EQ(left, 1);
    // The adjustment is added to the decimal exponent before rounding to a double: 50 with -2 is
    // 0.5.
    EXPECT_EQ(parse("50", -2, &left), 0.5);
    EXPECT_EQ(parse("1.#INF", 0, &left), std::numeric_limits<double>::infinity());
    EXPECT_EQ(left, 0);

    int32_t error = 0;
    // This entry point takes a length and turns unread characters, or an empty text, into error
    // -1.
    EXPECT_EQ(string::parse_float("2.25", 4, &error), 2.25);
    EXPECT_EQ(error, 0);
    string::parse_float("2.2.5", 5, &error);
    EXPECT_EQ(error, -1);
    // The previous call left -1 here, so without the reset the check below would pass even if
    // nothing were written.
    error = 0;
    string::parse_float("", 0, &error);
    EXPECT_EQ(error, -1);
}

TEST(float_text, mold_then_parse_gives_back_every_bit) {
#ifdef NDEBUG
    // An optimized build can afford ten times as many values.
    const int count = 1000000;
#else
    const int count = 100000;
#endif
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(20240607);
    for (int i = 0; i < count; i++) {
        uint64_t u = rng();
        // Every exponent equally often, and some small integers and short
        // decimals, whose layouts differ.
        double d = from_bits(u);
        // Whole numbers from -1000000 to 1000000 here, and thousandths from -100 to 100 on the
        // next line.
        if (i % 8 == 1) d = double(int64_t(u % 2000001) - 1000000);
        if (i % 8 == 2) d = double(int64_t(u % 200001) - 100000) / 1000.0;
        // The text of a NaN carries neither its sign nor its payload, so its bits can't come back.
        if (std::isnan(d)) continue;
        std::string text = molded(d);
        ASSERT_EQ(bits(parse(text)), bits(d)) << text;
    }
}

// Python's repr, float() and % formatting are correctly rounded (and its
// repr writes the shortest digits), so they are the oracle for a sample of
// random values.
TEST(float_text, agrees_with_python) {
    // Where python3 can't be started the test is skipped instead of failing.
    if (std::system("python3 -c 'pass' > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    char input[] = "/tmp/zef_float_oracle_XXXXXX";
    int fd = mkstemp(input);
    ASSERT_GE(fd, 0);
    std::mt19937_64 rng(7);
    std::vector<double> values;
    {
        std::ostringstream out;
        for (int i = 0; i < 20000; i++) {
            double d = from_bits(rng());
            if (i % 4 == 1) d = double(int64_t(rng() % 100000)) / 64.0 + 1e-3 * double(i % 7);
            // Skipped values go neither into the list nor into the file, so output line i belongs
            // to values[i].
            if (std::isnan(d) || std::isinf(d)) continue;
            values.push_back(d);
            char hex[24];
            // Sending the bits as sixteen hex digits keeps any decimal conversion of our own out
            // of the oracle's input.
            std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(bits(d)));
            out << hex;
        }
        std::string s = out.str();
        ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size()));
        close(fd);
    }
    // The hex is most significant byte first, so the script reverses the bytes before unpacking
    // them as little-endian. It uses single quotes throughout because the shell command wraps it
    // in double quotes.
    const char* script =
        "import struct,sys\n"
        "for line in open(sys.argv[1]):\n"
        "    x = struct.unpack('<d', bytes.fromhex(line.strip())[::-1])[0]\n"
        "    print(repr(x), '%.5e' % x, '%.16g' % x, '%.7g' % x, '%.13g' % x)\n";
    std::string command = std::string("python3 -c \"") + script + "\" " + input;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    size_t i = 0;
    // Pretty printing would turn values such as 1e-20 into zero, which plain %g doesn't do.
    pretty_flag off(false);
    // The bound on i guards the vector against extra lines; too few lines show up in the count at
    // the end.
    while (std::fgets(line, sizeof line, p) && i < values.size()) {
        double d = values[i++];
        std::istringstream fields(line);
        std::string repr, six, g16, g7, g13;
        fields >> repr >> six >> g16 >> g7 >> g13;
        // The shortest digits: the same digits and exponent as repr.
        double back = parse(repr);
        // The repr must parse to the original bits before its digits are worth comparing.
        ASSERT_EQ(bits(back), bits(d)) << repr;
        int32_t point, sign, count;
        std::string mine = dtoa::digits(d, 0, true, &point, &sign, &count);
        std::string theirs;
        int32_t their_point = 0;
        {
            // Python writes "1e+16", "0.0001", "1.5e-08", "123.25": read the
            // digits and the point position from it.
            std::string r = repr[0] == '-' ? repr.substr(1) : repr;
            size_t e = r.find('e');
            std::string mant = r.substr(0, e);
            int exp10 = e == std::string::npos ? 0 : std::atoi(r.c_str() + e + 1);
            size_t dot = mant.find('.');
            std::string intpart = mant.substr(0, dot);
            std::string frac = dot == std::string::npos ? "" : mant.substr(dot + 1);
            std::string all = intpart + frac;
            int p0 = int(intpart.size()) + exp10;
            size_t nz = all.find_first_not_of('0');
            // Each leading zero dropped moves the point one place left. "0.0001" gives "00001"
            // with point 1, then "1" with point -3. "1.5e-08" gives "15" with point 1 - 8 = -7.
            p0 -= int(nz);
            all = all.substr(nz);
            while (all.size() > 1 && all.back() == '0') all.pop_back();
            theirs = all;
            their_point = p0;
        }
        ASSERT_EQ(mine, theirs) << repr;
        ASSERT_EQ(point, their_point) << repr;
        // Six significant digits, correctly rounded.
        std::string capped = dtoa::digits(d, 6, true, &point, &sign, &count);
        // Past the sign, %.5e starts with one digit, the point and five more digits, seven
        // characters in all. Removing the point leaves the six digits.
        std::string six_digits = six.substr(six[0] == '-' ? 1 : 0, 7);
        six_digits.erase(1, 1);
        while (six_digits.size() > 1 && six_digits.back() == '0') six_digits.pop_back();
        // The cap doesn't lengthen a short result. The least double has the shortest digits "5"
        // while %.5e writes 4.94066e-324, so the two agree just for values that need more than six
        // digits.
        if (theirs.size() <= 6) {
            ASSERT_EQ(capped, theirs) << repr;
        } else {
            ASSERT_EQ(capped, six_digits) << six;
        }
        // The %g texts with the exponent written without "+" and leading
        // zeros, and ".0" for a text without a point.
        ASSERT_EQ(float_::format(d, float_::FORMAT_FLOAT), tidy_g(g16, true)) << g16;
        ASSERT_EQ(float_::format(d, float_::FORMAT_POINT), tidy_g(g7, false)) << g7;
        ASSERT_EQ(float_::format(d, float_::FORMAT_PERCENT), tidy_g(g13, false) + "%") << g13;
    }
    pclose(p);
    std::remove(input);
    // If the script stopped early or failed, fewer lines than values were read, and the loop alone
    // wouldn't notice.
    EXPECT_EQ(i, values.size());
}
