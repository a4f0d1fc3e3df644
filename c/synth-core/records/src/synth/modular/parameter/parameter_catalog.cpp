#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "synth/modular/kinds/parameter_tables.hpp"
#include "synth/modular/kinds/records.hpp"

namespace orrin::synth {

double hertz_cap(float sample_rate) noexcept {
    if (!std::isfinite(sample_rate)) {
        return 21600.0;
    }
    return 0.45 * std::clamp(static_cast<double>(sample_rate), 8000.0, 384000.0);
}

double ParameterDescriptor::maximum_at_rate(float sample_rate) const noexcept {
    if (unit != ParameterUnit::Hertz) {
        return maximum;
    }
    const double cap = hertz_cap(sample_rate);
    return std::isnan(maximum) ? cap : std::min(static_cast<double>(maximum), cap);
}

MappingValue ParameterDescriptor::resolve(MappingValue value, float sample_rate) const noexcept {
    if (!value.is_binary64()) {
        return MappingValue::binary32(resolve_binary32(value.binary32_value(), sample_rate));
    }
    const double upper = maximum_at_rate(sample_rate);
    check(static_cast<double>(minimum) <= upper, "parameter minimum exceeds its effective maximum");
    double x = value.binary64_value();
    if (!std::isfinite(x)) {
        x = default_value;
    }
    x = std::clamp(x, static_cast<double>(minimum), upper);
    if (scale == ParameterScale::Discrete) {
        x = std::round(x);
    }
    return MappingValue::binary64(x);
}

float ParameterDescriptor::resolve_binary32(float value, float sample_rate) const noexcept {
    const float upper = static_cast<float>(maximum_at_rate(sample_rate));
    check(minimum <= upper, "parameter minimum exceeds its effective maximum");
    float x = std::isfinite(value) ? value : default_value;
    x = std::clamp(x, minimum, upper);
    if (scale == ParameterScale::Discrete) {
        x = std::round(x);
    }
    return x;
}

double ParameterDescriptor::normalize(double value, float sample_rate) const noexcept {
    const double low = minimum;
    const double high = maximum_at_rate(sample_rate);
    if (!(high > low)) {
        return 0.0;  // a single-valued range has one position
    }
    if (scale == ParameterScale::Logarithmic) {
        return std::log(value / low) / std::log(high / low);
    }
    return (value - low) / (high - low);
}

MappingValue ParameterDescriptor::denormalize(double position, float sample_rate,
                                              MapPrecision precision) const noexcept {
    const double low = minimum;
    const double high = maximum_at_rate(sample_rate);
    const double value = scale == ParameterScale::Logarithmic ? low * std::pow(high / low, position)
                                                              : low + position * (high - low);
    if (precision == MapPrecision::Binary64) {
        return resolve(MappingValue::binary64(value), sample_rate);
    }
    return MappingValue::binary32(resolve_binary32(static_cast<float>(value), sample_rate));
}

namespace parameter_catalog {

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
        if (code < counted->first_family || code >= counted->first_family + counted->group ||
            parameter.index() >= key.setting) {
            return std::nullopt;
        }
        return counted->head + counted->group * parameter.index() + (code - counted->first_family);
    }
    const std::size_t searched = counted ? counted->head : rows.size();
    for (std::size_t i = 0; i < searched; ++i) {
        if (rows[i].parameter.same_control(parameter)) {
            return i;
        }
    }
    return std::nullopt;
}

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
static_assert(kFirstPartialCode == 171 && kFirstMorphCode == 110, "parameter codes are stored bytes");

}  // namespace

std::optional<std::size_t> additive_position(std::uint8_t count, std::uint8_t parameter,
                                             std::uint8_t partial) noexcept {
    if (count < 1 || count > kMaxPartials) {
        return std::nullopt;
    }
    static constexpr std::array<std::uint8_t, kAdditiveHeadRows> kHead = {0, 1, 2, 3, 6, 7, 8};
    if (const auto* at = std::find(kHead.begin(), kHead.end(), parameter); at != kHead.end()) {
        return static_cast<std::size_t>(at - kHead.begin());
    }
    if (parameter < kFirstPartialCode || parameter >= kFirstPartialCode + kPartialRows || partial >= count) {
        return std::nullopt;
    }
    return kAdditiveHeadRows + kPartialRows * partial + (parameter - kFirstPartialCode);
}

std::optional<std::size_t> spectral_morph_position(std::uint8_t count, std::uint8_t parameter,
                                                   std::uint8_t partial) noexcept {
    if (count < 1 || count > kMaxPartials) {
        return std::nullopt;
    }
    if (parameter >= kFirstMorphCode && parameter < kFirstMorphCode + kMorphRows) {
        return kAdditiveHeadRows + (parameter - kFirstMorphCode);
    }
    const auto at = additive_position(count, parameter, partial);
    if (!at || *at < kAdditiveHeadRows) {
        return at;
    }
    return *at + kMorphRows;
}

}  // namespace parameter_catalog
}  // namespace orrin::synth
