// The twenty instrument-wide controls of a modular patch that are not node
// parameters, and the law (range, scale, precision) each value obeys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orrin::synth {

enum class GlobalControl : std::uint8_t {
    Attack = 0,
    Decay = 1,
    Sustain = 2,
    Release = 3,
    VoiceGain = 4,
    VelocityAmount = 5,
    PlayMode = 6,
    NotePriority = 7,
    Legato = 8,
    LegatoVelocity = 9,
    GlideApplication = 10,
    GlideLaw = 11,
    LinearGlideRise = 12,
    LinearGlideFall = 13,
    ExponentialGlideRise = 14,
    ExponentialGlideFall = 15,
    MasterTranspose = 16,
    MasterFineTune = 17,
    OverrideReference = 18,
    ReferenceFrequency = 19,
};

inline constexpr std::size_t kGlobalControlCount = 20;

constexpr std::uint8_t index_of(GlobalControl control) noexcept { return static_cast<std::uint8_t>(control); }
// The control of an index; none past the last.
std::optional<GlobalControl> global_control(std::uint8_t index) noexcept;

struct ControlChoice {
    std::string_view label;
    double value;
};

struct ControlLaw {
    static constexpr std::uint8_t kLinear = 0;
    static constexpr std::uint8_t kLogarithmic = 1;
    static constexpr std::uint8_t kDiscrete = 2;

    std::string_view label;
    std::string_view unit;  // empty for discrete controls
    std::span<const ControlChoice> choices;
    double minimum;
    double maximum;
    double default_value;
    GlobalControl control;
    std::uint8_t scale;
    bool binary64;  // otherwise the value is held in binary32

    static const ControlLaw& of(GlobalControl control) noexcept;

    // Finite, in range, whole on a discrete law, and for a binary32 law still
    // finite and in range once rounded to binary32.
    bool admits(double value) const noexcept;
    // Stricter: a binary32 law also needs the value exactly representable.
    bool accepts(double value) const noexcept;
    // The value at slider position 0..=1 on the law's scale, in its precision.
    double value_at(double position) const noexcept;
};

// The laws in control order.
std::span<const ControlLaw> control_laws() noexcept;
// The control's variant name, "VelocityAmount" for index 5; empty past the last.
std::string_view global_control_variant_name(std::uint8_t index) noexcept;

// The range test shared by the control laws and the automation lanes: within
// minimum..=maximum (NaN never is) and whole when the law has whole numbers.
bool within_value_law(double value, double minimum, double maximum, bool whole_numbers) noexcept;

}  // namespace orrin::synth
