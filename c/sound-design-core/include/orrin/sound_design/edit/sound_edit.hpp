// One edit of a sound: an effect edit, an asset edit, or one of the wiring,
// parameter, macro, global-control and precision edits of the patch. A list
// of them is applied as one change by `apply_sound_edit` (wiring.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/sound_design/assets/asset_edit.hpp"
#include "orrin/sound_design/effects/edit.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

// Which list of a node's ports a reference indexes.
enum class PortDirection : std::uint8_t { Output = 0, Input = 1 };

struct PortReference {
    synth::NodeId node;
    std::uint8_t port = 0;
    PortDirection direction = PortDirection::Output;
    friend bool operator==(const PortReference&, const PortReference&) = default;
};

namespace edits {

enum class ParameterOperation : std::uint8_t { Set = 0, Reset = 1 };

// None restores equal temperament.
struct SetTuning {
    std::optional<synth::TuningSpec> tuning;
    friend bool operator==(const SetTuning&, const SetTuning&) = default;
};
struct SetMasterTuning {
    synth::TuningControls controls;
    friend bool operator==(const SetMasterTuning&, const SetMasterTuning&) = default;
};
struct SetGlobalControls {
    synth::GlobalControlState state;
    friend bool operator==(const SetGlobalControls&, const SetGlobalControls&) = default;
};
struct SetGlobalControl {
    double value = 0.0;
    std::uint32_t control = 0;  // index of the global control
    friend bool operator==(const SetGlobalControl&, const SetGlobalControl&) = default;
};
struct SetParameter {
    ParameterOperation operation = ParameterOperation::Set;
    float value = 0.0f;
    synth::NodeId node;
    synth::ParameterId parameter;
    friend bool operator==(const SetParameter&, const SetParameter&) = default;
};
// Allowed only when the patch stores its parameter values in binary64.
struct SetParameter64 {
    ParameterOperation operation = ParameterOperation::Set;
    double value = 0.0;
    synth::NodeId node;
    synth::ParameterId parameter;
    friend bool operator==(const SetParameter64&, const SetParameter64&) = default;
};
struct SetMacroValue {
    synth::MappingValue value = synth::MappingValue::binary32(0.0f);
    std::uint32_t macro = 0;
    friend bool operator==(const SetMacroValue&, const SetMacroValue&) = default;
};
struct Rename {
    std::string name;
    friend bool operator==(const Rename&, const Rename&) = default;
};
struct SetVoiceControls {
    synth::VoiceConfig voice;
    friend bool operator==(const SetVoiceControls&, const SetVoiceControls&) = default;
};
struct SetQuality {
    synth::RenderQuality quality = synth::RenderQuality::X1;
    friend bool operator==(const SetQuality&, const SetQuality&) = default;
};

// The patch-wide choices; a choice byte of 0 is off (binary32, the ordinary
// law), any other on, except that the target precision counts only 1 as on.
enum class PrecisionChoice : std::uint8_t { VoiceEnvelopeLaw, Control, Signal, Parameter, Target, Mapping };
struct SelectPrecision {
    PrecisionChoice which = PrecisionChoice::Control;
    std::uint8_t choice = 0;
    friend bool operator==(const SelectPrecision&, const SelectPrecision&) = default;
};

// One node's binary64 numerics; a choice byte other than 0 is on.
enum class NumericLaw : std::uint8_t { Filter, Function, Oscillator, Fm };
struct SelectNumericLaw {
    NumericLaw which = NumericLaw::Filter;
    synth::NodeId node;
    std::uint8_t choice = 0;
    friend bool operator==(const SelectNumericLaw&, const SelectNumericLaw&) = default;
};

struct SetPlayMode {
    synth::PlayMode play_mode;
    friend bool operator==(const SetPlayMode&, const SetPlayMode&) = default;
};
struct AddNode {
    synth::NodeSpec node;
    friend bool operator==(const AddNode&, const AddNode&) = default;
};
struct RemoveNode {
    synth::NodeId node;
    friend bool operator==(const RemoveNode&, const RemoveNode&) = default;
};
// `node.id` names the node replaced.
struct ReplaceNode {
    synth::NodeSpec node;
    friend bool operator==(const ReplaceNode&, const ReplaceNode&) = default;
};
struct AddCable {
    synth::Cable cable;
    friend bool operator==(const AddCable&, const AddCable&) = default;
};
struct RemoveCable {
    std::uint64_t index = 0;
    friend bool operator==(const RemoveCable&, const RemoveCable&) = default;
};
struct ReplaceCable {
    synth::Cable cable;
    std::uint64_t index = 0;
    friend bool operator==(const ReplaceCable&, const ReplaceCable&) = default;
};
// Moves the cable's end on the reference's side to that port.
struct ReconnectCable {
    std::uint64_t index = 0;
    PortReference port;
    friend bool operator==(const ReconnectCable&, const ReconnectCable&) = default;
};
struct SetCableMapping {
    synth::MappingValue scale = synth::MappingValue::binary32(1.0f);
    synth::MappingValue offset = synth::MappingValue::binary32(0.0f);
    std::uint64_t index = 0;
    friend bool operator==(const SetCableMapping&, const SetCableMapping&) = default;
};
struct AddModulation {
    synth::ParameterModulation route;
    friend bool operator==(const AddModulation&, const AddModulation&) = default;
};
struct RemoveModulation {
    std::uint64_t index = 0;
    friend bool operator==(const RemoveModulation&, const RemoveModulation&) = default;
};
struct ReplaceModulation {
    synth::ParameterModulation route;
    std::uint64_t index = 0;
    friend bool operator==(const ReplaceModulation&, const ReplaceModulation&) = default;
};
struct AddMacro {
    synth::MacroSpec macro;
    friend bool operator==(const AddMacro&, const AddMacro&) = default;
};
struct RemoveMacro {
    std::uint32_t macro = 0;
    friend bool operator==(const RemoveMacro&, const RemoveMacro&) = default;
};
// `macro.id` names the macro replaced.
struct ReplaceMacro {
    synth::MacroSpec macro;
    friend bool operator==(const ReplaceMacro&, const ReplaceMacro&) = default;
};

}  // namespace edits

using SoundEdit =
    std::variant<EffectEdit, AssetEdit, edits::SetTuning, edits::SetMasterTuning, edits::SetGlobalControls,
                 edits::SetGlobalControl, edits::SetParameter, edits::SetParameter64, edits::SetMacroValue,
                 edits::Rename, edits::SetVoiceControls, edits::SetQuality, edits::SelectPrecision,
                 edits::SelectNumericLaw, edits::SetPlayMode, edits::AddNode, edits::RemoveNode, edits::ReplaceNode,
                 edits::AddCable, edits::RemoveCable, edits::ReplaceCable, edits::ReconnectCable,
                 edits::SetCableMapping, edits::AddModulation, edits::RemoveModulation, edits::ReplaceModulation,
                 edits::AddMacro, edits::RemoveMacro, edits::ReplaceMacro>;

}  // namespace orrin::sound_design
