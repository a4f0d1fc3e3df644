// The view's port onto the controller's one coordinator: each call is one use
// of the editor owner slot, and the view's host gestures live here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "orrin/plugin/view/actions/actions.hpp"
#include "orrin/plugin/view/host_page_parts.hpp"
#include "orrin/plugin/view/plug_view.hpp"

namespace orrin::plugin::coordinator {

// What the UI pass copies from the coordinator into the view's editor state.
struct EditorStatusValues {
    std::optional<double> sample_rate;            // the host's, from the observation
    std::optional<ed::OutputScope> output_scope;  // of the render diagnostics, when it has one
    view::panels::WatchView watch;                // this view's Watch pane
    std::string watch_text;
    observation::LiveSignalStatus live;  // of the frame's live-signal snapshot
};

// The session's sound with the host's current values laid over it, as the
// view last drew it.
struct ShownSound {
    synth::Patch patch;
    fx::EffectDocument effects;
};

class CoordinatorPort final : public view::ViewCoordinator {
public:
    using Now = std::function<Instant()>;
    CoordinatorPort(
        std::weak_ptr<controller::ControllerShared> controller, std::uint64_t view_number,
        Now now = [] { return Clock::now(); });

    // Whether the view is attached now; attached until bound.
    void bind_attached(std::function<bool()> attached) { attached_ = std::move(attached); }
    // Tells the view whether its Watch pane (the live-signal window) is open;
    // the controller counts the views that watch.
    void bind_watching(std::function<void(bool)> watching) { watching_ = std::move(watching); }

    void attach_notification(std::uint64_t view) override;
    Status<std::string> tick() override;
    // The UI pass: the frame checks, then the host page over the lent
    // coordinator; what the page asked for is applied after it.
    void ui(view::gui::Context& ctx) override;
    void frame_done() override;
    // The coordinator's fingerprint for this view with the controller's
    // pump expiry, gesture generation and model fingerprint.
    std::uint64_t fingerprint() override;
    void set_status(std::string text) override;
    Status<std::string> reload() override;
    // Focus loss and removal: the host gestures end, then this view's
    // unfinished private gesture is dropped.
    Status<std::string> drop_pending_gesture(std::uint64_t view, bool forced) override;
    Result<bool, std::string> history_available(bool redo) override;
    Status<std::string> apply_history(bool redo) override;
    void refresh_watch_clients() override;

    Status<Error> apply(actions::EditorAction action);
    // Before each frame's GUI: when the controller's gesture generation or
    // its connection moved since the last frame, the view's host gestures end,
    // its unfinished private gesture is dropped and the workbench's editing
    // states (their open transactions, the drag's gesture) start over.
    void frame_checks();
    PoisonLock<actions::HostGestureList>& host_gestures() noexcept { return gestures_; }
    // The page's workbench state, kept across frames.
    panels::frame::WorkbenchState& page_workbench() noexcept { return page_.workbench; }
    // The last page frame's named elements, in drawing order.
    const vale::workbench::NamedElementList& page_elements() const noexcept { return page_.elements; }
    // The editor state's status values of the last UI pass.
    const EditorStatusValues& status_values() const noexcept { return status_values_; }
    // The cached overlaid sound, and how often it was rebuilt.
    const std::optional<ShownSound>& shown_sound() const noexcept { return shown_; }
    std::uint64_t shown_rebuilds() const noexcept { return shown_rebuilds_; }

private:
    // A value of the inspector's drag on `target`, as a host gesture when the
    // host holds the target in a slot: the first opens the gesture. False
    // when the host cannot take it.
    bool host_gesture_value(const synth_host::HostTarget& target, const sound_design::SoundEdit& edit);
    template <class F>
    auto with(F&& f)
        -> decltype(f(std::declval<coordinator::ViewCoordinator&>(), std::declval<controller::ControllerShared&>()));

    std::weak_ptr<controller::ControllerShared> controller_;
    std::uint64_t view_number_;
    Now now_;
    std::function<bool()> attached_;
    std::function<void(bool)> watching_;
    PoisonLock<actions::HostGestureList> gestures_{actions::kViewLock};
    using GestureGeneration = std::pair<std::optional<std::pair<std::uint64_t, std::uint64_t>>, std::uint64_t>;
    std::optional<GestureGeneration> seen_generation_;
    // The page's state across frames and the document generation it was drawn for.
    view::HostPageMemory page_;
    view::HostPanelState panels_;
    std::optional<std::uint64_t> seen_document_;
    EditorStatusValues status_values_;
    std::optional<ShownSound> shown_;
    std::uint64_t shown_rebuilds_ = 0;
    // The pane's last refused Watch request, shown until one is accepted.
    std::optional<std::string> watch_refusal_;
    vale::views::SignalsObservation watch_shown_;
    std::optional<vale::views::HostSelection> watch_selection_;
    // The host's admitted document as the panels show it, kept while the
    // editor holds that revision with the same exposure history.
    struct HeldExposure {
        synth_host::SessionRevision revision;
        synth_host::AuthoringRevision authoring;
        bool can_undo = false;
        bool can_redo = false;
        panels::frame::HostExposureView view;
    };
    std::optional<HeldExposure> exposure_;
    std::optional<panels::frame::HostExposureView> exposure_of(const coordinator::ViewCoordinator& c);
    // The open import's candidate as the dialog shows it, kept while it lasts.
    std::optional<panels::sound_import::ImportCandidate> candidate_;
    const panels::sound_import::ImportCandidate* page_candidate(const coordinator::ViewCoordinator& c);
    void apply_page_action(view::PageAction action);
    void apply_panel_action(vale::workbench::PanelAction action);
    void watch_request(const panels::frame::requests::LiveSignals& live);
    void refresh_shown(const coordinator::ViewCoordinator& c, controller::ControllerShared& shared);
};

}  // namespace orrin::plugin::coordinator
