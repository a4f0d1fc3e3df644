/*
 * Answers the host's questions about units, note expression types and MIDI controller assignments
 * from constant tables and the call's arguments, without reading controller state. The host-facing
 * functions check bus, channel and pointers first, then use a pair of conversion helpers that are
 * inverses of each other up to text rounding. Tuning is the one type that gets scaled; the other
 * expression types use the normalized number directly as their text value.
 */
#include "orrin/plugin/controller/expression.hpp"

#include <array>
#include <cmath>

#include "orrin/plugin/controller/number_text.hpp"
#include "orrin/plugin/strings/text.hpp"
#include "orrin/synth_host/channel/identities/identities.hpp"

namespace orrin::plugin::controller {
namespace {

// The id of each row equals its index, and ui_select relies on this when it checks an id by range.
// A parent of -1 marks the root, and the other units hang directly below unit 0.
struct UnitRow {
    vst::UnitID id;
    vst::UnitID parent;
    std::string_view name;
};
constexpr std::array<UnitRow, kUnitCount> kUnits{{
    {0, -1, "Orrin Vale"},
    {1, 0, "Modules"},
    {2, 0, "Macros"},
    {3, 0, "Output effects"},
    {4, 0, "Performance and tuning"},
}};

struct ExpressionRow {
    vst::NoteExpressionTypeID type;
    std::string_view title;
    std::string_view units;
    // Stored in normalized form: the 0.5 of the tuning row stands for 0 semitones.
    double default_value;
    vst::int32 flags;
};
// Pressure and Modulation get ids counted from here, 100000 and 100001, clear of the predefined
// types used for the first two rows.
constexpr vst::NoteExpressionTypeID kCustomStart = 100000;
constexpr std::array<ExpressionRow, kNoteExpressionCount> kExpressions{{
    {vst::kTuningTypeID, "Tuning", "semitones", 0.5, vst::kIsBipolar},
    {vst::kBrightnessTypeID, "Timbre", "normalized", 0.0, vst::kIsAbsolute},
    {kCustomStart, "Pressure", "normalized", 0.0, vst::kIsAbsolute},
    {kCustomStart + 1, "Modulation", "normalized", 0.0, vst::kIsAbsolute},
}};
constexpr vst::ParamID kNoParamId = 0xFFFFFFFFu;
// Full width of the tuning range in semitones, centred on zero, so normalized 0 is -120 and
// normalized 1 is +120.
constexpr double kTuningSpan = 240.0;

bool known_type(vst::NoteExpressionTypeID type) noexcept {
    for (const ExpressionRow& row : kExpressions) {
        if (row.type == type) return true;
    }
    return false;
}

// Bus 0, channels 0..=15 read unsigned.
bool note_channel(vst::int32 bus, vst::int16 channel) noexcept {
    // Casting to unsigned lets one comparison reject negative channels too: -1 becomes 65535, far
    // above the channel count.
    return bus == 0 && static_cast<std::uint16_t>(channel) < synth_host::kChannelCount;
}

}  // namespace

vst::tresult unit_info(vst::int32 index, vst::UnitInfo* info) {
    if (info == nullptr || index < 0 || index >= kUnitCount) return vst::kInvalidArgument;
    const UnitRow& row = kUnits[static_cast<std::size_t>(index)];
    info->id = row.id;
    info->parentUnitId = row.parent;
    write_string128(row.name, info->name);
    info->programListId = -1;
    return vst::kResultOk;
}

vst::int32 note_expression_count(vst::int32 bus, vst::int16 channel) noexcept {
    // Returning 0 for other buses and channels matches note_expression_info, which refuses them.
    return note_channel(bus, channel) ? kNoteExpressionCount : 0;
}

vst::tresult note_expression_info(vst::int32 bus, vst::int16 channel, vst::int32 index,
                                  vst::NoteExpressionTypeInfo* info) {
    if (!note_channel(bus, channel) || info == nullptr || index < 0 || index >= kNoteExpressionCount) {
        return vst::kInvalidArgument;
    }
    const ExpressionRow& row = kExpressions[static_cast<std::size_t>(index)];
    info->typeId = row.type;
    write_string128(row.title, info->title);
    write_string128(row.title, info->shortTitle);
    write_string128(row.units, info->units);
    info->unitId = -1;
    // Default, minimum, maximum and step count; a step count of 0 means the value is continuous.
    info->valueDesc = {row.default_value, 0.0, 1.0, 0};
    info->associatedParameterId = kNoParamId;
    info->flags = row.flags;
    return vst::kResultOk;
}

std::optional<std::string> note_expression_text(vst::NoteExpressionTypeID type, double normalized) {
    // NaN would pass both range comparisons, as they are false for it, so the finiteness test is
    // needed as well.
    if (!known_type(type) || !std::isfinite(normalized) || normalized < 0.0 || normalized > 1.0) return std::nullopt;
    // For tuning, 0.75 gives (0.75 - 0.5) * 240 = 60 semitones and 0.25 gives -60.
    return fixed9(type == vst::kTuningTypeID ? (normalized - 0.5) * kTuningSpan : normalized);
}

std::optional<double> note_expression_value(vst::NoteExpressionTypeID type, std::string_view text) noexcept {
    if (!known_type(type)) return std::nullopt;
    const std::optional<double> x = read_number(text);
    // Without the finiteness test a parsed NaN would slip through the limits below.
    if (!x || !std::isfinite(*x)) return std::nullopt;
    if (type == vst::kTuningTypeID) {
        // Limiting the magnitude to 120 keeps the result within 0 to 1. For example, 12 semitones
        // becomes 12 / 240 + 0.5 = 0.55.
        if (std::fabs(*x) > kTuningSpan / 2.0) return std::nullopt;
        return *x / kTuningSpan + 0.5;
    }
    if (*x < 0.0 || *x > 1.0) return std::nullopt;
    return *x;
}

vst::tresult note_expression_string(vst::int32 bus, vst::int16 channel, vst::NoteExpressionTypeID type,
                                    double normalized, vst::TChar* text) {
    if (!note_channel(bus, channel) || text == nullptr) return vst::kInvalidArgument;
    const auto written = note_expression_text(type, normalized);
    if (!written) return vst::kInvalidArgument;
    // The interface passes a bare character pointer, but the write treats it as a whole String128,
    // so the caller must supply a buffer of that size.
    write_string128(*written, *reinterpret_cast<vst::String128*>(text));
    return vst::kResultOk;
}

vst::tresult note_expression_value_of(vst::int32 bus, vst::int16 channel, vst::NoteExpressionTypeID type,
                                      const vst::TChar* text, double* normalized) {
    if (!note_channel(bus, channel) || normalized == nullptr) return vst::kInvalidArgument;
    const std::optional<std::string> utf8 = read_tchar(text);
    if (!utf8) return vst::kInvalidArgument;
    const auto value = note_expression_value(type, *utf8);
    // The output is written only after parsing and range checks succeed, so a refused text leaves
    // the caller's value unchanged.
    if (!value) return vst::kInvalidArgument;
    *normalized = *value;
    return vst::kResultOk;
}

vst::tresult midi_controller_assignment(vst::int32 bus, vst::int16 channel, vst::CtrlNumber controller,
                                        vst::ParamID* id) noexcept {
    // Unlike the note expression calls, a bad argument gives kResultFalse here, the same answer as
    // for a controller with no mapping.
    if (id == nullptr || bus != 0 || channel < 0 || channel >= synth_host::kChannelCount) return vst::kResultFalse;
    const auto c = static_cast<std::uint8_t>(channel);
    using synth_host::ChannelControlKind;
    // 128 and 129 lie above the 7-bit MIDI controller numbers; VST 3 uses them for channel
    // pressure and pitch bend. Controller 64 takes its id from sustain_id and not from the channel
    // control kinds.
    switch (controller) {
        case 129: *id = synth_host::channel_control_id(ChannelControlKind::PitchBend, c); break;
        case 128: *id = synth_host::channel_control_id(ChannelControlKind::ChannelPressure, c); break;
        case 1: *id = synth_host::channel_control_id(ChannelControlKind::ModulationWheel, c); break;
        case 74: *id = synth_host::channel_control_id(ChannelControlKind::Timbre, c); break;
        case 64: *id = synth_host::sustain_id(c); break;
        default: return vst::kResultFalse;
    }
    return vst::kResultOk;
}

}  // namespace orrin::plugin::controller
