/*
 * Checks arithmetic that clamps instead of overflowing, and the shortest decimal text of
 * floating-point values. The clamping part is made of static assertions, so a wrong result stops
 * the build. The digit tests begin with the split into digits, exponent and sign, then cover the
 * two layouts written from such values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "orrin/base/saturating.hpp"
#include "orrin/base/shortest_digits.hpp"

namespace orrin {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// NaN gives 0; other values are cut toward zero and held within 0 to 255.
static_assert(saturating_byte(__builtin_nan("")) == 0);
static_assert(saturating_byte(-3.5) == 0 && saturating_byte(0.99) == 0);
static_assert(saturating_byte(2.9) == 2 && saturating_byte(255.0) == 255);
static_assert(saturating_byte(1e300) == 255 && saturating_byte(__builtin_inf()) == 255);
static_assert(saturating_u32(__builtin_nan("")) == 0 && saturating_u32(-1.0) == 0);
// 4294967040 is the largest float below 2^32 and passes unchanged; the next float is 2^32 itself,
// which clamps.
static_assert(saturating_u32(double(4294967040.0f)) == 4294967040u && saturating_u32(48000.9) == 48000u);
static_assert(saturating_u32(double(4294967296.0f)) == 0xFFFF'FFFFu && saturating_u32(__builtin_inf()) == 0xFFFF'FFFFu);
static_assert(saturating_add(std::uint64_t{2}, std::uint64_t{3}) == 5);
static_assert(saturating_add(kU64Max - 1, std::uint64_t{1}) == kU64Max);
static_assert(saturating_add(kU64Max, kU64Max) == kU64Max);
static_assert(saturating_add(kI64Max, std::int64_t{1}) == kI64Max);
static_assert(saturating_add(kI64Min, std::int64_t{-1}) == kI64Min);
// Operands of opposite sign cannot overflow, so even the two extremes give their true sum.
static_assert(saturating_add(kI64Min, kI64Max) == -1);
// 2^63 still fits in 64 bits; 2^64 on the next line is one past the largest value and clamps.
static_assert(saturating_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 31) == std::uint64_t{1} << 63);
static_assert(saturating_mul(std::uint64_t{1} << 32, std::uint64_t{1} << 32) == kU64Max);

template <class T>
std::string plain(T value) {
    // The writer gets a bare pointer and no length, so plain_decimal_size must give room for the
    // whole text. The returned end pointer then cuts off what was not used.
    const ShortestDigits d = shortest_digits(value);
    std::string out(plain_decimal_size(d), '\0');
    out.resize(static_cast<std::size_t>(write_plain_decimal(d, out.data()) - out.data()));
    return out;
}

TEST(ShortestDigits, SplitsDigitsAndExponent) {
    const ShortestDigits d = shortest_digits(-0.00125);
    EXPECT_EQ(std::string(d.digits, d.count), "125");
    // The exponent belongs to the first digit: 0.00125 is 1.25e-3, hence 125 with -3.
    EXPECT_EQ(d.exponent, -3);
    EXPECT_TRUE(d.negative);
    const ShortestDigits zero = shortest_digits(-0.0);
    EXPECT_EQ(std::string(zero.digits, zero.count), "0");
    EXPECT_EQ(zero.exponent, 0);
    EXPECT_TRUE(zero.negative);
    // The float overload keeps the float's own shortest digits.
    const ShortestDigits tenth = shortest_digits(0.1f);
    EXPECT_EQ(std::string(tenth.digits, tenth.count), "1");
    const ShortestDigits widest = shortest_digits(std::numeric_limits<double>::min());
    // The smallest normal double is 2.2250738585072014e-308, which needs all 17 digits.
    EXPECT_EQ(widest.count, 17);
    EXPECT_EQ(widest.exponent, -308);
}

TEST(ShortestDigits, PlainLayoutHasNoExponent) {
    EXPECT_EQ(plain(0.0), "0");
    EXPECT_EQ(plain(-0.0), "-0");
    EXPECT_EQ(plain(12.5), "12.5");
    EXPECT_EQ(plain(-1500.0), "-1500");
    EXPECT_EQ(plain(1e-7), "0.0000001");
    EXPECT_EQ(plain(0.5), "0.5");
    EXPECT_EQ(plain(1e20), "100000000000000000000");
    EXPECT_EQ(plain(0.1f), "0.1");
    EXPECT_EQ(plain(16777216.0f), "16777216");
    // 309 digits and the minus sign.
    EXPECT_EQ(plain(-std::numeric_limits<double>::max()).size(), 310u);
    // "0." takes two characters, then come 323 zeros and the single digit 5.
    EXPECT_EQ(plain(std::numeric_limits<double>::denorm_min()).size(), 2u + 323u + 1u);
}

TEST(ShortestDigits, NumberTextTakesAnExponentOutsideThePlainRange) {
    struct Case {
        double value;
        bool binary32;
        std::string_view text;
    };
    // The plain range depends on the type. A binary32 value is plain at 1e12 and 1e-6, while
    // binary64 is still plain at 1e15 but already takes an exponent at 1e-6.
    const Case cases[] = {
        {0.0, false, "0.0"},
        {-0.0, true, "-0.0"},
        {32.0, true, "32.0"},
        {1e12, true, "1000000000000.0"},
        {1e13, true, "1e+13"},
        {1e-6, true, "0.000001"},
        {-1.5e-7, true, "-1.5e-7"},
        {1.0 / 3.0, true, "0.33333334"},
        {1e15, false, "1000000000000000.0"},
        {1e16, false, "1e+16"},
        {1e-5, false, "0.00001"},
        {1e-6, false, "1e-6"},
        {5e-324, false, "5e-324"},
    };
    for (const Case& c : cases) {
        // The cast picks the float overload, so 1.0 / 3.0 gets the short digits of the nearest
        // float.
        const NumberText text = c.binary32 ? number_text(static_cast<float>(c.value)) : number_text(c.value);
        EXPECT_EQ(text.view(), c.text) << c.value << (c.binary32 ? " binary32" : " binary64");
    }
}

}  // namespace
}  // namespace orrin
