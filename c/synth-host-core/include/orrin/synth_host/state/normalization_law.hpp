// The saved snapshot of a slot's live law, kept with a binding in the host
// state so that a slot keeps its meaning across sound replacements. A plain
// value: a tag, one byte (the `discrete` flag or the global id) and three
// binary64 values held as their bit patterns, so that -0.0, 0.0 and NaN stay
// apart exactly. Equality compares every field; `matches` is the looser test
// replacement uses.
#pragma once

#include <bit>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"
#include "orrin/synth_host/runtime/live/binding_law.hpp"

namespace orrin::synth_host {

// In tag order.
enum class NormalizationKind : std::uint8_t {
    LinearParameter = 0,
    LogarithmicParameter = 1,
    IntegerParameter = 2,
    LinearParameter64 = 3,
    LogarithmicParameter64 = 4,
    IntegerParameter64 = 5,
    OutputEffect = 6,
    Macro = 7,
    Macro64 = 8,
    Global = 9,
};

inline constexpr std::uint8_t kNormalizationKindCount = 10;

struct NormalizationLaw {
    NormalizationKind kind = NormalizationKind::Macro;
    std::uint8_t flag = 0;  // OutputEffect: discrete (0 or 1); Global: the id
    std::uint64_t minimum_bits = 0;
    std::uint64_t maximum_bits = 0;
    std::uint64_t authoring_maximum_bits = 0;  // the six parameter variants only

    // `kind` one of the six parameter variants; stops otherwise.
    static NormalizationLaw parameter(NormalizationKind kind, double minimum, double maximum,
                                      double authoring_maximum) noexcept;
    static NormalizationLaw output_effect(double minimum, double maximum, bool discrete) noexcept;
    static NormalizationLaw macro(bool binary64) noexcept;
    static NormalizationLaw global(std::uint8_t id) noexcept;

    // The snapshot of a live law: a module parameter's tag is its scale, plus
    // 3 for a binary64 target, with the descriptor minimum, the upper bound at
    // the rate bound and the stored maximum.
    static NormalizationLaw of_binding(const BindingLaw& law) noexcept;

    bool is_parameter() const noexcept { return kind <= NormalizationKind::IntegerParameter64; }
    bool discrete() const noexcept { return flag != 0; }
    std::uint8_t global_id() const noexcept { return flag; }
    double minimum() const noexcept { return orrin::bit_cast<double>(minimum_bits); }
    double maximum() const noexcept { return orrin::bit_cast<double>(maximum_bits); }
    double authoring_maximum() const noexcept { return orrin::bit_cast<double>(authoring_maximum_bits); }

    // Same tag; then the parameter variants compare minimum and maximum bit
    // for bit (not the authoring maximum), OutputEffect also `discrete`, Global
    // the id; the macro variants match their own kind.
    bool matches(const NormalizationLaw& other) const noexcept;

    friend constexpr bool operator==(const NormalizationLaw&, const NormalizationLaw&) = default;
};

}  // namespace orrin::synth_host
