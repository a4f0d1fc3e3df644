// Typed-text checks of the exact number fields: typed text is outside input,
// so each field turns it into a value, or refuses it, through one of these.
// All read one grammar (White_Space trimmed; optional sign, digits with at
// most one point, optional exponent; inf and nan read and refused) correctly
// rounded into the field's precision, and differ in their bound.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::vale::workbench {

// Whether a text already read as a finite number names a whole number,
// judged on its digits, before any rounding.
bool decimal_text_is_whole(std::string_view text) noexcept;

std::optional<double> finite_text_check(bool whole, std::string_view text) noexcept;
std::optional<double> comb_lowest_pitch_text_check(std::string_view text) noexcept;
std::optional<double> ranged_text_check(double minimum, double maximum, bool binary64, std::string_view text) noexcept;
// In the law's own precision.
std::optional<double> control_law_text_check(const synth::ControlLaw& law, std::string_view text) noexcept;
std::optional<double> master_transpose_text_check(std::string_view text) noexcept;
std::optional<double> master_fine_tune_text_check(std::string_view text) noexcept;
std::optional<double> clock_position_text_check(std::string_view text) noexcept;
std::optional<double> clock_tempo_text_check(std::string_view text) noexcept;
std::optional<double> count_text_check(std::uint8_t largest, std::string_view text) noexcept;
// Discrete descriptors take whole texts only; the catalog's bounds, uncapped.
std::optional<double> parameter_text_check(const synth::ParameterDescriptor& descriptor, bool binary64,
                                           std::string_view text) noexcept;

enum class TextCheckMember : std::uint8_t {
    Finite,
    CombLowestPitch,
    Ranged,
    ControlLaw,
    MasterTranspose,
    MasterFineTune,
    ClockPosition,
    ClockTempo,
    Count,
    Parameter,
};

// One member with the settings a field fixes when it draws.
struct TextCheck {
    TextCheckMember member = TextCheckMember::Finite;
    bool whole = false;
    bool binary64 = true;
    double minimum = 0.0;
    double maximum = 0.0;
    const synth::ControlLaw* law = nullptr;
    std::uint8_t largest_count = 0;
    const synth::ParameterDescriptor* descriptor = nullptr;

    std::optional<double> operator()(std::string_view text) const noexcept;
};

}  // namespace orrin::vale::workbench
