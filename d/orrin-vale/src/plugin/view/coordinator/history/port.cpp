#include "orrin/plugin/view/coordinator/port.hpp"

#include "orrin/plugin/controller/host_gestures.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::coordinator {

namespace {

inline constexpr std::string_view kNoController = "controller is not initialized";

}  // namespace

CoordinatorPort::CoordinatorPort(std::weak_ptr<controller::ControllerShared> controller, std::uint64_t view_number,
                                 Now now)
    : controller_(std::move(controller)), view_number_(view_number), now_(std::move(now)) {}

template <class F>
auto CoordinatorPort::with(F&& f)
    -> decltype(f(std::declval<coordinator::ViewCoordinator&>(), std::declval<controller::ControllerShared&>())) {
    using R = decltype(f(std::declval<coordinator::ViewCoordinator&>(), std::declval<controller::ControllerShared&>()));
    auto shared = controller_.lock();
    if (!shared) return R(std::unexpected(Error(kNoController)));
    return editor_owner(*shared)->with(*shared, [&](coordinator::ViewCoordinator& c) { return f(c, *shared); });
}

void CoordinatorPort::attach_notification(std::uint64_t) {
    (void)with([](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.detached = false;
        return {};
    });
}

Status<std::string> CoordinatorPort::tick() {
    const Instant now = now_();
    return with(
        [&](coordinator::ViewCoordinator& c, controller::ControllerShared& shared) { return c.tick(shared, now); });
}

void CoordinatorPort::frame_checks() {
    auto shared = controller_.lock();
    if (!shared) return;
    const GestureGeneration now{controller::gesture_generation(*shared), connection_number(*shared)};
    if (seen_generation_ == now) return;
    seen_generation_ = now;
    actions::ViewActions lent{*shared, *editor_owner(*shared), view_number_, gestures_, true};
    actions::end_host_gestures(lent);
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.drop_pending_gesture(view_number_, false);
        return {};
    });
}

void CoordinatorPort::ui(view::gui::Context& ctx) {
    frame_checks();
    std::string shown;
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        shown = c.status;
        return {};
    });
    view::gui::CentralPanel().show(ctx, [&](view::gui::Ui& ui) {
        view::gui::label(ui, "Orrin Vale");
        if (!shown.empty()) view::gui::label(ui, shown);
    });
}

void CoordinatorPort::frame_done() {
    const Instant now = now_();
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.frame_bookkeeping(now);
        return {};
    });
}

std::uint64_t CoordinatorPort::fingerprint() {
    auto made =
        with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Result<std::uint64_t, Error> {
            return c.fingerprint(view_number_);
        });
    return made ? *made : 0;
}

void CoordinatorPort::set_status(std::string text) {
    status = text;
    (void)with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.status = std::move(text);
        return {};
    });
}

Status<std::string> CoordinatorPort::reload() {
    return with([](coordinator::ViewCoordinator& c, controller::ControllerShared& shared) {
        return c.reload_from_host(connection_number(shared));
    });
}

Status<std::string> CoordinatorPort::drop_pending_gesture(std::uint64_t view, bool forced) {
    auto shared = controller_.lock();
    if (!shared) return std::unexpected(Error(kNoController));
    actions::ViewActions lent{*shared, *editor_owner(*shared), view_number_, gestures_, true};
    actions::end_host_gestures(lent);
    return with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Status<Error> {
        c.drop_pending_gesture(view, forced);
        return {};
    });
}

Result<bool, std::string> CoordinatorPort::history_available(bool redo) {
    return with([&](coordinator::ViewCoordinator& c, controller::ControllerShared&) -> Result<bool, Error> {
        return c.history_available(redo);
    });
}

Status<std::string> CoordinatorPort::apply_history(bool redo) {
    HistoryCommand command = redo ? HistoryCommand(command::Redo{}) : HistoryCommand(command::Undo{});
    return apply(std::move(command));
}

Status<Error> CoordinatorPort::apply(actions::EditorAction action) {
    auto shared = controller_.lock();
    if (!shared) return std::unexpected(Error(kNoController));
    actions::ViewActions lent{*shared, *editor_owner(*shared), view_number_, gestures_, attached_ ? attached_() : true};
    auto applied = actions::apply_action(lent, std::move(action));
    if (!applied) set_status(applied.error());
    return applied;
}

}  // namespace orrin::plugin::coordinator
