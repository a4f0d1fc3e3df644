/*
 * Maps parameter values to and from positions in 0..1 and finds a parameter's row in its kind's
 * table. The public mapping methods pick a precision and hand over to the templates, where
 * normalizing and denormalizing both go through resolve_as, so they share one treatment of bounds,
 * defaults and rounding. Hertz parameters also have their maximum limited by the sample rate, so
 * the same position can mean different values at different rates. The lookups work from a kind and
 * its setting, computing the row of a counted member instead of searching for it.
 */
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/kinds/records.hpp"
#include "synth/modular/kinds/parameter_tables.hpp"

namespace orrin::synth {

float hertz_cap(float sample_rate) noexcept {
    // The fallback equals the cap at 48000 Hz, 0.45 * 48000 = 21600. Finite rates are clamped
    // first, so the cap stays between 3600 and 172800 Hz.
    if (!std::isfinite(sample_rate)) {
        return 21600.0f;
    }
    return 0.45f * std::clamp(sample_rate, 8000.0f, 384000.0f);
}

float ParameterDescriptor::capped_maximum(float sample_rate) const noexcept {
    if (unit != ParameterUnit::Hertz) {
        return maximum;
    }
    const float cap = hertz_cap(sample_rate);
    // A NaN maximum gives way to the cap. A maximum of 20000 Hz stays 20000 at a rate of 48000 but
    // becomes 19845 at 44100.
    return std::isnan(maximum) || cap < maximum ? cap : maximum;
}

double ParameterDescriptor::maximum_at_rate(float sample_rate) const noexcept { return capped_maximum(sample_rate); }

namespace {

// One body for both precisions: T is float or double, and every step runs in
// T so that a binary32 value is never widened on the way.
template <class T>
struct Bounds {
    T low;
    T high;
};

template <class T>
Bounds<T> bounds_of(const ParameterDescriptor& d, float sample_rate) noexcept {
    const float high = d.capped_maximum(sample_rate);
    // Written as a negated comparison so that a NaN bound is caught as well. The cap can also
    // cause this: a Hertz minimum of 5000 exceeds the 3600 cap at a rate of 8000.
    if (!(d.minimum <= high)) [[unlikely]] {
        orrin::stop(fmt::format("min > max, or either was NaN. min = {}, max = {}", d.minimum, high));
    }
    return {static_cast<T>(d.minimum), static_cast<T>(high)};
}

template <class T>
T resolve_as(const ParameterDescriptor& d, T value, float sample_rate) noexcept {
    const Bounds<T> b = bounds_of<T>(d, sample_rate);
    // NaN and both infinities become the default, not the nearest bound. The default is then
    // clamped too, as the rate may have pushed the maximum below it.
    T v = std::isfinite(value) ? value : static_cast<T>(d.default_value);
    v = std::min(b.high, std::max(b.low, v));
    if (d.scale == ParameterScale::Discrete) {
        // Rounding follows the clamp, so a discrete descriptor needs whole-number bounds for its
        // result to stay in range.
        v = std::round(v);  // half away from zero
    }
    return v;
}

template <class T>
T normalize_as(const ParameterDescriptor& d, T value, float sample_rate) noexcept {
    // Resolving first keeps the position within the range and makes a discrete value land on its
    // step before it is measured.
    const T v = resolve_as(d, value, sample_rate);
    const Bounds<T> b = bounds_of<T>(d, sample_rate);
    // Equal bounds would otherwise divide zero by zero in either formula below.
    if (b.low == b.high) {
        return T(0);  // a single-valued range has one position
    }
    if (d.scale == ParameterScale::Logarithmic) {
        // T's precision: the binary32 form rounds the binary64 kernel once more.
        return T(math::log(double(v / b.low))) / T(math::log(double(b.high / b.low)));
    }
    return (v - b.low) / (b.high - b.low);
}

template <class T>
T denormalize_as(const ParameterDescriptor& d, T position, float sample_rate) noexcept {
    // A finite position outside 0..1 is clamped, but a non-finite one stands for the position of
    // the default, so the result is the default as resolved.
    const T p = std::isfinite(position) ? std::clamp(position, T(0), T(1))
                                        : normalize_as(d, static_cast<T>(d.default_value), sample_rate);
    const Bounds<T> b = bounds_of<T>(d, sample_rate);
    // With a range of 20 to 20000, position 0.5 gives 20 * 1000^0.5, about 632.5, on the
    // logarithmic scale and 10010 on the linear one.
    const T v = d.scale == ParameterScale::Logarithmic ? b.low * T(math::pow(double(b.high / b.low), double(p)))
                                                       : p * (b.high - b.low) + b.low;
    // Resolving again removes any rounding error past a bound and puts discrete values on a step:
    // 0.5 in a range of 0 to 3 gives 1.5, then 2.
    return resolve_as(d, v, sample_rate);
}

}  // namespace

MappingValue ParameterDescriptor::resolve(MappingValue value, float sample_rate) const noexcept {
    // The result has the precision of the input, here and in the other MappingValue overloads.
    if (!value.is_binary64()) {
        return MappingValue::binary32(resolve_binary32(value.binary32_value(), sample_rate));
    }
    return MappingValue::binary64(resolve_as(*this, value.binary64_value(), sample_rate));
}

float ParameterDescriptor::resolve_binary32(float value, float sample_rate) const noexcept {
    return resolve_as(*this, value, sample_rate);
}

MappingValue ParameterDescriptor::normalize(MappingValue value, float sample_rate) const noexcept {
    if (!value.is_binary64()) {
        return MappingValue::binary32(normalize_binary32(value.binary32_value(), sample_rate));
    }
    return MappingValue::binary64(normalize(value.binary64_value(), sample_rate));
}

double ParameterDescriptor::normalize(double value, float sample_rate) const noexcept {
    return normalize_as(*this, value, sample_rate);
}

float ParameterDescriptor::normalize_binary32(float value, float sample_rate) const noexcept {
    return normalize_as(*this, value, sample_rate);
}

MappingValue ParameterDescriptor::denormalize(MappingValue position, float sample_rate) const noexcept {
    if (!position.is_binary64()) {
        return MappingValue::binary32(denormalize_binary32(position.binary32_value(), sample_rate));
    }
    return MappingValue::binary64(denormalize_as(*this, position.binary64_value(), sample_rate));
}

MappingValue ParameterDescriptor::denormalize(double position, float sample_rate,
                                              MapPrecision precision) const noexcept {
    if (precision == MapPrecision::Binary32) {
        // The position is narrowed before the mapping, not the result after it, so this agrees
        // with denormalize_binary32 for the same float.
        return denormalize(MappingValue::binary32(static_cast<float>(position)), sample_rate);
    }
    return denormalize(MappingValue::binary64(position), sample_rate);
}

float ParameterDescriptor::denormalize_binary32(float position, float sample_rate) const noexcept {
    return denormalize_as(*this, position, sample_rate);
}

float resolve_frequency_range(const ParameterDescriptor& descriptor, float value, float sample_rate) noexcept {
    return descriptor.resolve_binary32(value, sample_rate);
}

namespace parameter_catalog {

// key.setting has two meanings: the member count for a counted kind, and the catalog setting
// handed to the record's function for the others. A count of 0 or above the maximum gives an empty
// span.
std::span<const ParameterDescriptor> descriptors(NodeKindKey key) noexcept {
    const kinds::NodeKindRecord& kind = kinds::record(key.kind);
    if (!kind.counted) {
        return kind.parameters(key.setting);
    }
    const kinds::CountedParameters& counted = *kind.counted;
    const std::uint32_t n = key.setting;
    if (n < 1 || n > kind.layout.count_maximum) {
        return {};
    }
    // With 7 head rows and groups of 14, a count of 2 gives 7 + 14 * 2 = 35 rows. Without
    // per_count, smaller counts are simply a prefix of the one shared table.
    const std::size_t length = counted.head + counted.group * n;
    const std::size_t start = counted.per_count ? kinds::per_count_offset(counted.head, counted.group, n) : 0;
    return counted.rows.subspan(start, length);
}

std::optional<std::size_t> position(NodeKindKey key, ParameterId parameter) noexcept {
    const std::span<const ParameterDescriptor> rows = descriptors(key);
    if (rows.empty()) {
        return std::nullopt;
    }
    const auto& counted = kinds::record(key.kind).counted;
    if (counted && parameter.is_indexed()) {
        const std::uint8_t code = parameter.code_byte();
        // An indexed parameter is settled here and never reaches the search below: a family
        // outside the group or a member beyond the count has no row.
        if (code < counted->first_family || code >= counted->first_family + counted->group ||
            parameter.index() >= key.setting) {
            return std::nullopt;
        }
        // With head 7, group 14 and first family 171, code 173 of member 2 is row 7 + 14 * 2 + 2 =
        // 37.
        return counted->head + counted->group * parameter.index() + (code - counted->first_family);
    }
    // For a counted kind only the head is searched, so an identifier without an index cannot match
    // a member's row.
    const std::size_t searched = counted ? counted->head : rows.size();
    for (std::size_t i = 0; i < searched; ++i) {
        if (rows[i].parameter.same_control(parameter)) {
            return i;
        }
    }
    return std::nullopt;
}

// Returns a pointer to the row within the span from descriptors, not to a copy, or null when the
// parameter has no row.
const ParameterDescriptor* descriptor(NodeKindKey key, ParameterId parameter) noexcept {
    const auto at = position(key, parameter);
    return at ? &descriptors(key)[*at] : nullptr;
}

namespace {

constexpr std::uint8_t kMaxPartials = 64;
constexpr std::size_t kAdditiveHeadRows = 7;
constexpr std::size_t kPartialRows = 14;
constexpr std::uint8_t kFirstPartialCode = static_cast<std::uint8_t>(ParameterCode::PartialRatio);
constexpr std::uint8_t kFirstMorphCode = static_cast<std::uint8_t>(ParameterCode::MorphPosition);
constexpr std::size_t kMorphRows = 4;
// Renumbering either enumerator stops the build here, before the arithmetic below can go wrong.
static_assert(kFirstPartialCode == 171 && kFirstMorphCode == 110, "parameter codes are stored bytes");

}  // namespace

// Does the row arithmetic of position on raw bytes, without consulting a record, so the head codes
// and row counts here must agree with the table they index.
std::optional<std::size_t> additive_position(std::uint8_t count, std::uint8_t parameter,
                                             std::uint8_t partial) noexcept {
    if (count < 1 || count > kMaxPartials) {
        return std::nullopt;
    }
    // The codes have a gap, so a row is the place in this list and not the code itself: code 6 is
    // row 4. The partial argument is ignored for these.
    static constexpr std::array<std::uint8_t, kAdditiveHeadRows> kHead = {0, 1, 2, 3, 6, 7, 8};
    if (const auto* at = std::find(kHead.begin(), kHead.end(), parameter); at != kHead.end()) {
        return static_cast<std::size_t>(at - kHead.begin());
    }
    if (parameter < kFirstPartialCode || parameter >= kFirstPartialCode + kPartialRows || partial >= count) {
        return std::nullopt;
    }
    return kAdditiveHeadRows + kPartialRows * partial + (parameter - kFirstPartialCode);
}

// The layout is the additive one with four morph rows inserted after the head. Code 112 is row 7 +
// 2 = 9, whatever the partial.
std::optional<std::size_t> spectral_morph_position(std::uint8_t count, std::uint8_t parameter,
                                                   std::uint8_t partial) noexcept {
    if (count < 1 || count > kMaxPartials) {
        return std::nullopt;
    }
    if (parameter >= kFirstMorphCode && parameter < kFirstMorphCode + kMorphRows) {
        return kAdditiveHeadRows + (parameter - kFirstMorphCode);
    }
    const auto at = additive_position(count, parameter, partial);
    // Head rows keep their additive place and a failed lookup passes through as nullopt. Only
    // partial rows shift: code 173 of partial 2 moves from 37 to 41.
    if (!at || *at < kAdditiveHeadRows) {
        return at;
    }
    return *at + kMorphRows;
}

}  // namespace parameter_catalog
}  // namespace orrin::synth
