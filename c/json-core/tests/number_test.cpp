// Number conversion checked bit for bit against the C library's correctly
// rounded strtod/strtof, which round binary32 straight from the decimal text,
// both on the text and through a document's readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "orrin/json/json.hpp"
#include "orrin/json/number.hpp"

namespace orrin::json::detail {
namespace {

using orrin::json::Document;

template <class T>
bool same(T got, T ref) {
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    return std::bit_cast<Bits>(got) == std::bit_cast<Bits>(ref);
}

// Compares the text conversions and the document's readers with the
// reference; returns the number of mismatches (each reported once).
int check(const std::string& text) {
    int failures = 0;
    auto fail = [&](const char* what, bool ok, double got) {
        ADD_FAILURE() << what << " of " << text << ": got " << (ok ? std::to_string(got) : "overflow");
        ++failures;
    };
    const double ref64 = std::strtod(text.c_str(), nullptr);
    const float ref32 = std::strtof(text.c_str(), nullptr);
    double got64 = 0;
    const bool ok64 = to_double(text, got64);
    if (ok64 != !std::isinf(ref64) || (ok64 && !same(got64, ref64))) fail("binary64", ok64, got64);
    float got32 = 0;
    const bool ok32 = to_float(text, got32);
    if (ok32 != !std::isinf(ref32) || (ok32 && !same(got32, ref32))) fail("binary32", ok32, got32);

    // The document converts while reading; read_f32 narrows that value.
    const auto doc = Document::parse(text);
    if (!doc) {
        if (!std::isinf(ref64)) fail("document", false, 0);
        return failures;
    }
    const auto f64 = read_f64(doc->root());
    if (!f64 || !same(*f64, ref64)) fail("read_f64", f64.has_value(), f64.value_or(0));
    const auto f32 = read_f32(doc->root());
    if (f32.has_value() != !std::isinf(ref32) || (f32 && !same(*f32, ref32)))
        fail("read_f32", f32.has_value(), f32.value_or(0));
    return failures;
}

// Stops a randomized sweep after a few reported mismatches.
void check_all(const std::vector<std::string>& texts) {
    int failures = 0;
    for (const std::string& t : texts) {
        failures += check(t);
        if (failures > 8) FAIL() << "more mismatches not shown";
    }
}

std::string printf_text(const char* format, int precision, long double value) {
    char buffer[1200];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

// The exact decimal expansion of `mid`, the same cut to 25 significant digits
// (just below it) and with a trailing digit appended (just above it).
void add_near(std::vector<std::string>& out, long double mid) {
    const std::string exact = printf_text("%.*Le", 1100, mid);
    const std::size_t e = exact.find('e');
    std::string digits = exact.substr(0, e);
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits += '0';
    out.push_back(digits + exact.substr(e));
    out.push_back(exact.substr(0, std::min<std::size_t>(26, digits.size())) + exact.substr(e));
    out.push_back(digits + "0000000000001" + exact.substr(e));
}

TEST(NumberReading, AdversarialCases) {
    const std::string long_zeros = "0." + std::string(400, '0') + "1e400";
    const std::string long_digits = "1" + std::string(600, '0') + "e-600";
    // 2^-1075 (half the smallest binary64 subnormal), exact, then nudged either way.
    const std::string half_tiny = printf_text("%.*Le", 800, std::ldexp(1.0L, -1075));
    // clang-format off
    const std::vector<std::string> cases = {
        "0", "-0", "-0.0", "0.0e999999999999", "-0e-99999", "1", "-1", "0.1", "0.3", "1e23", "-1e23",
        "9007199254740993", "9007199254740992.5", "9007199254740993.0000000000000001", "18014398509481985",
        "123456789012345678901234567890", "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124", "1.00000000000000011102230246251565404236316680908203126",
        "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-324", "1e-400",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "-1.7976931348623159e308",
        "1e308", "1e309", "1e999999999999", "-1e999999999999", "1e-999999999999",
        "8.98846567431158e307", "0.000000000000000000000000000000000000000001",
        // binary32: 1 + 2^-24 exactly (ties to even), and just past it where
        // rounding through binary64 would land on the tie.
        "1.000000059604644775390625", "1.00000005960464477539062501", "1.00000005960464477539062499",
        "16777217", "16777217.000000000001", "3.4028234663852886e38", "3.4028235677973366e38",
        "3.4028235677973367e38", "3.40282357e38", "1.17549435e-38", "1.1754942e-38", "1.4e-45",
        "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46",
        "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015626e-46",
        "7e-46", "7.1e-46", "3.4e38", "3.5e38", "1e38", "1e39", "1e-45", "1e-46",
        // 17 and more significant digits, and values at the 19-digit cut.
        "0.30000000000000004441", "9999999999999999999", "10000000000000000000", "99999999999999999999e-20",
        "1234567890123456789012e-10", "0.1234567890123456789012345678901234567890",
        "-65.613616999999977", "43.420273000000009", long_zeros, long_digits, half_tiny,
    };
    // clang-format on
    for (const std::string& c : cases) check(c);
}

TEST(NumberReading, RandomValuesAndTheirShortForms) {
    std::mt19937_64 rng(20'261'216);
    std::vector<std::string> texts;
    for (int i = 0; i < 20'000; ++i) {
        double d;
        do {
            d = std::bit_cast<double>(rng());
        } while (!std::isfinite(d));
        texts.push_back(printf_text("%.*Lg", 17, d));
        texts.push_back(printf_text("%.*Le", static_cast<int>(rng() % 21), d));
        float f;
        do {
            f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        } while (!std::isfinite(f));
        texts.push_back(printf_text("%.*Lg", 9, f));
        texts.push_back(printf_text("%.*Le", static_cast<int>(rng() % 12), f));
    }
    check_all(texts);
}

TEST(NumberReading, RandomDecimalTexts) {
    std::mt19937_64 rng(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 40'000; ++i) {
        std::string digits(1, static_cast<char>('1' + rng() % 9));
        for (std::uint64_t k = rng() % 40; k > 0; --k) digits += static_cast<char>('0' + rng() % 10);
        std::string text = rng() % 2 != 0 ? "-" : "";
        const std::size_t point = 1 + rng() % digits.size();
        switch (rng() % 3) {
            case 0: text += digits; break;
            case 1:
                text += point < digits.size() ? digits.substr(0, point) + "." + digits.substr(point) : digits;
                break;
            default: text += "0." + std::string(rng() % 30, '0') + digits; break;
        }
        // Exponents across binary32's or binary64's whole range and past it.
        const int span = rng() % 2 != 0 ? 120 : 720;
        text += "e" + std::to_string(static_cast<int>(rng() % span) - span / 2);
        texts.push_back(text);
    }
    check_all(texts);
}

TEST(NumberReading, HalfwayCasesAndTheirNeighbours) {
    std::mt19937_64 rng(3);
    std::vector<std::string> texts;
    for (int i = 0; i < 3'000; ++i) {
        // Between neighbouring binary64 values (normal and subnormal), exact in long double.
        double d;
        do {
            d = std::bit_cast<double>(rng() >> 1);
        } while (!std::isfinite(d) || d == std::numeric_limits<double>::max());
        if (i % 4 == 0) d = std::bit_cast<double>(rng() % (std::uint64_t{1} << 52));  // subnormal
        add_near(texts, (static_cast<long double>(d) + std::nextafter(d, INFINITY)) / 2);
        // Between neighbouring binary32 values: the double-rounding traps.
        float f;
        do {
            f = std::bit_cast<float>(static_cast<std::uint32_t>(rng() >> 33));
        } while (!std::isfinite(f) || f == std::numeric_limits<float>::max());
        if (i % 4 == 0) f = std::bit_cast<float>(static_cast<std::uint32_t>(rng() % (1u << 23)));
        add_near(texts, (static_cast<long double>(f) + std::nextafter(f, INFINITY)) / 2);
    }
    // Halfway cases of integers that binary64 can only round: 2^53 + odd.
    for (int i = 0; i < 1'000; ++i) {
        const std::uint64_t n = (std::uint64_t{1} << 53) + 2 * (rng() % (std::uint64_t{1} << 52)) + 1;
        texts.push_back(std::to_string(n));
        texts.push_back(std::to_string(n) + ".000000000000000000001");
    }
    check_all(texts);
}

}  // namespace
}  // namespace orrin::json::detail
