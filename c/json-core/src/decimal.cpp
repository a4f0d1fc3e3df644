// Decimal to binary floating point by the Eisel-Lemire method: the first 19
// significant digits times a 128-bit approximation of the power of ten decide
// the rounding for all but a few inputs; those (and any whose dropped digits
// could matter) are reported as Unsure for an exact slow conversion.
#include "decimal.hpp"
#include "orrin/base/bit_cast.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace orrin::json::detail {

namespace {

using u128 = unsigned __int128;

// ---- Powers of five ---------------------------------------------------------
// For q >= 0: 5^q normalised to 128 bits, truncated. For q < 0: 2^b / 5^-q
// rounded up and normalised (truncated) to 128 bits, with b as in the method's
// error analysis. Computed at compile time with exact big-integer arithmetic.

constexpr int kSmallestPower = -342;
constexpr int kLargestPower = 308;
constexpr int kWords = 30;  // 1920 bits: room for 2^kScale
constexpr int kScale = 1792;
using Big = std::array<std::uint64_t, kWords>;

constexpr int bit_length(const Big& x) {
    for (int i = kWords - 1; i >= 0; --i) {
        if (x[i] != 0) return 64 * i + 64 - std::countl_zero(x[i]);
    }
    return 0;
}

constexpr void multiply(Big& x, std::uint64_t m) {
    std::uint64_t carry = 0;
    for (std::uint64_t& w : x) {
        const u128 p = static_cast<u128>(w) * m + carry;
        w = static_cast<std::uint64_t>(p);
        carry = static_cast<std::uint64_t>(p >> 64);
    }
}

constexpr void divide(Big& x, std::uint64_t d) {
    u128 rem = 0;
    for (int i = kWords - 1; i >= 0; --i) {
        const u128 cur = (rem << 64) | x[i];
        x[i] = static_cast<std::uint64_t>(cur / d);
        rem = cur % d;
    }
}

// 64 bits of x starting at bit `at` (bits past the top read as zero).
constexpr std::uint64_t word_at(const Big& x, int at) {
    const int i = at / 64;
    const int b = at % 64;
    const std::uint64_t lo = i < kWords ? x[i] >> b : 0;
    const std::uint64_t hi = b != 0 && i + 1 < kWords ? x[i + 1] << (64 - b) : 0;
    return lo | hi;
}

// The top 128 bits of x, the leading one moved to bit 127.
constexpr u128 top128(const Big& x) {
    const int length = bit_length(x);
    if (length <= 128) {
        const u128 v = (static_cast<u128>(x[1]) << 64) | x[0];
        return v << (128 - length);
    }
    const int at = length - 128;
    return (static_cast<u128>(word_at(x, at + 64)) << 64) | word_at(x, at);
}

constexpr std::array<std::uint64_t, 2 * (kLargestPower - kSmallestPower + 1)> make_powers() {
    std::array<std::uint64_t, 2 * (kLargestPower - kSmallestPower + 1)> table{};
    auto store = [&](int q, u128 v) {
        table[2 * (q - kSmallestPower)] = static_cast<std::uint64_t>(v >> 64);
        table[2 * (q - kSmallestPower) + 1] = static_cast<std::uint64_t>(v);
    };
    Big power{};  // 5^k
    power[0] = 1;
    Big scaled{};  // floor(2^kScale / 5^k)
    scaled[kScale / 64] = std::uint64_t{1} << (kScale % 64);
    store(0, top128(power));
    for (int k = 1; k <= -kSmallestPower; ++k) {
        multiply(power, 5);
        divide(scaled, 5);
        if (k <= kLargestPower) store(k, top128(power));
        const int z = bit_length(power);
        const int b = k <= 27 ? z + 127 : 2 * z + 128;
        // floor(2^b / 5^k) + 1, from floor(2^kScale / 5^k) shifted down.
        Big reciprocal{};
        for (int i = 0; i < kWords; ++i) reciprocal[i] = word_at(scaled, kScale - b + 64 * i);
        for (std::uint64_t& w : reciprocal) {
            if (++w != 0) break;
        }
        store(-k, top128(reciprocal));
    }
    return table;
}

constexpr auto kPowersOfFive = make_powers();

// ---- Eisel-Lemire -------------------------------------------------------------

struct Format {
    int mantissa_bits;     // explicit fraction bits
    int minimum_exponent;  // -bias
    int infinite_power;    // biased exponent of infinity
    int smallest_power;    // below: every 19-digit value rounds to zero
    int largest_power;     // above: every nonzero value overflows
    int min_even_power;    // range where exact halfway cases can occur
    int max_even_power;
};
constexpr Format kBinary64{52, -1023, 0x7FF, -342, 308, -4, 23};
constexpr Format kBinary32{23, -127, 0xFF, -65, 38, -17, 10};

struct Binary {
    std::uint64_t mantissa;
    int power2;  // biased exponent; -1 when the method cannot decide
    bool operator==(const Binary&) const = default;
};

template <const Format& F>
Binary round_decimal(std::int64_t q, std::uint64_t w) noexcept {
    if (w == 0 || q < F.smallest_power) return {0, 0};
    if (q > F.largest_power) return {0, F.infinite_power};
    const int lz = std::countl_zero(w);
    w <<= lz;
    const std::size_t index = 2 * static_cast<std::size_t>(q - kSmallestPower);
    u128 product = static_cast<u128>(w) * kPowersOfFive[index];
    constexpr std::uint64_t precision_mask = ~std::uint64_t{0} >> (F.mantissa_bits + 3);
    auto high = static_cast<std::uint64_t>(product >> 64);
    auto low = static_cast<std::uint64_t>(product);
    if ((high & precision_mask) == precision_mask) {
        // The truncated bits might carry into the kept ones: add the next word.
        const auto second = static_cast<std::uint64_t>((static_cast<u128>(w) * kPowersOfFive[index + 1]) >> 64);
        low += second;
        if (second > low) ++high;
    }
    // Beyond these powers the approximation may be too coarse to decide.
    if (low == ~std::uint64_t{0} && (q < -27 || q > 55)) return {0, -1};
    const int upper = static_cast<int>(high >> 63);
    const int shift = upper + 64 - F.mantissa_bits - 3;
    std::uint64_t mantissa = high >> shift;
    const int power_of_ten_log2 = ((152170 + 65536) * static_cast<int>(q)) >> 16;
    int power2 = power_of_ten_log2 + 63 + upper - lz - F.minimum_exponent;
    if (power2 <= 0) {
        // Subnormal: exact halfway cases cannot occur here.
        if (-power2 + 1 >= 64) return {0, 0};
        mantissa >>= -power2 + 1;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        return {mantissa, mantissa < (std::uint64_t{1} << F.mantissa_bits) ? 0 : 1};
    }
    // Round half to even: only when the dropped bits are exactly a half.
    if (low <= 1 && q >= F.min_even_power && q <= F.max_even_power && (mantissa & 3) == 1 &&
        (mantissa << shift) == high) {
        mantissa &= ~std::uint64_t{1};
    }
    mantissa += mantissa & 1;
    mantissa >>= 1;
    if (mantissa >= (std::uint64_t{2} << F.mantissa_bits)) {
        mantissa = std::uint64_t{1} << F.mantissa_bits;
        ++power2;
    }
    mantissa &= ~(std::uint64_t{1} << F.mantissa_bits);
    if (power2 >= F.infinite_power) return {0, F.infinite_power};
    return {mantissa, power2};
}

// ---- Reading the text ---------------------------------------------------------

struct Decimal {
    std::uint64_t digits = 0;   // the first 19 significant digits
    std::int64_t exponent = 0;  // value = digits * 10^exponent, up to the dropped digits
    bool negative = false;
    bool truncated = false;  // digits past the 19th were dropped
};

constexpr bool is_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

Decimal read_decimal(std::string_view text) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    Decimal d;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    const char* const int_begin = p;
    std::uint64_t w = 0;
    while (p != end && is_digit(*p)) w = 10 * w + static_cast<std::uint64_t>(*p++ - '0');
    const char* const int_end = p;
    std::int64_t count = int_end - int_begin;
    const char* frac_begin = p;
    const char* frac_end = p;
    if (p != end && *p == '.') {
        frac_begin = ++p;
        while (end - p >= 8 && eight_digits(p)) {
            w = w * 100'000'000 + eight_digit_value(p);
            p += 8;
        }
        while (p != end && is_digit(*p)) w = 10 * w + static_cast<std::uint64_t>(*p++ - '0');
        frac_end = p;
        count += frac_end - frac_begin;
    }
    std::int64_t exp = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        for (; p != end && is_digit(*p); ++p) {
            // Past this bound the value is zero or infinite whatever the digits.
            if (exp < (std::int64_t{1} << 40)) exp = 10 * exp + (*p - '0');
        }
        if (negative) exp = -exp;
    }
    d.exponent = exp - (frac_end - frac_begin);
    d.digits = w;
    if (count > 19) {
        // Leading zeros are not significant.
        for (const char* s = int_begin; s != end && (*s == '0' || *s == '.'); ++s) count -= *s == '0';
        if (count > 19) {
            // Keep the first 19 significant digits; the rest only move the value
            // within one unit of the 19th digit.
            d.truncated = true;
            constexpr std::uint64_t kNineteenDigits = 1'000'000'000'000'000'000;
            w = 0;
            const char* s = int_begin;
            while (s != int_end && w < kNineteenDigits) w = 10 * w + static_cast<std::uint64_t>(*s++ - '0');
            if (w >= kNineteenDigits) {
                d.exponent = exp + (int_end - s);
            } else {
                s = frac_begin;
                while (s != frac_end && w < kNineteenDigits) w = 10 * w + static_cast<std::uint64_t>(*s++ - '0');
                d.exponent = exp - (s - frac_begin);
            }
            d.digits = w;
        }
    }
    return d;
}

constexpr double kExactPowers64[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr float kExactPowers32[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Rounds (-)digits * 10^exponent, exact unless `truncated` says that digits
// past the 19th were dropped.
template <const Format& F, class Float, class Bits>
Rounding round_to(const Decimal& d, Float& out, const Float* exact_powers, int exact_power_count) noexcept {
    // Both the digits and the power of ten exact in the type: one correctly
    // rounded multiplication or division gives the answer.
    if (!d.truncated && d.digits <= (std::uint64_t{1} << (F.mantissa_bits + 1)) && d.exponent > -exact_power_count &&
        d.exponent < exact_power_count) {
        Float v = static_cast<Float>(d.digits);
        v = d.exponent < 0 ? v / exact_powers[-d.exponent] : v * exact_powers[d.exponent];
        out = d.negative ? -v : v;
        return Rounding::Exact;
    }
    Binary b = round_decimal<F>(d.exponent, d.digits);
    if (d.truncated && b.power2 >= 0 && round_decimal<F>(d.exponent, d.digits + 1) != b) b.power2 = -1;
    if (b.power2 < 0) return Rounding::Unsure;
    if (b.power2 == F.infinite_power) return Rounding::Overflow;
    const Bits bits = static_cast<Bits>(b.mantissa | (static_cast<std::uint64_t>(b.power2) << F.mantissa_bits) |
                                        (static_cast<std::uint64_t>(d.negative) << (sizeof(Bits) * 8 - 1)));
    out = orrin::bit_cast<Float>(bits);
    return Rounding::Exact;
}

}  // namespace

Rounding fast_to_double(std::string_view text, double& out) noexcept {
    return round_to<kBinary64, double, std::uint64_t>(read_decimal(text), out, kExactPowers64, 23);
}

Rounding fast_to_float(std::string_view text, float& out) noexcept {
    return round_to<kBinary32, float, std::uint32_t>(read_decimal(text), out, kExactPowers32, 11);
}

Rounding digits_to_double(bool negative, std::uint64_t digits, std::int64_t exponent, double& out) noexcept {
    return round_to<kBinary64, double, std::uint64_t>(Decimal{digits, exponent, negative, false}, out, kExactPowers64,
                                                      23);
}

bool narrow_to_float(double d, float& out) noexcept {
    // Every binary32 halfway point is a binary64 value, and rounding to
    // binary64 never moves a decimal across one: away from them, rounding `d`
    // gives what rounding the decimal would.
    const std::uint64_t bits = orrin::bit_cast<std::uint64_t>(d) & ~(std::uint64_t{1} << 63);
    const int biased = static_cast<int>(bits >> 52);
    // Significand bits below binary32's last place: 29 in its normal range,
    // more below 2^-126, where its spacing stays 2^-149.
    const int dropped = biased >= 897 ? 29 : 29 + 897 - biased;
    if (biased != 0 && dropped <= 53) {
        const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        if ((significand & (2 * half - 1)) == half) return false;
    }
    out = static_cast<float>(d);
    return true;
}

}  // namespace orrin::json::detail
