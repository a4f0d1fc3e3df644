// The cold number field: a drag-and-type value box that leaves the caller's
// value alone while a drag or a typed entry lasts. It edits a draft kept in
// a cache the caller owns and writes it back once per gesture, when the drag
// stops or the entry loses focus; Escape abandons the draft. Typed text goes
// through the field's typed-text check.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/text_checks.hpp"
#include "orrin/vale/workbench/parameter_value.hpp"

namespace orrin::vale::workbench {

struct NumberFieldDraft {
    double seen = 0.0;         // the caller's value as last observed
    double draft_value = 0.0;  // what is dragged or typed
    bool written = false;      // written back for the current gesture
};

class NumberFieldCache {
public:
    // Drops every draft and the owner.
    // Their map nodes are kept for the next drafts, so a field reset in every
    // frame (a locked one) allocates nothing.
    void reset() noexcept {
        present_ = false;
        owner_ = 0;
        spare_.merge(drafts_);
        drafts_.clear();
    }

    bool present() const noexcept { return present_; }
    std::uint64_t owner() const noexcept { return owner_; }
    const std::map<std::uint64_t, NumberFieldDraft>& drafts() const noexcept { return drafts_; }

private:
    friend struct NumberFieldAccess;
    bool present_ = false;
    std::uint64_t owner_ = 0;
    std::map<std::uint64_t, NumberFieldDraft> drafts_;
    std::map<std::uint64_t, NumberFieldDraft> spare_;
};

enum class NumberFormat : std::uint8_t {
    DoubleDecimal,   // shortest plain text of the f64
    SingleDecimal,   // shortest plain text of the value rounded to f32
    ShortestSingle,  // the shorter of plain and exponent text, as f32
    ShortestDouble,  // the same as f64
    I32,
    U8,
    U16,
    U64,
};

// The text a formatter shows.
void format_number_field(NumberFormat format, double value, std::string& out);

struct NumberFieldSettings {
    double minimum = 0.0;
    double maximum = 0.0;
    bool integer = false;  // 1 per point and whole numbers, else 0.01 and 24 decimals
    NumberFormat format = NumberFormat::DoubleDecimal;
    TextCheck check;

    // The instances the panels and views use.
    static NumberFieldSettings parameter_single(const synth::ParameterDescriptor& descriptor);
    static NumberFieldSettings parameter_double(const synth::ParameterDescriptor& descriptor);
    // Voice performance and envelope fields, in the law's precision.
    static NumberFieldSettings control_law(const synth::ControlLaw& law);
    static NumberFieldSettings master_fine_tune();
    static NumberFieldSettings master_transpose();
    static NumberFieldSettings tempo();
    static NumberFieldSettings start_position();
    static NumberFieldSettings topology_count(std::uint8_t maximum);
    static NumberFieldSettings comb_lowest_pitch();
    // Real values clamped to the field's range: effect capacities and times,
    // spectrum and wavetable settings, the sample root (single); tuning
    // frequencies and intervals, effect parameters (double).
    static NumberFieldSettings plain_single(double minimum, double maximum);
    static NumberFieldSettings plain_double(double minimum, double maximum);
    // Whole values clamped to the field's range: MIDI keys (u8), spectrum
    // counts (u64), octave degrees and pattern indices (i32).
    static NumberFieldSettings plain_integer(NumberFormat format, double minimum, double maximum);
    // Scales, offsets, macro values and route depths in the value's precision.
    static NumberFieldSettings ranged(bool binary64, double minimum, double maximum);

    // Each use by name, for the views; ranges the views give are arguments.
    static NumberFieldSettings voice_performance(const synth::ControlLaw& law) { return control_law(law); }
    static NumberFieldSettings voice_envelope(const synth::ControlLaw& law) { return control_law(law); }
    static NumberFieldSettings master_pitch_reference() {
        return control_law(synth::ControlLaw::of(synth::GlobalControl::ReferenceFrequency));
    }
    static NumberFieldSettings effect_capacity(double minimum, double maximum) {
        return plain_single(minimum, maximum);
    }
    static NumberFieldSettings tuning_reference_frequency(double minimum, double maximum) {
        return plain_double(minimum, maximum);
    }
    static NumberFieldSettings midi_key() { return plain_integer(NumberFormat::U8, 0, 127); }
    static NumberFieldSettings spectrum_count(double minimum, double maximum) {
        return plain_integer(NumberFormat::U64, minimum, maximum);
    }
    static NumberFieldSettings spectrum_value(double minimum, double maximum) { return plain_single(minimum, maximum); }
    static NumberFieldSettings sample_root(double minimum, double maximum) { return plain_single(minimum, maximum); }
    static NumberFieldSettings formal_octave_degree() {
        return plain_integer(NumberFormat::I32, -2147483648.0, 2147483647.0);
    }
    static NumberFieldSettings mapping_pattern_index() {
        return plain_integer(NumberFormat::I32, -2147483648.0, 2147483647.0);
    }
    static NumberFieldSettings effect_parameter(double minimum, double maximum) {
        return plain_double(minimum, maximum);
    }
    static NumberFieldSettings tuning_scale_interval(double minimum, double maximum) {
        return plain_double(minimum, maximum);
    }
    static NumberFieldSettings tuning_interval(double minimum, double maximum) {
        return plain_double(minimum, maximum);
    }
    // Cable and modulation scale and offset.
    static NumberFieldSettings scale_offset(bool binary64) { return ranged(binary64, -1000000.0, 1000000.0); }
};

// The element id of a key: ("cold-number", name), with the index and the
// further text when given.
ulvar::gui::Id number_field_id(std::string_view name, std::optional<std::uint64_t> index = std::nullopt,
                               std::string_view part = {});

struct NumberFieldKey {
    std::string_view name;  // also the element's recorded name
    std::optional<std::uint64_t> index;
    std::string_view part;  // where fields share the name and index
};

ulvar::gui::Response number_field(ulvar::gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner,
                                  const NumberFieldKey& key, double& value, const NumberFieldSettings& settings,
                                  NamedElementList& elements);
ulvar::gui::Response number_field(ulvar::gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner,
                                  const NumberFieldKey& key, float& value, const NumberFieldSettings& settings,
                                  NamedElementList& elements);
ulvar::gui::Response number_field(ulvar::gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner,
                                  const NumberFieldKey& key, ParameterValue& value, const NumberFieldSettings& settings,
                                  NamedElementList& elements);
ulvar::gui::Response number_field(ulvar::gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner,
                                  const NumberFieldKey& key, std::uint8_t& value, const NumberFieldSettings& settings,
                                  NamedElementList& elements);
ulvar::gui::Response number_field(ulvar::gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner,
                                  const NumberFieldKey& key, std::uint64_t& value, const NumberFieldSettings& settings,
                                  NamedElementList& elements);
ulvar::gui::Response number_field(ulvar::gui::Ui& ui, NumberFieldCache& cache, std::uint64_t owner,
                                  const NumberFieldKey& key, std::int32_t& value, const NumberFieldSettings& settings,
                                  NamedElementList& elements);

}  // namespace orrin::vale::workbench
