// The multi-segment envelope editor the inspector shows for a function
// generator: the header with its "All parameters" switch and segment
// selector, the envelope overview, the selected segment's plot with its three
// handles, the exact fields and the hint line. A drag previews in the editor
// only; the release hands back one commit of the module's changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/mseg_editor/view.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {

inline constexpr float kMsegPlotHeight = 156.0f;
inline constexpr float kMsegOverviewHeight = 52.0f;
inline constexpr std::string_view kMsegHint = "Drag to shape · release to apply";
inline constexpr std::string_view kMsegHintHover =
    "The point sets duration and target; the square sets duration and the diamond sets curvature. Right-click or "
    "Escape cancels. Values precede the global time multiplier, gain and offset; the curve shows the authored "
    "segment, not live modulation.";

struct MsegEditorContext {
    const synth::NodeSpec& module;
    const sound_design::EditSession& session;
    bool read_only = false;
};

struct MsegEditorState {
    std::size_t selected = 0;
    bool all_parameters = false;
    std::optional<MsegDrag> drag;
    MsegPending pending;
    std::size_t pending_segment = 0;
    std::optional<ViewRange> frozen_range;
    std::optional<sound_design::EditTransaction> baseline;
    // What the baseline was opened on.
    struct OpenedOn {
        std::uint64_t revision = 0;
        std::uint32_t module = 0;
        synth::NodeKind kind{synth::NodeKindCode::Performance};
        synth::Numerics numerics = synth::Numerics::Original;
        synth::ParameterValues values;
    } opened_on;
    std::array<std::optional<ulvar::gui::Id>, 3> field_ids;
    bool reset_fields = false;
    NumberFieldCache numbers;
    // Kept between frames so a settled frame allocates nothing.
    struct Scratch {
        MsegView view, draft;
        std::string id, text;
        std::vector<ulvar::gui::Pos2> points;
    } scratch;

    // Back to idle: no drag, no pending values, no frozen range, no baseline;
    // the exact fields are forgotten at the next frame.
    void clear_draft() noexcept;
    // Clears the draft and opens a fresh "Authoring baseline" on the design
    // (none while read-only).
    void reopen_baseline(const MsegEditorContext& context);
    // Keeps the baseline while it accepts the design and the revision, module,
    // kind, numerics and values it was opened on are unchanged.
    void sync_baseline(const MsegEditorContext& context);
    // `current` with the pending values written into their segment (none
    // when that index is past the last), into the kept draft view.
    const MsegView& draft_view(const MsegView& current);
    // When the reset flag is set: the exact fields' memory and focus go.
    void forget_memory_ids(ulvar::gui::Ui& ui);
    // The editing sessions' name for the same reset of the handles' entries.
    void clear_handle_entries(ulvar::gui::Ui& ui) { forget_memory_ids(ui); }
};

// The element id "mseg:{module}:{name}" into `out`.
const std::string& mseg_element_id(std::string& out, std::uint32_t module, std::string_view name);

void mseg_header(ulvar::gui::Ui& ui, const MsegEditorContext& context, const MsegView& view, MsegEditorState& state,
                 NamedElementList& elements);
void paint_mseg_overview(ulvar::gui::Ui& ui, const MsegView& view, std::size_t selected, MsegEditorState& state,
                         NamedElementList& elements);
PlotGeometry mseg_selected_segment_plot(ulvar::gui::Ui& ui, std::uint32_t module, const ViewRange& range,
                                        MsegEditorState& state, NamedElementList& elements);
std::optional<MsegCommit> mseg_segment_handles(ulvar::gui::Ui& ui, const MsegEditorContext& context,
                                               const MsegView& view, MsegEditorState& state,
                                               const PlotGeometry& geometry, NamedElementList& elements);
void paint_mseg_selected_segment(ulvar::gui::Ui& ui, const MsegView& view, std::size_t selected,
                                 const PlotGeometry& geometry);
std::optional<MsegCommit> mseg_exact_fields(ulvar::gui::Ui& ui, const MsegEditorContext& context, const MsegView& view,
                                            MsegEditorState& state, NamedElementList& elements);

struct MsegEditorOutput {
    std::optional<MsegCommit> commit;
    bool list_parameters = true;  // the inspector goes on with its parameter list
};
// The whole editor for one frame, in its fixed order.
MsegEditorOutput mseg_editor(ulvar::gui::Ui& ui, const MsegEditorContext& context, MsegEditorState& state,
                             NamedElementList& elements);

// The design edits of a list of changes to one module, in order.
std::vector<sound_design::SoundEdit> parameter_change_edits(std::uint32_t module,
                                                            const std::vector<ParameterChange>& changes);

// Escape or a secondary press this frame.
bool cancel_requested(ulvar::gui::Context& ctx);

}  // namespace orrin::vale::workbench
