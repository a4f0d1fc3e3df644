/*
 * Connects one editor view to the controller in both directions. ControllerViewHost passes the
 * view's requests to the controller and answers the registry from the view's state; it holds both
 * sides weakly, so a call locks its side first and has a fallback if that is gone.
 * create_editor_view registers the host before the view exists and binds the two afterwards, and
 * until then the host reports neither attached nor watching.
 */
#include "orrin/plugin/controller/view_host.hpp"

#include "../../view/view_internal.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/view/coordinator/port.hpp"
#include "orrin/plugin/view/plug_view.hpp"

namespace orrin::plugin::controller {
namespace {

// One view's port to the controller; the view holds it, so it lives as long
// as the view and the registry's weak reference goes with both.
class ControllerViewHost final : public view::ViewHost,
                                 public RegisteredView,
                                 public std::enable_shared_from_this<ControllerViewHost> {
public:
    ControllerViewHost(std::weak_ptr<ControllerShared> controller, std::uint64_t number)
        : controller_(std::move(controller)), number_(number) {}

    // Separate from the constructor because the view is created with this host and can't exist
    // before it.
    void bind(std::weak_ptr<view::PlugViewShared> view) { view_ = std::move(view); }

    // The view's side.
    Status<std::string> preflight() override {
        auto c = controller_.lock();
        if (!c) return fail(std::string(kNotInitialized));
        return controller::preflight(*c);
    }
    void poke() override {
        if (auto c = controller_.lock()) controller::poke(*c);
    }
    void retire_view(std::uint64_t) override {
        if (auto c = controller_.lock()) controller::retire_view(*c, shared_from_this());
    }
    void unretire_view(std::uint64_t) override {
        if (auto c = controller_.lock()) controller::unretire_view(*c, *this);
    }
    bool start_pump(vst::IRunLoop* loop) override {
        auto c = controller_.lock();
        if (!c || !c->pump || loop == nullptr || !controller::preflight(*c)) return false;
        // This reference is paired with the release in the deleter below, so it is given back even
        // if the pump refuses to start.
        vst::add_ref(loop);
        view::SharedRunLoop shared(loop, [](vst::IRunLoop* l) { vst::release(l); });
        return static_cast<bool>(c->pump->start(std::move(shared)));
    }
    void release_pump() override {
        auto c = controller_.lock();
        if (!c || !c->pump) return;
        c->pump->release();
        // The last view let the timer go: nobody watches through a view now.
        if (c->pump->inspect([](PumpState* s) { return s != nullptr && s->uses == 0; })) {
            // This does nothing while a watch client or live view remains, as the step checks for
            // both. The coordinator is closed either way.
            observation_reset_step(*c);
            (void)coordinator::editor_owner(*c)->with(*c, [&](coordinator::ViewCoordinator& co) -> Status<std::string> {
                co.close(*c);
                return {};
            });
        }
    }

    // The controller's side.
    std::uint64_t view_number() const override { return number_; }
    bool attached() const override {
        auto v = view_.lock();
        return v && v->attached.load();
    }
    bool watching() const override {
        auto v = view_.lock();
        return v && v->watching.load();
    }
    // The caller keeps the view alive for as long as it holds the result, which is null once the
    // view is gone.
    std::shared_ptr<void> keep() override { return view_.lock(); }
    // A view that is gone can be let go. One that still exists must have clean-up pending and no
    // longer be attached; a failed probe counts as no.
    bool can_let_go() override {
        auto v = view_.lock();
        if (!v) return true;
        const auto p = view::probe(*v);
        return p && p->cleanup_pending && p->phase != view::AttachPhase::Attached;
    }
    // A view that no longer exists counts as cleaned up. The error means that detaching did not
    // finish and can be tried again; forced_clean_up makes the same attempt but drops the outcome.
    Status<std::string> clean_up() override {
        auto v = view_.lock();
        if (!v || view::retry_detach(v)) return {};
        return fail(std::string("plug view clean-up is still pending"));
    }
    void forced_clean_up() override {
        if (auto v = view_.lock()) static_cast<void>(view::retry_detach(v));
    }

private:
    std::weak_ptr<ControllerShared> controller_;
    std::weak_ptr<view::PlugViewShared> view_;
    std::uint64_t number_;
};

}  // namespace

vst::IPlugView* create_editor_view(const std::shared_ptr<ControllerShared>& shared) {
    if (!shared || !preflight(*shared)) return nullptr;
    const auto number = next_view_number(*shared);
    if (!number) return nullptr;
    auto host = std::make_shared<ControllerViewHost>(shared, *number);
    // Registered first, so a refusal costs no view. If creating the view fails below, the local
    // host goes away and the registry's weak reference expires.
    if (!register_view(*shared, host)) return nullptr;
    auto port = std::make_shared<coordinator::CoordinatorPort>(shared, *number);
    vst::IPlugView* made = view::create_plug_view(host, port, *number);
    if (made == nullptr) return nullptr;
    host->bind(view::view_shared(made));
    // The view was given this port, so a strong capture here could keep the view alive through its
    // own port.
    port->bind_attached([weak = std::weak_ptr<view::PlugViewShared>(view::view_shared(made))] {
        auto v = weak.lock();
        return v && v->attached.load();
    });
    // Sets the flag that the host's watching() reports to the registry.
    port->bind_watching([weak = std::weak_ptr<view::PlugViewShared>(view::view_shared(made))](bool watching) {
        if (auto v = weak.lock()) v->watching.store(watching);
    });
    return made;
}

}  // namespace orrin::plugin::controller
