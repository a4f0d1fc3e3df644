// Typed-text checks of the exact number fields: typed text is outside input,
// so each field turns it into a value, or refuses it, through one of these.
// All read one grammar (White_Space trimmed; optional sign, digits with at
// most one point, optional exponent; inf and nan read and refused) correctly
// rounded into the field's precision, and differ in their bound.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

// What the field knows of the value it edits; the rows that need it read it.
struct TextCheckField {
    bool binary64 = true;                                    // the edited value's storage precision
    const synth::ControlLaw* law = nullptr;                  // glide fields: the law of the control shown
    std::uint8_t largest_count = 0;                          // topology counts: the kind's largest
    const synth::ParameterDescriptor* descriptor = nullptr;  // parameter fields
};

// One family of fields: element ids matching `pattern` (":"-separated parts,
// "*" standing for any non-empty part), their member, settings and range.
struct TextCheckRow {
    std::string_view pattern;
    TextCheckMember member;
    bool whole = false;
    // Reading precision: fixed binary64, fixed binary32, or the field's.
    enum class Reads : std::uint8_t { Binary64, Binary32, Field } reads = Reads::Binary64;
    // The field's own range (clamping for the finite member, the bound of
    // the ranged one); none where the field gives it.
    std::optional<double> minimum;
    std::optional<double> maximum;
    // The control law row; none where the field gives its law.
    std::optional<synth::GlobalControl> control;
};

std::span<const TextCheckRow> text_check_rows() noexcept;
// The row of an element id, the first that matches.
const TextCheckRow* text_check_row(std::string_view element_id) noexcept;
// The check of the field drawn under `element_id`; none for an id no row
// names, or a row whose settings the field lacks (a law, a count, a
// descriptor).
std::optional<TextCheck> text_check_for(std::string_view element_id, const TextCheckField& field) noexcept;

}  // namespace orrin::vale::workbench
