/*
 * Judges text typed into numeric fields: a check returns the parsed number as a double, or nothing
 * when the text is refused. The checks are built from small steps that trim, read, demand a finite
 * or whole number, and then apply a range or a control law. A value out of bounds is refused, not
 * clamped. TextCheck holds the chosen kind with its data and forwards the text to the matching
 * function.
 */
#include "orrin/vale/workbench/panels/text_checks.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "orrin/base/white_space.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::vale::workbench {

namespace {

using synth::GlobalControl;

// The common reader: trimmed text in the given precision, widened.
std::optional<double> read(std::string_view text, bool binary64) noexcept {
    // Reading in binary32 rounds before widening, so "16777217" yields 16777216. Later tests
    // therefore see the value that can really be stored.
    const auto value = synth::parse_parameter_value(text, binary64);
    if (!value) return std::nullopt;
    return value.value().widened();
}

// Steps shared by every member but the parameter one: trim, read, finite,
// whole when asked.
std::optional<double> read_finite(std::string_view text, bool binary64, bool whole) noexcept {
    const auto value = read(trim_white_space(text), binary64);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // Wholeness is judged on the value after reading, not on the typed digits.
    if (whole && *value != std::trunc(*value)) return std::nullopt;
    return value;
}

// Both ends belong to the range. An empty value passes through as empty, so the steps can be
// chained without testing in between.
std::optional<double> within(std::optional<double> value, double minimum, double maximum) noexcept {
    if (value && minimum <= *value && *value <= maximum) return value;
    return std::nullopt;
}

std::optional<double> admitted(std::optional<double> value, const synth::ControlLaw& law) noexcept {
    if (value && law.admits(*value)) return value;
    return std::nullopt;
}

}  // namespace

// Decides from the digits alone, so no rounding can hide a fraction. The number is whole when the
// exponent covers the fraction digits left after trailing zeros: "1.250e2" has 3 fraction digits
// and 1 trailing zero, and 2 >= 2 holds, as it is 125; "1.25e1" fails because 1 < 2. The text must
// already have been read as a number, since other characters would count as nonzero digits.
bool decimal_text_is_whole(std::string_view text) noexcept {
    const std::size_t e = text.find_first_of("eE");
    std::string_view significand = text.substr(0, e);
    const std::string_view exponent_text = e == std::string_view::npos ? std::string_view{} : text.substr(e + 1);
    while (!significand.empty() && (significand.front() == '+' || significand.front() == '-')) {
        significand.remove_prefix(1);
    }
    const std::size_t point = significand.find('.');
    const long long fraction_digits =
        point == std::string_view::npos ? 0 : static_cast<long long>(significand.size() - point - 1);
    // Zeros before the point count too, which lets a negative exponent use them up: "1200e-2"
    // gives -2 >= 0 - 2, so it is whole.
    long long trailing_zeros = 0;
    bool nonzero = false;
    for (const char c : significand) {
        if (c == '.') continue;
        if (c == '0') {
            ++trailing_zeros;
        } else {
            trailing_zeros = 0;
            nonzero = true;
        }
    }
    // Zero is whole whatever its exponent says, as in "0.0e-5".
    if (!nonzero) return true;
    // Capped at the text's length plus one: no answer changes, nothing
    // overflows.
    const long long cap = static_cast<long long>(text.size()) + 1;
    long long exponent = 0;
    // The sign is skipped here and applied after the loop. For "1e99999" the cap is 8, and the
    // exponent stops there.
    for (const char c : exponent_text) {
        if (c >= '0' && c <= '9') exponent = std::min(exponent * 10 + (c - '0'), cap);
    }
    if (!exponent_text.empty() && exponent_text.front() == '-') exponent = -exponent;
    return exponent >= fraction_digits - trailing_zeros;
}

std::optional<double> finite_text_check(bool whole, std::string_view text) noexcept {
    return read_finite(text, true, whole);
}

std::optional<double> comb_lowest_pitch_text_check(std::string_view text) noexcept {
    return within(read_finite(text, true, true), 20.0, 1000.0);
}

std::optional<double> ranged_text_check(double minimum, double maximum, bool binary64, std::string_view text) noexcept {
    return within(read_finite(text, binary64, false), minimum, maximum);
}

std::optional<double> control_law_text_check(const synth::ControlLaw& law, std::string_view text) noexcept {
    return admitted(read_finite(text, law.binary64, false), law);
}

// Reads in binary32 regardless of the precision the law names; the fine tune check below does the
// same.
std::optional<double> master_transpose_text_check(std::string_view text) noexcept {
    return admitted(read_finite(text, false, false), synth::ControlLaw::of(GlobalControl::MasterTranspose));
}

std::optional<double> master_fine_tune_text_check(std::string_view text) noexcept {
    return admitted(read_finite(text, false, false), synth::ControlLaw::of(GlobalControl::MasterFineTune));
}

std::optional<double> clock_position_text_check(std::string_view text) noexcept {
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    return within(read_finite(text, true, false), -kLimit, kLimit);
}

std::optional<double> clock_tempo_text_check(std::string_view text) noexcept {
    const auto value = read_finite(text, true, false);
    // Written out because the lower end is open, which the shared range step cannot express: 0 is
    // refused, 1000000 is accepted.
    if (value && *value > 0.0 && *value <= 1000000.0) return value;
    return std::nullopt;
}

// The smallest count is 1, so "0" is refused, as is "2.5" for not being whole.
std::optional<double> count_text_check(std::uint8_t largest, std::string_view text) noexcept {
    return within(read_finite(text, true, true), 1.0, static_cast<double>(largest));
}

std::optional<double> parameter_text_check(const synth::ParameterDescriptor& descriptor, bool binary64,
                                           std::string_view text) noexcept {
    // The trimmed text is kept because the discrete test below needs the digits as well as the
    // value; that is why the shared finite reader is not used.
    const std::string_view trimmed = trim_white_space(text);
    const auto value = read(trimmed, binary64);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (descriptor.scale == synth::ParameterScale::Discrete) {
        // Judged as typed: 1.00000001 reads as 1 in binary32.
        if (!decimal_text_is_whole(trimmed) || *value != std::trunc(*value)) return std::nullopt;
    }
    // A NaN bound leaves that side open (the catalog's NaN maximum stands for
    // a rate cap, which typed text is not held to).
    const double minimum = descriptor.minimum;
    const double maximum = descriptor.maximum;
    if (!std::isnan(minimum) && *value < minimum) return std::nullopt;
    if (!std::isnan(maximum) && *value > maximum) return std::nullopt;
    return value;
}

// Only the fields belonging to the chosen member are used. Control-law and parameter checks refuse
// any text while their pointer is null.
std::optional<double> TextCheck::operator()(std::string_view text) const noexcept {
    switch (member) {
        case TextCheckMember::Finite: return finite_text_check(whole, text);
        case TextCheckMember::CombLowestPitch: return comb_lowest_pitch_text_check(text);
        case TextCheckMember::Ranged: return ranged_text_check(minimum, maximum, binary64, text);
        case TextCheckMember::ControlLaw: return law ? control_law_text_check(*law, text) : std::nullopt;
        case TextCheckMember::MasterTranspose: return master_transpose_text_check(text);
        case TextCheckMember::MasterFineTune: return master_fine_tune_text_check(text);
        case TextCheckMember::ClockPosition: return clock_position_text_check(text);
        case TextCheckMember::ClockTempo: return clock_tempo_text_check(text);
        case TextCheckMember::Count: return count_text_check(largest_count, text);
        case TextCheckMember::Parameter:
            return descriptor ? parameter_text_check(*descriptor, binary64, text) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace orrin::vale::workbench
