// One frame of the page the plug-in editor shows inside the host's window: the
// workbench fed with what only the host knows (its sample rate, whether
// editing is allowed now, the coherent editing context), the host status
// line, and the host panels, their requested actions merged into one list
// that the view coordinator applies after the frame. The drawing parts are
// behind `HostPageParts`, so the page's composition does not depend on the
// panels it draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/plugin/view/coordinator/private/unbound.hpp"

namespace orrin::plugin::view {

inline constexpr std::uint32_t kHostPageMinimumRate = 8000;
inline constexpr std::uint32_t kHostPageMaximumRate = 384000;

// The editor's current selection as the host panels show it.
struct SelectionDisplay {
    std::optional<std::string> title;
    std::optional<std::string> detail;
    std::optional<double> value;
    std::array<bool, 6> flags{};
    friend bool operator==(const SelectionDisplay&, const SelectionDisplay&) = default;
};

// The host panels' state kept across frames.
struct HostPanelState {
    SelectionDisplay selection;
};

// What the view's editor state tells the page.
struct HostEditorState {
    bool has_session = false;
    std::optional<double> sample_rate;  // none before the host set up processing
    bool editable = false;
    SelectionDisplay selection;
};

// What the page reads of the view coordinator.
struct HostPageCoordinator {
    bool background_task = false;  // an outstanding background task
    bool not_idle = false;         // a coordinator state other than idle
    bool blocked = false;
    bool unfinished_admission = false;
    bool import_preview_open = false;
    const UnboundState& unbound;
    const UnboundContext& context;
};

// The host context the workbench draws with.
struct HostWorkbenchContext {
    std::uint32_t sample_rate = 0;  // 0 without a rate
    bool read_only = true;
    std::optional<EditingContext> editing;
    std::uint64_t authoring_counter = 0;
    std::optional<LatestUnboundEdit> latest_unbound;
    std::optional<double> selection_value;
};

template <class Action>
struct FrameActions {
    bool changed = false;
    std::vector<Action> actions;
};

// The page's parts; each drawing part appends the actions it asks for.
template <class Action>
class HostPageParts {
public:
    virtual ~HostPageParts() = default;
    // The workbench's per-frame input step; true when it changed something.
    virtual bool input_step() = 0;
    // The status strip, with the host actions menu it opens.
    virtual void layout_with_status(std::optional<double> host_rate, std::vector<Action>& actions) = 0;
    virtual void draw_placeholder() = 0;
    virtual void draw_workbench(const HostWorkbenchContext& context, std::vector<Action>& actions) = 0;
    virtual void draw_import_panel(std::vector<Action>& actions) = 0;
};

// The editor's rate rounded to nearest and clamped to 8000..=384000 Hz; 0
// without a rate (a NaN rate is none).
std::uint32_t host_page_sample_rate(std::optional<double> rate) noexcept;
// Busy or a stale unbound gesture pending: read-only whatever the editor says.
bool host_page_read_only(const HostPageCoordinator& coordinator, const HostEditorState& editor) noexcept;

template <class Action>
void host_workbench_page(HostPageParts<Action>& ui, const HostPageCoordinator& coordinator, HostPanelState& panels,
                         const HostEditorState& editor, FrameActions<Action>& frame) {
    if (ui.input_step()) frame.changed = true;
    panels.selection = editor.selection;
    ui.layout_with_status(editor.sample_rate, frame.actions);
    if (!editor.has_session) {
        ui.draw_placeholder();
    } else {
        const HostWorkbenchContext context{
            .sample_rate = host_page_sample_rate(editor.sample_rate),
            .read_only = host_page_read_only(coordinator, editor),
            .editing = coherent_editing_context(coordinator.context),
            .authoring_counter = coordinator.context.authoring_counter,
            .latest_unbound = coordinator.unbound.latest,
            .selection_value = editor.selection.value,
        };
        ui.draw_workbench(context, frame.actions);
    }
    if (coordinator.import_preview_open) ui.draw_import_panel(frame.actions);
}

}  // namespace orrin::plugin::view
