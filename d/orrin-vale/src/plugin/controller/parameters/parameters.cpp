/*
 * Answers the host's parameter calls: what a parameter is, its value as text and back, plain to
 * normalized and back, and reading or setting the current value. Ids below kControlSlotCount are
 * control slots whose meaning comes from the binding in the locked model; sustain pedals and
 * channel controls have fixed laws and are described and converted without that lock. Of these
 * calls only set_param_normalized changes the model, and it then raises model_generation. When the
 * lock cannot be had, calls with a result code give kResultFalse and the others a fallback number.
 */
#include "orrin/plugin/controller/parameters.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/base/white_space.hpp"
#include "orrin/plugin/controller/number_text.hpp"
#include "orrin/plugin/strings/text.hpp"
#include "orrin/synth_host/channel/identities/descriptions.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"
#include "orrin/synth_host/runtime/live/title.hpp"

namespace orrin::plugin::controller {
namespace {

using synth_host::BindingLaw;
using synth_host::ChannelControlKind;
using synth_host::LiveBinding;

// "0001" for slot 0: the slot's number from 1, at least four digits.
std::string slot_number(std::uint32_t slot) {
    std::string digits = std::to_string(slot + 1);
    // Slot 41 gives "42", padded to "0042"; a number of five digits is left as it is.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

// NaN fails at isfinite. Both ends belong to the range.
bool in_unit_range(double v) noexcept { return std::isfinite(v) && !(v < 0.0) && !(v > 1.0); }

// std::clamp works by comparing, so a NaN comes back as NaN; param_string_by_value and slot_value
// refuse one before they clamp.
double clamp_unit(double v) noexcept { return std::clamp(v, 0.0, 1.0); }

std::string with_unit(std::string number, std::string_view unit) {
    // No unit, no trailing space.
    if (unit.empty()) return number;
    number += ' ';
    number += unit;
    return number;
}

const LiveBinding* bound(const ControllerModel& model, vst::ParamID id) noexcept {
    // Null means either that the id is not a slot or that the slot has no binding.
    return id < synth_host::kControlSlotCount ? model.bank.binding(id) : nullptr;
}

// The caller holds the model lock throughout, since the binding is read in place.
void fill_slot_info(const ControllerModel& model, std::uint32_t slot, vst::ParameterInfo& info) {
    const std::string number = slot_number(slot);
    // A slot's id is its index, bound or not, so the id stays put when bindings come and go.
    info.id = slot;
    write_string128("Control " + number, info.shortTitle);
    if (const LiveBinding* binding = model.bank.binding(slot)) {
        write_string128(number + std::string(synth_host::kTitleSeparator) + binding->title(), info.title);
        write_string128(synth_host::parameter_unit_label(binding->law()), info.units);
        info.stepCount = binding->law().step_count();
        info.defaultNormalizedValue = binding->law().default_normalized();
        // Unit 0 is VST3's root unit, where vacant slots go. A bound slot lands one past the enum
        // value of its target's kind, so reordering those kinds would move parameters between
        // units.
        info.unitId = 1 + static_cast<vst::int32>(binding->target().kind());
    } else {
        write_string128("Control " + number + " (unbound)", info.title);
        write_string128("normalized", info.units);
        // In VST3 a step count of 0 means a continuous parameter.
        info.stepCount = 0;
        info.defaultNormalizedValue = 0.0;
        info.unitId = 0;
    }
    // A retired slot keeps its place and id but is hidden and read-only, which matches
    // set_param_normalized refusing to write it.
    info.flags = model.is_retired(slot) ? kIsReadOnly + kIsHidden : kCanAutomate;
}

}  // namespace

// Nothing is returned for an unknown id or a value outside 0 to 1, and the caller turns that into
// kInvalidArgument. A slot's text clamps instead.
std::optional<std::string> fixed_parameter_text(vst::ParamID id, double normalized) {
    if (!in_unit_range(normalized)) return std::nullopt;
    if (synth_host::sustain_channel_of_id(id)) return std::string(normalized >= 0.5 ? "On" : "Off");
    if (const auto control = synth_host::channel_control_of_id(id)) {
        return fixed9(synth_host::channel_control_displayed(control->kind, normalized));
    }
    return std::nullopt;
}

std::optional<double> fixed_parameter_value(vst::ParamID id, std::string_view text) {
    if (synth_host::sustain_channel_of_id(id)) {
        // " ON " reads as 1.0. Only the four words below count, so "0.7" is refused rather than
        // rounded.
        const std::string word = ascii_lower(trim_white_space(text));
        if (word == "0" || word == "off") return 0.0;
        if (word == "1" || word == "on") return 1.0;
        return std::nullopt;
    }
    if (const auto control = synth_host::channel_control_of_id(id)) {
        return synth_host::channel_control_value(control->kind, text);
    }
    return std::nullopt;
}

std::string slot_text(const ControllerModel& model, std::uint32_t slot, double normalized) {
    // Clamped, not refused: 1.2 is shown as the text for 1.0.
    const double v = clamp_unit(normalized);
    const LiveBinding* binding = model.bank.binding(slot);
    // A vacant slot has no law, so the normalized value itself is the text.
    if (binding == nullptr) return fixed6(v);
    const double plain = binding->plain_of_normalized(v);
    const BindingLaw& law = binding->law();
    switch (law.kind()) {
        // Effect descriptors carry no choice labels: always the number.
        case BindingLaw::Kind::OutputEffect: return with_unit(shortest_text(plain), law.effect_descriptor().unit);
        case BindingLaw::Kind::ModuleParameter: return with_unit(fixed9(plain), synth_host::parameter_unit_label(law));
        case BindingLaw::Kind::Global: return shortest_text(plain) + " " + std::string(law.control_law().unit);
        // A macro shares the return after the switch: nine decimals and no unit.
        case BindingLaw::Kind::Macro: break;
    }
    return fixed9(plain);
}

// Undoes slot_text: only the first word is read, so in "3.5 dB" the unit is ignored, whatever it
// says.
std::optional<double> slot_value(const ControllerModel& model, std::uint32_t slot, std::string_view text) {
    const std::optional<double> read = read_number(first_word(text));
    // read_number turns "1e999" into infinity, which stops here.
    if (!read || !std::isfinite(*read)) return std::nullopt;
    const double x = *read;
    const LiveBinding* binding = model.bank.binding(slot);
    // A vacant slot is given the macro's kind, so both fall through to the clamp at the end.
    const BindingLaw::Kind kind = binding != nullptr ? binding->law().kind() : BindingLaw::Kind::Macro;
    if (binding != nullptr && kind == BindingLaw::Kind::OutputEffect) {
        const auto& d = binding->law().effect_descriptor();
        // Typed effect values outside the range are refused, not clamped. For an integer parameter
        // "2" passes and "2.5" does not, since truncation changes it.
        if (x < d.minimum || x > d.maximum || (d.integer && std::trunc(x) != x)) return std::nullopt;
        return binding->normalized_of_plain(x);
    }
    if (binding != nullptr && kind == BindingLaw::Kind::Global) return binding->normalized_of_plain(x);
    // Effects and globals were converted from the full double above; the remaining kinds go
    // through float. "1e39" is finite as a double but not as a float, so it is refused.
    const float narrow = static_cast<float>(x);
    if (!std::isfinite(narrow)) return std::nullopt;
    if (binding != nullptr && kind == BindingLaw::Kind::ModuleParameter) return binding->normalized_of_plain(narrow);
    // A vacant slot, or a macro: the host must get a normalized value.
    return clamp_unit(static_cast<double>(narrow));
}

vst::int32 parameter_count() noexcept { return static_cast<vst::int32>(synth_host::kHostParameterCount); }

// Positions run through the slots first; only that part needs the model lock.
vst::tresult parameter_info(ControllerShared& shared, vst::int32 index, vst::ParameterInfo* info) {
    if (info == nullptr || index < 0 || index >= parameter_count()) return vst::kInvalidArgument;
    const auto position = static_cast<std::uint32_t>(index);
    if (position < synth_host::kControlSlotCount) {
        auto model = shared.model.lock();
        if (!model) return vst::kResultFalse;
        fill_slot_info(**model, position, *info);
        return vst::kResultOk;
    }
    if (const auto control = synth_host::channel_control_of_index(position)) {
        const synth_host::ChannelControlInfo c = synth_host::channel_control_info(control->kind, control->channel);
        info->id = c.id;
        write_string128(c.title, info->title);
        write_string128(c.short_title, info->shortTitle);
        write_string128(c.units, info->units);
        info->stepCount = c.step_count;
        info->defaultNormalizedValue = c.default_normalized;
        info->unitId = c.unit_id;
        info->flags = c.flags;
        return vst::kResultOk;
    }
    // The bare dereference relies on each index in range being a slot, a channel control or a
    // pedal. A new family of parameters needs its own branch above this line.
    const std::uint8_t channel = *synth_host::sustain_channel_of_index(position);
    info->id = synth_host::sustain_id(channel);
    // Channels count from 0 inside and from 1 in titles: channel 0 becomes "Channel 1".
    write_string128("Channel " + std::to_string(channel + 1) + std::string(synth_host::kTitleSeparator) +
                        std::string(synth_host::kSustainName),
                    info->title);
    write_string128(synth_host::kSustainName, info->shortTitle);
    write_string128(synth_host::kSustainUnits, info->units);
    // One step makes a two-state switch in VST3.
    info->stepCount = 1;
    info->defaultNormalizedValue = 0.0;
    info->unitId = 4;
    info->flags = kCanAutomate;
    return vst::kResultOk;
}

vst::tresult param_string_by_value(ControllerShared& shared, vst::ParamID id, double normalized, vst::TChar* text) {
    if (text == nullptr || !std::isfinite(normalized)) return vst::kInvalidArgument;
    if (id >= synth_host::kControlSlotCount) {
        const auto written = fixed_parameter_text(id, normalized);
        if (!written) return vst::kInvalidArgument;
        // VST3 passes a String128 as a bare pointer to its first character; the cast gives
        // write_string128 the array type back. The host's buffer must therefore hold a full
        // String128.
        write_string128(*written, *reinterpret_cast<vst::String128*>(text));
        return vst::kResultOk;
    }
    std::string written;
    {
        // The text is built under the lock because the binding belongs to the model; the scope
        // ends the lock before the host's buffer is written.
        auto model = shared.model.lock();
        if (!model) return vst::kResultFalse;
        written = slot_text(**model, id, normalized);
    }
    write_string128(written, *reinterpret_cast<vst::String128*>(text));
    return vst::kResultOk;
}

// The output is written only on success, so a refused text leaves the host's number as it was.
vst::tresult param_value_by_string(ControllerShared& shared, vst::ParamID id, const vst::TChar* text,
                                   double* normalized) {
    if (normalized == nullptr) return vst::kInvalidArgument;
    const std::optional<std::string> utf8 = read_tchar(text);
    if (!utf8) return vst::kInvalidArgument;
    std::optional<double> value;
    if (id >= synth_host::kControlSlotCount) {
        value = fixed_parameter_value(id, *utf8);
    } else {
        auto model = shared.model.lock();
        if (!model) return vst::kResultFalse;
        value = slot_value(**model, id, *utf8);
    }
    if (!value) return vst::kInvalidArgument;
    *normalized = *value;
    return vst::kResultOk;
}

// There is no way to report an error, so an unknown id, a vacant slot or a failed lock gives the
// input back unchanged.
double normalized_to_plain(ControllerShared& shared, vst::ParamID id, double normalized) {
    // The same threshold as in fixed_parameter_text, so the number and the "On" or "Off" text
    // agree.
    if (synth_host::sustain_channel_of_id(id)) return normalized >= 0.5 ? 1.0 : 0.0;
    if (const auto control = synth_host::channel_control_of_id(id))
        return synth_host::channel_control_displayed(control->kind, normalized);
    if (id >= synth_host::kControlSlotCount) return normalized;
    auto model = shared.model.lock();
    if (!model) return normalized;
    const LiveBinding* binding = bound(**model, id);
    return binding != nullptr ? binding->law().denormalize_for_host(normalized) : normalized;
}

// Mirrors normalized_to_plain, with the same fallback of handing the input back.
double plain_to_normalized(ControllerShared& shared, vst::ParamID id, double plain) {
    if (synth_host::sustain_channel_of_id(id)) return plain >= 0.5 ? 1.0 : 0.0;
    if (const auto control = synth_host::channel_control_of_id(id))
        return synth_host::channel_control_normalized(control->kind, plain);
    if (id >= synth_host::kControlSlotCount) return plain;
    auto model = shared.model.lock();
    if (!model) return plain;
    const LiveBinding* binding = bound(**model, id);
    if (binding == nullptr) return plain;
    const double normalized = binding->normalized_of_plain(plain);
    // A macro's law passes the value through: the host must get 0..=1.
    return binding->law().kind() == BindingLaw::Kind::Macro ? clamp_unit(normalized) : normalized;
}

double param_normalized(ControllerShared& shared, vst::ParamID id) {
    auto model = shared.model.lock();
    if (!model) return 0.0;
    const ControllerModel& m = **model;
    if (const auto channel = synth_host::sustain_channel_of_id(id)) return m.state.pedals.value(*channel);
    // Searched before the slot's own value, so a retired slot reports the value it had when last
    // active. That value is stored as raw bits and comes back exactly.
    for (const synth_host::RetiredBinding& retired : m.state.retired_bindings) {
        if (retired.slot == id) return std::bit_cast<double>(retired.last_active_normalized_bits);
    }
    if (const auto control = synth_host::channel_control_of_id(id)) {
        return m.state.channels.value(control->kind, control->channel);
    }
    return m.slot_value(id);
}

// Id and range are checked before the lock is taken. Each refusal returns before the generation is
// raised, so a refused write does not look like a change.
vst::tresult set_param_normalized(ControllerShared& shared, vst::ParamID id, double value) {
    const auto sustain = synth_host::sustain_channel_of_id(id);
    const auto control = synth_host::channel_control_of_id(id);
    if (id >= synth_host::kControlSlotCount && !sustain && !control) return vst::kInvalidArgument;
    // Here a value outside the range is refused: 1.0001 or NaN gives kInvalidArgument and nothing
    // is stored.
    if (!in_unit_range(value)) return vst::kInvalidArgument;
    auto model = shared.model.lock();
    if (!model) return vst::kResultFalse;
    ControllerModel& m = **model;
    if (sustain) {
        if (!m.state.pedals.set(*sustain, value)) return vst::kInvalidArgument;
    } else if (control) {
        if (!m.state.channels.set(control->kind, control->channel, value)) return vst::kInvalidArgument;
    } else {
        if (m.is_retired(id)) return vst::kResultFalse;
        m.set_slot_value(id, value);
        // A vacant slot takes the value too, but only a bound one counts as edited. The host write
        // is marked for both.
        if (m.bank.binding(id) != nullptr) m.edited.set(id);
        m.gestures.mark_host_write(static_cast<std::uint16_t>(id));
    }
    // Raised with the lock still held, so whoever sees the new number and then takes the lock
    // finds the write in place.
    shared.model_generation.fetch_add(1);
    return vst::kResultOk;
}

}  // namespace orrin::plugin::controller
