// The static catalog of every parameter of every node kind: label, range,
// default, smoothing, unit and scale, keyed by ParameterId. Positions in a
// kind's table index the per-node parameter storage of compiled programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::synth {

enum class ParameterUnit : std::uint8_t {
    Hertz = 0,
    Milliseconds = 1,
    HalfSteps = 2,
    Cents = 3,
    Plain = 4,
    Phase = 5,
    ModulationIndex = 6,
    Choice = 7,
    Decibels = 8,
    Slope = 9,
    Q = 10,
    Rate = 11,
};

enum class ParameterScale : std::uint8_t {
    Linear = 0,
    Logarithmic = 1,
    Discrete = 2,
};

// Largest Hz value a parameter may take at a sample rate, in binary32: 0.45 ×
// the rate clamped to 8000..=384000, or 21600 when the rate is not finite.
float hertz_cap(float sample_rate) noexcept;

// Range arithmetic keeps the precision of its input: a binary32 value is
// computed in binary32 throughout, a binary64 one in binary64 against the
// widened bounds. A minimum above the capped maximum (or a NaN bound) stops the
// process; the static catalog never reaches that.
struct ParameterDescriptor {
    std::string_view label;
    float minimum;
    float maximum;
    float default_value;
    float smoothing_ms;
    ParameterId parameter;
    ParameterUnit unit;
    ParameterScale scale;

    // The maximum a value is clamped to at this rate: Hertz parameters are
    // capped by hertz_cap (the cap alone when the maximum is NaN).
    float capped_maximum(float sample_rate) const noexcept;
    double maximum_at_rate(float sample_rate) const noexcept;  // the same, widened
    // Non-finite values take the default; then clamped to [minimum, capped
    // maximum] and rounded half away from zero for discrete parameters.
    MappingValue resolve(MappingValue value, float sample_rate) const noexcept;
    float resolve_binary32(float value, float sample_rate) const noexcept;
    // Position 0..=1 of the resolved value (0 for a single-valued range).
    MappingValue normalize(MappingValue value, float sample_rate) const noexcept;
    double normalize(double value, float sample_rate) const noexcept;
    float normalize_binary32(float value, float sample_rate) const noexcept;
    // The resolved value at a position: a finite position is clamped to 0..=1,
    // a non-finite one means the default's position.
    MappingValue denormalize(MappingValue position, float sample_rate) const noexcept;
    // The position taken in the given precision (narrowed for Binary32).
    MappingValue denormalize(double position, float sample_rate, MapPrecision precision) const noexcept;
    float denormalize_binary32(float position, float sample_rate) const noexcept;
};

// The binary32 resolve, for callers holding a plain binary32 value (macros,
// global-control updates).
float resolve_frequency_range(const ParameterDescriptor& descriptor, float value, float sample_rate) noexcept;

namespace parameter_catalog {

// The catalog needs nothing more of a kind than its code and its count or
// mode setting.
using KindCode = NodeKindCode;
inline constexpr std::size_t kKindCount = kNodeKindCount;

// The part of a node kind that selects its table: the code, and the count of
// a counted kind (oscillators, partials, channels, steps, segments) or the
// mode of comb_resonator and slew. Other kinds ignore `setting`.
struct NodeKindKey {
    KindCode kind;
    std::uint32_t setting = 0;
};

inline NodeKindKey key_of(const NodeKind& kind) noexcept { return {kind.code(), kind.catalog_setting()}; }

// The kind's rows in table order; empty for kinds without parameters and for
// a count outside the kind's range.
std::span<const ParameterDescriptor> descriptors(NodeKindKey key) noexcept;
// Row naming the same control; a family member needs an index below the count.
std::optional<std::size_t> position(NodeKindKey key, ParameterId parameter) noexcept;
const ParameterDescriptor* descriptor(NodeKindKey key, ParameterId parameter) noexcept;

// Row of (parameter code byte, partial) in the Additive table of `count`
// partials (1..=64): the seven head codes 0, 1, 2, 3, 6, 7, 8 at 0..=6, the
// partial codes 171..=184 at 7 + 14 × partial + (code − 171) for a partial
// below the count; none otherwise.
std::optional<std::size_t> additive_position(std::uint8_t count, std::uint8_t parameter, std::uint8_t partial) noexcept;
// The same for a SpectralMorph table: the Additive layout with the four morph
// rows (codes 110..=113, any partial) at 7..=10 after the head.
std::optional<std::size_t> spectral_morph_position(std::uint8_t count, std::uint8_t parameter,
                                                   std::uint8_t partial) noexcept;

}  // namespace parameter_catalog
}  // namespace orrin::synth
