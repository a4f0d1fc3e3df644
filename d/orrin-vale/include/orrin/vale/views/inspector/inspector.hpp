// The module inspector: the selected module's header, its topology and
// source pickers, the parameter filter, a function generator's segment
// editor and one virtualised row per catalog parameter with its exact field
// and position slider. It changes nothing in place: every edit is handed back
// for the application to apply after the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/decorations.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/signals/views.hpp"

namespace orrin::vale::views {

namespace wb = workbench;

inline constexpr float kParameterRowHeight = 56.0f;
inline constexpr float kSequencerParametersReserve = 116.0f;
inline constexpr float kSequencerListMinimum = 80.0f;
inline constexpr std::string_view kFilterHint = "Find a parameter or index";
inline constexpr std::string_view kModuleNumericsLabel = "Module numerics";

struct InspectorState {
    bool selected = false;
    std::uint32_t module = 0;
    std::string filter;              // one text for every module
    std::uint64_t edit_counter = 0;  // the merge key of the rows' edits; only grows
    wb::NumberFieldCache numbers;
    // Kept between frames so a settled frame allocates nothing.
    struct Scratch {
        std::string title, label_id, field_id, actions_id, slider_id;
        std::vector<const synth::ParameterDescriptor*> rows;
    } scratch;
};

// One parameter edit of a row: a design edit merged by key (merge mode 1)
// with the other commits of the same gesture.
struct KeyedParameterEdit {
    std::string label;  // "Edit {English label}"
    sound_design::SoundEdit edit;
    std::uint8_t merge_mode = 1;
    std::uint64_t merge_key = 0;
    friend bool operator==(const KeyedParameterEdit&, const KeyedParameterEdit&) = default;
};

// What the hosted editors hand back: their edits (applied as one transaction
// over their baseline, at the design revision the editor drew) and whether the
// page goes on below them.
struct HostedEditorResult {
    std::vector<sound_design::SoundEdit> edits;
    std::optional<sound_design::EditTransaction> baseline;
    bool continue_page = true;
    std::uint64_t revision = 0;
};
// The multi-segment envelope editor of a function generator, and the
// sequencer editor of step and control sequencers, as their hosts draw them.
using HostedEditor = FunctionRef<HostedEditorResult(ulvar::gui::Ui&, const synth::NodeSpec&)>;
// A host's "…" button of a parameter row with the menu it opens, recorded
// into `elements`; `label` is the row's translated label.
using ParameterActionsButton =
    FunctionRef<ulvar::gui::Response(ulvar::gui::Ui& row, wb::NamedElementList& elements, std::uint32_t module,
                                     const synth::ParameterDescriptor& descriptor, std::string_view label)>;

struct InspectorContext {
    const synth::Patch& design;
    const synth::compile::CompiledPatch* running = nullptr;
    bool locked = false;
    std::optional<HostedEditor> segment_editor;
    std::optional<HostedEditor> sequencer_editor;
    std::optional<wb::RunningHoverText> live_text;  // else the running program's precision notes
    // Else the row's own button, whose press is handed back as `actions_menu`.
    std::optional<ParameterActionsButton> actions_button = std::nullopt;
};

struct InspectorOutput {
    std::vector<KeyedParameterEdit> parameter_edits;
    std::vector<wb::PanelAction> actions;             // the hosted editors' transactions
    std::vector<wb::DesignEditRequest> topology;      // "Module topology" / "Module source"
    std::optional<synth::ParameterKey> actions_menu;  // the "…" button pressed
    wb::NamedElementList elements;
};

// The filter: empty, or contained in the lower-cased English label, the
// lower-cased label in the interface language or the canonical name.
bool matches_parameter_filter(std::string_view lowered_filter, const synth::ParameterDescriptor& descriptor,
                              std::string_view translated_label);
// The kind's descriptors that the filter keeps, in catalog order.
std::vector<const synth::ParameterDescriptor*> filtered_parameters(const ulvar::kit::Catalog& catalog,
                                                                   const synth::NodeSpec& module,
                                                                   std::string_view filter);
// The same into `kept`, reusing its storage.
void filtered_parameters(const ulvar::kit::Catalog& catalog, const synth::NodeSpec& module, std::string_view filter,
                         std::vector<const synth::ParameterDescriptor*>& kept);

ulvar::gui::Id filter_open_id(std::uint32_t module);
// Only a range of more than one value (or with a NaN bound) gets a slider.
bool has_position_slider(const synth::ParameterDescriptor& descriptor) noexcept;

void module_inspector_page(ulvar::gui::Ui& ui, const InspectorContext& context, InspectorState& state,
                           InspectorOutput& out, float height);
void module_parameters_list(ulvar::gui::Ui& ui, const InspectorContext& context, InspectorState& state,
                            const synth::NodeSpec& module, InspectorOutput& out, float height);

}  // namespace orrin::vale::views
