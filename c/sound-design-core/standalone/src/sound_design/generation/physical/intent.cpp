/*
 * Reads explicit settings such as "cutoff=500hz" from text into a PhysicalIntent, checks them
 * against the parameter catalog, and converts them to and from JSON. A table ties each key to its
 * unit and to the member that stores the value. Each call to read_physical_setting takes one
 * setting off the front of the text and returns what follows, so repeated calls build up the same
 * intent. Neither the text reader nor the JSON reader tests ranges, so validate_physical_intent
 * has to run afterwards.
 */
#include "orrin/sound_design/generation/physical/intent.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"
#include "orrin/synth/modular/patch/tuning.hpp"
#include "sound_design/generation/term.hpp"

namespace orrin::sound_design {

namespace {

using synth::NodeKindCode;
using synth::ParameterCode;
using synth::parameter_catalog::NodeKindKey;

// Where a text key stores its value. The reference frequency alone is binary64.
struct Setting {
    std::string_view key;
    std::string_view unit;
    // A row sets exactly one of these four member pointers, or none when reference is true.
    // slot_of depends on that.
    std::optional<float> PhysicalIntent::*group_value;
    std::optional<float> PhysicalEnvelope::*envelope_value;
    std::optional<float> PhysicalFilter::*filter_value;
    std::optional<float> PhysicalTuning::*tuning_value;
    bool reference;
};

// This helper and the two below fill one pointer and null the rest, which keeps that rule without
// spelling it out in each row.
constexpr Setting envelope(std::string_view key, std::string_view unit, std::optional<float> PhysicalEnvelope::*v) {
    return {key, unit, nullptr, v, nullptr, nullptr, false};
}
constexpr Setting filter(std::string_view key, std::string_view unit, std::optional<float> PhysicalFilter::*v) {
    return {key, unit, nullptr, nullptr, v, nullptr, false};
}
constexpr Setting tuning(std::string_view key, std::string_view unit, std::optional<float> PhysicalTuning::*v) {
    return {key, unit, nullptr, nullptr, nullptr, v, false};
}

// In the order they are tried.
// clang-format off
constexpr Setting kSettings[] = {
    envelope("decay=", "ms", &PhysicalEnvelope::decay_ms),
    envelope("衰减=", "ms", &PhysicalEnvelope::decay_ms),
    envelope("sustain=", "", &PhysicalEnvelope::sustain),
    envelope("维持=", "", &PhysicalEnvelope::sustain),
    filter("cutoff=", "hz", &PhysicalFilter::cutoff_hz),
    filter("截止=", "hz", &PhysicalFilter::cutoff_hz),
    filter("resonance=", "", &PhysicalFilter::resonance),
    filter("共振=", "", &PhysicalFilter::resonance),
    filter("drive=", "db", &PhysicalFilter::drive_db),
    filter("驱动=", "db", &PhysicalFilter::drive_db),
    filter("tracking=", "", &PhysicalFilter::key_tracking),
    filter("键跟踪=", "", &PhysicalFilter::key_tracking),
    filter("saturation=", "", &PhysicalFilter::saturation),
    filter("饱和=", "", &PhysicalFilter::saturation),
    filter("slope=", "db/oct", &PhysicalFilter::slope_db_per_octave),
    filter("斜率=", "db/oct", &PhysicalFilter::slope_db_per_octave),
    filter("filter_gain=", "db", &PhysicalFilter::output_gain_db),
    filter("滤波增益=", "db", &PhysicalFilter::output_gain_db),
    filter("compensation=", "", &PhysicalFilter::passband_compensation),
    filter("通带补偿=", "", &PhysicalFilter::passband_compensation),
    {"motion=", "hz", &PhysicalIntent::motion_hz, nullptr, nullptr, nullptr, false},
    {"速率=", "hz", &PhysicalIntent::motion_hz, nullptr, nullptr, nullptr, false},
    {"reference=", "hz", nullptr, nullptr, nullptr, nullptr, true},
    {"参考音高=", "hz", nullptr, nullptr, nullptr, nullptr, true},
    tuning("transpose=", "st", &PhysicalTuning::transpose_semitones),
    tuning("移调=", "st", &PhysicalTuning::transpose_semitones),
    tuning("fine=", "cents", &PhysicalTuning::fine_cents),
    tuning("微调=", "cents", &PhysicalTuning::fine_cents),
};
// clang-format on

std::optional<float>& slot_of(PhysicalIntent& intent, const Setting& s) {
    // Must not be called for a reference row: all its pointers are null, so the last line would go
    // through a null member pointer. read_physical_setting branches on the flag first.
    if (s.group_value != nullptr) return intent.*s.group_value;
    if (s.envelope_value != nullptr) return intent.envelope.*s.envelope_value;
    if (s.filter_value != nullptr) return intent.filter.*s.filter_value;
    return intent.tuning.*s.tuning_value;
}

// Bits, so that 0 and -0 differ and a NaN equals itself.
template <class T>
Status<CreationError> store(std::optional<T>& slot, T value, std::string_view key) {
    // An English key and its Chinese twin share a slot, so repeats are compared across languages.
    // "decay=200ms" followed by "衰减=200ms" is accepted, but "衰减=300ms" is a conflict, reported
    // under the second key. The slot keeps its first value on failure.
    if (slot && orrin::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(*slot) !=
                    orrin::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(value)) {
        return fail(CreationError::message(fmt::format("Conflicting {} values", key)));
    }
    slot = value;
    return {};
}

// These keys select the catalog entries whose limits apply to the envelope, filter and motion
// settings.
constexpr NodeKindKey kEnvelope{NodeKindCode::Envelope, 0};
constexpr NodeKindKey kLadder{NodeKindCode::LadderFilter, 0};
constexpr NodeKindKey kLfo{NodeKindCode::Lfo, 0};

void write_optional(json::Writer& w, std::string_view key, const std::optional<float>& value) {
    // An unset value writes neither key nor null, which leaves null free to mean non-finite.
    if (!value) return;
    w.key(key);
    if (std::isfinite(*value)) {
        w.f32(*value);
    } else {
        w.null();
    }
}

// Separate overload so that the reference frequency is written at full binary64 precision.
void write_optional(json::Writer& w, std::string_view key, const std::optional<double>& value) {
    if (!value) return;
    w.key(key);
    if (std::isfinite(*value)) {
        w.f64(*value);
    } else {
        w.null();
    }
}

// null reads as a non-finite value would have been written: NaN.
Status<json::Error> read_optional_f32(const json::Value& value, std::optional<float>& out) {
    if (value.is_null()) {
        // A NaN is a set value: check_physical_control lets an unset one pass but refuses this.
        out = std::numeric_limits<float>::quiet_NaN();
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(out, json::read_f32(value));
    return {};
}

Status<json::Error> read_optional_f64(const json::Value& value, std::optional<double>& out) {
    if (value.is_null()) {
        out = std::numeric_limits<double>::quiet_NaN();
        return {};
    }
    ORRIN_ASSIGN_OR_RETURN(out, json::read_f64(value));
    return {};
}

// The position is the index passed to the callback in read_physical_intent, where 0 is decay and
// the other is sustain.
constexpr json::Field kEnvelopeFields[] = {{"decay_ms", false}, {"sustain", false}};
constexpr json::Record kEnvelopeRecord{"struct PhysicalEnvelope", kEnvelopeFields};
// Runs in step with kFilterValues and kFilterControls. Index 4, for example, is saturation in all
// three, and a mismatch would store or check a value under the wrong name.
constexpr json::Field kFilterFields[] = {
    {"cutoff_hz", false},  {"resonance", false},           {"drive_db", false},       {"key_tracking", false},
    {"saturation", false}, {"slope_db_per_octave", false}, {"output_gain_db", false}, {"passband_compensation", false},
};
constexpr json::Record kFilterRecord{"struct PhysicalFilter", kFilterFields};
// The reference comes first and is picked out by index 0, since it needs the 64-bit reader.
constexpr json::Field kTuningFields[] = {
    {"reference_hz", false}, {"transpose_semitones", false}, {"fine_cents", false}};
constexpr json::Record kTuningRecord{"struct PhysicalTuning", kTuningFields};
constexpr json::Field kIntentFields[] = {
    {"envelope", false}, {"filter", false}, {"motion_hz", false}, {"tuning", false}};
constexpr json::Record kIntentRecord{"struct PhysicalIntent", kIntentFields};

// Emptiness, validation, writing and reading all walk this list. A filter member that is not
// listed here would be ignored by all of them.
std::optional<float> PhysicalFilter::*const kFilterValues[] = {
    &PhysicalFilter::cutoff_hz,      &PhysicalFilter::resonance,
    &PhysicalFilter::drive_db,       &PhysicalFilter::key_tracking,
    &PhysicalFilter::saturation,     &PhysicalFilter::slope_db_per_octave,
    &PhysicalFilter::output_gain_db, &PhysicalFilter::passband_compensation,
};
// Gives the catalog parameter for the member at the same index, and with it the limits that the
// value must meet.
constexpr ParameterCode kFilterControls[] = {
    ParameterCode::Cutoff,     ParameterCode::Resonance, ParameterCode::Drive,      ParameterCode::KeyTracking,
    ParameterCode::Saturation, ParameterCode::Slope,     ParameterCode::OutputGain, ParameterCode::PassbandCompensation,
};

}  // namespace

bool PhysicalFilter::is_empty() const noexcept {
    // Counts presence, not content, so a filter holding just a NaN is not empty and is still
    // written.
    return std::ranges::none_of(kFilterValues, [this](auto member) { return (this->*member).has_value(); });
}

// Has three outcomes: an empty optional when no key matches, which is not an error and lets the
// caller try something else; an error when a key matches but its value is bad; otherwise the
// remaining text. The intent changes only in the last case.
Result<std::optional<std::string_view>, CreationError> read_physical_setting(PhysicalIntent& intent,
                                                                             std::string_view rest) {
    // Each key ends in its only "=", so none can be the prefix of a different one, and the table
    // order does not change which key matches. The match is exact, so "Cutoff=" or "cutoff =" is
    // not recognised.
    const auto s = std::ranges::find_if(kSettings, [rest](const Setting& x) { return rest.starts_with(x.key); });
    if (s == std::end(kSettings)) return std::optional<std::string_view>{};
    // For "cutoff=500hz" this leaves "500hz"; the unit check then strips "hz" and "500" is parsed
    // as the number.
    rest.remove_prefix(s->key.size());
    const std::size_t length = generation::value_length(rest);
    std::string_view value = rest.substr(0, length);
    // A unitless key has an empty unit, which any text ends with, so "sustain=0.5" passes and
    // loses nothing when the suffix is removed.
    if (!value.ends_with(s->unit)) {
        return fail(CreationError::message(fmt::format("{} requires {}", s->key, s->unit)));
    }
    value.remove_suffix(s->unit.size());
    const auto invalid = [&] { return CreationError::message(fmt::format("Invalid {} number", s->key)); };
    if (s->reference) {
        // Parsed directly as binary64, since going through a float would round a reference such as
        // 442.1 first.
        const auto number = generation::read_binary64(value);
        if (!number) return fail(invalid());
        ORRIN_TRY(store(intent.tuning.reference_hz, *number, s->key));
    } else {
        const auto number = generation::read_binary32(value);
        if (!number) return fail(invalid());
        ORRIN_TRY(store(slot_of(intent, *s), *number, s->key));
    }
    // The view starts right after the value and points into the caller's text, which must outlive
    // it.
    return std::optional<std::string_view>{rest.substr(length)};
}

Status<CreationError> check_physical_control(std::optional<float> value, NodeKindKey kind, synth::ParameterId parameter,
                                             bool has_sample_rate, std::uint32_t sample_rate) {
    // Unset means that nothing was asked for, so there is nothing to check.
    if (!value) return {};
    const synth::ParameterDescriptor* descriptor = synth::parameter_catalog::descriptor(kind, parameter);
    // The node and parameter pairs come from this code, not from input, so a missing entry is a
    // programming error.
    check(descriptor != nullptr, "physical intent addresses a catalog control");
    // The upper limit is worked out with the sample rate, while the lower one is taken straight
    // from the catalog. The error message prints this computed limit, so it shows the range that
    // was really applied.
    const float upper = generation::upper_bound(*descriptor, has_sample_rate, sample_rate);
    // Both ends of the range are allowed.
    if (!std::isfinite(*value) || !(*value >= descriptor->minimum) || !(*value <= upper)) {
        return fail(CreationError::message(
            fmt::format("Explicit {} must be finite within {}..{}", parameter.text().view(),
                        synth::plain_number_text(descriptor->minimum), synth::plain_number_text(upper))));
    }
    return {};
}

// Returns the first failure, going through envelope, filter, motion and then tuning.
Status<CreationError> validate_physical_intent(const PhysicalIntent& intent, bool has_sample_rate,
                                               std::uint32_t sample_rate) {
    ORRIN_TRY(check_physical_control(intent.envelope.decay_ms, kEnvelope, ParameterCode::Decay, has_sample_rate,
                                     sample_rate));
    ORRIN_TRY(check_physical_control(intent.envelope.sustain, kEnvelope, ParameterCode::Sustain, has_sample_rate,
                                     sample_rate));
    for (std::size_t i = 0; i < std::size(kFilterValues); ++i) {
        ORRIN_TRY(check_physical_control(intent.filter.*kFilterValues[i], kLadder, kFilterControls[i], has_sample_rate,
                                         sample_rate));
    }
    ORRIN_TRY(check_physical_control(intent.motion_hz, kLfo, ParameterCode::Rate, has_sample_rate, sample_rate));
    // Tuning is checked as a whole rather than value by value. An unset transpose or fine counts
    // as 0, no shift, while the reference is handed over as an optional so that unset stays
    // distinct from a number.
    const synth::TuningControls controls{intent.tuning.transpose_semitones.value_or(0.0f),
                                         intent.tuning.fine_cents.value_or(0.0f), intent.tuning.reference_hz};
    if (auto checked = controls.validate(); !checked) {
        // The tuning check has its own error type, so its text is carried over into a
        // CreationError.
        return fail(CreationError::message(checked.error().message()));
    }
    return {};
}

void write_physical_intent(json::Writer& w, const PhysicalIntent& intent) {
    w.begin_object();
    // Empty groups are left out, so an intent with nothing set is written as an empty object. The
    // reader restores the same state, because missing groups stay unset.
    if (!intent.envelope.is_empty()) {
        w.key("envelope");
        w.begin_object();
        write_optional(w, "decay_ms", intent.envelope.decay_ms);
        write_optional(w, "sustain", intent.envelope.sustain);
        w.end_object();
    }
    if (!intent.filter.is_empty()) {
        w.key("filter");
        w.begin_object();
        for (std::size_t i = 0; i < std::size(kFilterValues); ++i) {
            // Name and value are taken at the same index, which is why the two tables must agree.
            write_optional(w, kFilterFields[i].name, intent.filter.*kFilterValues[i]);
        }
        w.end_object();
    }
    write_optional(w, "motion_hz", intent.motion_hz);
    if (!intent.tuning.is_empty()) {
        w.key("tuning");
        w.begin_object();
        write_optional(w, "reference_hz", intent.tuning.reference_hz);
        write_optional(w, "transpose_semitones", intent.tuning.transpose_semitones);
        write_optional(w, "fine_cents", intent.tuning.fine_cents);
        w.end_object();
    }
    w.end_object();
}

// All fields are optional, so an empty object is valid input and gives an empty intent. The nested
// callbacks write straight into out.
Result<PhysicalIntent, json::Error> read_physical_intent(const json::Value& value) {
    PhysicalIntent out;
    ORRIN_TRY(
        json::read_record(value, kIntentRecord, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
            switch (field) {
                case 0:
                    return json::read_record(v, kEnvelopeRecord, [&](std::size_t f, const json::Value& x) {
                        return read_optional_f32(x, f == 0 ? out.envelope.decay_ms : out.envelope.sustain);
                    });
                case 1:
                    return json::read_record(v, kFilterRecord, [&](std::size_t f, const json::Value& x) {
                        return read_optional_f32(x, out.filter.*kFilterValues[f]);
                    });
                case 2: return read_optional_f32(v, out.motion_hz);
                default:
                    return json::read_record(v, kTuningRecord, [&](std::size_t f, const json::Value& x) {
                        if (f == 0) return read_optional_f64(x, out.tuning.reference_hz);
                        return read_optional_f32(x, f == 1 ? out.tuning.transpose_semitones : out.tuning.fine_cents);
                    });
            }
        }));
    return out;
}

std::string physical_intent_to_json(const PhysicalIntent& intent) {
    json::Writer w(json::Layout::Compact);
    write_physical_intent(w, intent);
    // Numbers are finite or written as null: nothing the writer refuses.
    return std::move(w).finish().value();
}

Result<PhysicalIntent, json::Error> physical_intent_from_json(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    // Values are still unchecked here; call validate_physical_intent before using them.
    return read_physical_intent(document.root());
}

}  // namespace orrin::sound_design
