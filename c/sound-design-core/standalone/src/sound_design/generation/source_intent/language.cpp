/*
 * Reads settings for single sound sources from text, such as source1.waveform=saw, gathers them
 * into the brief and checks them against the parameter catalogue. read_source_setting takes one
 * setting off the front of the text and appends it in raw form. assemble_source_intents later
 * groups the raw settings by slot, resolves the node behind each slot and converts the numbers. It
 * ends in validate_source_intents, which can also be run on its own with a sample rate. Raw
 * control values are views into the parsed text, so that text must stay alive until assembly is
 * done.
 */
#include "orrin/sound_design/generation/source_intent/language.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "orrin/sound_design/generation/sources/family.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/plain_number.hpp"
#include "sound_design/generation/term.hpp"

namespace orrin::sound_design {

namespace {

using synth::ParameterId;
using synth::ParameterUnit;

// Both spellings of a prefix lead to the same slot. The text counts sources from 1 while the slot
// values count from 0, which is why messages add one.
struct Prefix {
    std::string_view text;
    SourceSlot slot;
};
constexpr Prefix kPrefixes[] = {
    {"source1.", SourceSlot::Primary}, {"源1.", SourceSlot::Primary},      {"source2.", SourceSlot::Secondary},
    {"源2.", SourceSlot::Secondary},   {"source3.", SourceSlot::Tertiary}, {"源3.", SourceSlot::Tertiary},
};

// Words are compared byte for byte, so "saw" is accepted and "Saw" is not.
struct WaveformWord {
    std::string_view text;
    ClassicWaveform waveform;
};
constexpr WaveformWord kWaveformWords[] = {
    {"sine", ClassicWaveform::Sine},         {"saw", ClassicWaveform::Saw},       {"pulse", ClassicWaveform::Pulse},
    {"triangle", ClassicWaveform::Triangle}, {"正弦", ClassicWaveform::Sine},     {"锯齿", ClassicWaveform::Saw},
    {"脉冲", ClassicWaveform::Pulse},        {"三角", ClassicWaveform::Triangle},
};

// The matched form is lower case and is compared exactly, so a frequency has to arrive as 800hz,
// while messages show the usual spelling Hz.
struct UnitSuffix {
    std::string_view shown;  // in messages
    std::string_view matched;
};

UnitSuffix suffix_of(ParameterUnit unit) noexcept {
    switch (unit) {
        case ParameterUnit::Hertz: return {"Hz", "hz"};
        case ParameterUnit::Milliseconds: return {"ms", "ms"};
        case ParameterUnit::HalfSteps: return {"st", "st"};
        case ParameterUnit::Cents: return {"cents", "cents"};
        case ParameterUnit::Phase: return {"cycles", "cycles"};
        case ParameterUnit::ModulationIndex: return {"rad", "rad"};
        case ParameterUnit::Decibels: return {"dB", "db"};
        case ParameterUnit::Slope: return {"dB/oct", "db/oct"};
        case ParameterUnit::Rate: return {"units/s", "units/s"};
        case ParameterUnit::Plain:
        case ParameterUnit::Choice:
        // An empty suffix matches the end of every text and strips nothing, so unitless controls
        // pass through the same code as the others.
        case ParameterUnit::Q: return {"", ""};
    }
    return {"", ""};
}

CreationError message(std::string text) { return CreationError::message(std::move(text)); }

std::string name_of(ParameterId parameter) { return std::string(parameter.text().view()); }

std::uint8_t index_of(SourceSlot slot) noexcept { return static_cast<std::uint8_t>(slot); }

// Gives null when the source does not set the control. The pointer refers into source.controls and
// is valid only until that list changes.
const SourceControl* find_control(const SourceIntent& source, synth::ParameterCode code) {
    const auto found = std::ranges::find_if(
        source.controls, [code](const SourceControl& c) { return c.parameter == ParameterId(code); });
    return found == source.controls.end() ? nullptr : &*found;
}

}  // namespace

std::optional<ParameterId> parse_parameter_name(std::string_view text) noexcept {
    // parse refuses with an allocated message; a name of no parameter is not worth one.
    if (text.size() > 32) return std::nullopt;
    auto parsed = ParameterId::parse(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

// Has three outcomes. Text without a source prefix gives an empty optional and adds nothing, so
// the caller can try another reading. A malformed setting fails. Otherwise the setting is appended
// and the text after it returned: "source1.waveform=saw, warm" adds Saw for the primary slot and
// returns ", warm".
Result<std::optional<std::string_view>, CreationError> read_source_setting(std::vector<RawSourceSetting>& settings,
                                                                           std::string_view rest) {
    const auto prefix = std::ranges::find_if(kPrefixes, [rest](const Prefix& p) { return rest.starts_with(p.text); });
    if (prefix == std::end(kPrefixes)) return std::optional<std::string_view>{};
    rest.remove_prefix(prefix->text.size());
    const std::size_t length = generation::value_length(rest);
    const std::string_view setting = rest.substr(0, length);
    // Splits at the first equals sign, so a further one stays in the value. A bare "source1." has
    // an empty setting and fails on the next line.
    const std::size_t equals = setting.find('=');
    if (equals == std::string_view::npos) return fail(message("Source settings require a control=value assignment"));
    const std::string_view control = setting.substr(0, equals);
    const std::string_view value = setting.substr(equals + 1);
    if (control == "waveform" || control == "波形") {
        const auto word =
            std::ranges::find_if(kWaveformWords, [value](const WaveformWord& w) { return w.text == value; });
        if (word == std::end(kWaveformWords)) return fail(message("Unknown classic source waveform"));
        settings.push_back({prefix->slot, word->waveform});
    } else {
        const auto parameter = parse_parameter_name(control);
        if (!parameter) return fail(message(fmt::format("Unknown source control {}", generation::debug_text(control))));
        // The value stays as text because its unit depends on the node in the slot, which is not
        // settled until all waveforms have been assembled.
        settings.push_back({prefix->slot, std::pair{*parameter, value}});
    }
    return std::optional<std::string_view>{rest.substr(length)};
}

// Works in two passes, waveforms before controls, because a waveform affects the node kind whose
// catalogue entry governs the controls. The two may thus be written in either order. On failure
// the brief may already hold a partly filled source list, so it should be discarded.
Status<CreationError> assemble_source_intents(Brief& brief, const std::vector<RawSourceSetting>& settings) {
    std::vector<SourceIntent> sources;
    // Looping over the slots and not over the settings gives one entry per slot, ordered primary
    // to tertiary however the text was ordered. No settings leave an empty list.
    for (const SourceSlot slot : {SourceSlot::Primary, SourceSlot::Secondary, SourceSlot::Tertiary}) {
        if (std::ranges::any_of(settings, [slot](const RawSourceSetting& s) { return s.slot == slot; })) {
            sources.push_back({slot, std::nullopt, {}});
        }
    }
    // Every slot of a setting has its entry.
    const auto source_of = [](std::vector<SourceIntent>& list, SourceSlot slot) -> SourceIntent& {
        return *std::ranges::find_if(list, [slot](const SourceIntent& s) { return s.slot == slot; });
    };
    for (const RawSourceSetting& s : settings) {
        const auto* waveform = std::get_if<ClassicWaveform>(&s.setting);
        if (waveform == nullptr) continue;
        SourceIntent& source = source_of(sources, s.slot);
        // A second waveform for the same slot is refused even when it repeats the first.
        if (source.waveform) return fail(message("Duplicate source waveform assignment"));
        source.waveform = *waveform;
    }
    // The list must be in the brief before the next loop, since source_node_kind looks up the
    // chosen waveform in brief.sources.
    brief.sources = std::move(sources);
    for (const RawSourceSetting& s : settings) {
        const auto* control = std::get_if<std::pair<ParameterId, std::string_view>>(&s.setting);
        if (control == nullptr) continue;
        const auto [parameter, text] = *control;
        ORRIN_ASSIGN_OR_RETURN(const synth::NodeKind kind, source_node_kind(brief, index_of(s.slot)));
        const synth::ParameterDescriptor* descriptor =
            synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(kind), parameter);
        if (descriptor == nullptr) {
            return fail(message(fmt::format("Unavailable source control {}", name_of(parameter))));
        }
        const UnitSuffix suffix = suffix_of(descriptor->unit);
        // A control with a unit must state it: for a Hertz control "800" is refused, while "800hz"
        // passes and leaves "800" for the number parser.
        if (!text.ends_with(suffix.matched)) {
            return fail(
                message(fmt::format("Source {} requires an explicit {} unit", name_of(parameter), suffix.shown)));
        }
        const auto value = generation::read_binary32(text.substr(0, text.size() - suffix.matched.size()));
        if (!value) return fail(message(fmt::format("Invalid source {} number", name_of(parameter))));
        source_of(brief.sources, s.slot).controls.push_back({parameter, *value});
    }
    // Controls were appended above without range or duplicate checks, so this call is what
    // enforces them. No sample rate is known yet, and with false the 0 is ignored.
    return validate_source_intents(brief, false, 0);
}

// Reports the first problem found, in list order. When has_sample_rate is false, sample_rate is
// not used and Hertz controls are held to the catalogue maximum alone.
Status<CreationError> validate_source_intents(const Brief& brief, bool has_sample_rate, std::uint32_t sample_rate) {
    std::size_t controls = 0;
    // The limit applies to the sum over all sources. The JSON reader applies the same limit to
    // each source separately, so a list it accepts can still be refused here.
    for (const SourceIntent& source : brief.sources) controls += source.controls.size();
    if (brief.sources.size() > kMaxSourceIntents || controls > kMaxSourceControls) {
        return fail(message("Source intent exceeds its bounded slots or controls"));
    }
    std::array<bool, kMaxSourceIntents> seen{};
    for (const SourceIntent& source : brief.sources) {
        const std::uint8_t slot = index_of(source.slot);
        const unsigned number = slot + 1u;
        if (seen[slot]) return fail(message("Duplicate source intent slot"));
        seen[slot] = true;
        // An entry that names a slot but sets nothing is an error, although the JSON reader lets
        // it through.
        if (!source.waveform && source.controls.empty()) {
            return fail(message("Source intent needs an explicit setting"));
        }
        // This also refuses a slot that the family does not have and a waveform on a node that
        // cannot take one.
        ORRIN_ASSIGN_OR_RETURN(const synth::NodeKind kind, source_node_kind(brief, slot));
        const auto key = synth::parameter_catalog::key_of(kind);
        for (std::size_t i = 0; i < source.controls.size(); ++i) {
            const SourceControl& control = source.controls[i];
            const std::string name = name_of(control.parameter);
            // Compares with the earlier entries only, so the second occurrence is the one refused.
            // The scan is quadratic, but the control limit above keeps it short.
            if (std::any_of(source.controls.begin(), source.controls.begin() + static_cast<std::ptrdiff_t>(i),
                            [&](const SourceControl& c) { return c.parameter == control.parameter; })) {
                return fail(message(fmt::format("Duplicate source control {}", name)));
            }
            const synth::ParameterDescriptor* descriptor = synth::parameter_catalog::descriptor(key, control.parameter);
            if (descriptor == nullptr) {
                return fail(
                    message(fmt::format("{} source {} has no control {}", display_name(brief.family), number, name)));
            }
            const float upper = generation::upper_bound(*descriptor, has_sample_rate, sample_rate);
            const bool integral = descriptor->scale == synth::ParameterScale::Discrete;
            const float v = control.value;
            // The range tests are negated comparisons so that a NaN bound also refuses the value,
            // because a comparison with NaN is false. For a discrete parameter 7.5 fails, as
            // truncation gives 7.
            if (!std::isfinite(v) || !(v >= descriptor->minimum) || !(v <= upper) || (integral && v != std::trunc(v))) {
                return fail(message(fmt::format("Source {} {} must be finite within {}..{}{}", number, name,
                                                synth::plain_number_text(descriptor->minimum),
                                                synth::plain_number_text(upper), integral ? " and integral" : "")));
            }
        }
        // Each cutoff has passed its own range check by now, and this adds the order between them.
        // Equal cutoffs are refused too, and if just one is set there is nothing to compare.
        if (kind.code() == synth::NodeKindCode::ColoredNoise || kind.code() == synth::NodeKindCode::PhysicalNoise) {
            const SourceControl* low = find_control(source, synth::ParameterCode::LowCutoff);
            const SourceControl* high = find_control(source, synth::ParameterCode::HighCutoff);
            if (low != nullptr && high != nullptr && !(high->value > low->value)) {
                return fail(
                    message(fmt::format("Source {} low_cutoff ({}) must precede high_cutoff ({})", number,
                                        synth::plain_number_text(low->value), synth::plain_number_text(high->value))));
            }
        }
    }
    return {};
}

}  // namespace orrin::sound_design
