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

class CoordinatorPort final : public view::ViewCoordinator {
public:
    using Now = std::function<Instant()>;
    CoordinatorPort(
        std::weak_ptr<controller::ControllerShared> controller, std::uint64_t view_number,
        Now now = [] { return Clock::now(); });

    // Whether the view is attached now; attached until bound.
    void bind_attached(std::function<bool()> attached) { attached_ = std::move(attached); }

    void attach_notification(std::uint64_t view) override;
    Status<std::string> tick() override;
    // The UI pass: the frame checks, then the host page over the lent
    // coordinator; what the page asked for is applied after it.
    void ui(view::gui::Context& ctx) override;
    void frame_done() override;
    std::uint64_t fingerprint() override;
    void set_status(std::string text) override;
    Status<std::string> reload() override;
    // Focus loss and removal: the host gestures end, then this view's
    // unfinished private gesture is dropped.
    Status<std::string> drop_pending_gesture(std::uint64_t view, bool forced) override;
    Result<bool, std::string> history_available(bool redo) override;
    Status<std::string> apply_history(bool redo) override;

    Status<Error> apply(actions::EditorAction action);
    // This view's Watch pane asks to watch live signals.
    Status<Error> watch_toggle(const view::panels::WatchRequest& request);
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

private:
    template <class F>
    auto with(F&& f)
        -> decltype(f(std::declval<coordinator::ViewCoordinator&>(), std::declval<controller::ControllerShared&>()));

    std::weak_ptr<controller::ControllerShared> controller_;
    std::uint64_t view_number_;
    Now now_;
    std::function<bool()> attached_;
    PoisonLock<actions::HostGestureList> gestures_{actions::kViewLock};
    using GestureGeneration = std::pair<std::optional<std::pair<std::uint64_t, std::uint64_t>>, std::uint64_t>;
    std::optional<GestureGeneration> seen_generation_;
    // The page's state across frames and the document generation it was drawn for.
    view::HostPageMemory page_;
    view::HostPanelState panels_;
    std::optional<std::uint64_t> seen_document_;
    // The open import's candidate as the dialog shows it, kept while it lasts.
    std::optional<panels::sound_import::ImportCandidate> candidate_;
    const panels::sound_import::ImportCandidate* page_candidate(const coordinator::ViewCoordinator& c);
    void apply_page_action(view::PageAction action);
};

}  // namespace orrin::plugin::coordinator
