// The view's state, attach and detach, child leases and retirement, sizes and
// the run-loop tick in both presentation modes.
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include "orrin/base/utf8.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/view/plug_view.hpp"
#include "orrin/plugin/view/run_loop.hpp"
#include "orrin/raster/renderer.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/child/window.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "view_internal.hpp"

namespace orrin::plugin::view {

namespace {

// Stays at the maximum instead of wrapping to 0, where the generation of an old tick could match
// again. attach refuses to start from the maximum.
std::uint64_t saturating_next(std::uint64_t g) { return g == std::numeric_limits<std::uint64_t>::max() ? g : g + 1; }

std::uint32_t scaled_side(float factor, std::uint32_t base, std::uint32_t lo) {
    const double v = std::round(static_cast<double>(base) * static_cast<double>(factor));
    return static_cast<std::uint32_t>(std::clamp(v, static_cast<double>(lo), static_cast<double>(kMaxSide)));
}

// These codes are what the surface's set_cursor receives. Icons without a case share code 0.
std::uint8_t cursor_code(gui::CursorIcon icon) {
    using C = gui::CursorIcon;
    switch (icon) {
        case C::PointingHand: return 1;
        case C::Text: return 2;
        case C::ResizeVertical:
        case C::ResizeSouth:
        case C::ResizeNorth: return 3;
        case C::ResizeHorizontal:
        case C::ResizeEast:
        case C::ResizeWest: return 4;
        case C::Grab: return 5;
        case C::Grabbing: return 6;
        default: return 0;
    }
}

// Timer and event callback of one attachment. The weak pointer lets the host keep the callback
// without keeping the view alive, and the generation makes run_tick ignore callbacks of an earlier
// attachment.
class ViewTick final : public RunLoopCallback {
public:
    ViewTick(std::weak_ptr<PlugViewShared> view, std::uint64_t generation)
        : view_(std::move(view)), generation_(generation) {}
    void invoke(std::optional<vst::FileDescriptor>) override {
        // The locked pointer keeps the state alive for the whole tick, even if the host releases
        // the view meanwhile.
        if (auto shared = view_.lock()) run_tick(shared, generation_);
    }

private:
    std::weak_ptr<PlugViewShared> view_;
    std::uint64_t generation_;
};

}  // namespace

ViewChild::ViewChild() = default;
ViewChild::ViewChild(ViewChild&&) noexcept = default;
ViewChild& ViewChild::operator=(ViewChild&&) noexcept = default;
ViewChild::~ViewChild() = default;

// The constructing thread is recorded as the UI thread that preface and thread_check compare
// against.
PlugViewShared::PlugViewShared(std::shared_ptr<ViewHost> h, std::shared_ptr<ViewCoordinator> c, std::uint64_t number)
    : created(std::chrono::steady_clock::now()), host(std::move(h)), coordinator(std::move(c)), lock("view lock") {
    auto guard = lock.lock();
    (*guard)->ui_thread = std::this_thread::get_id();
    (*guard)->context = std::make_shared<gui::Context>();
    (*guard)->view_number = number;
}

// Checks the thread before touching the lock and then hands the held lock to the caller, who keeps
// it as long as the result lives.
Result<PoisonLock<ViewState>::Guard, std::string> PlugViewShared::preface() {
    if (std::this_thread::get_id() != ui_thread_unlocked())
        return fail(std::string("view requires its host UI thread"));
    auto guard = lock.lock();
    if (!guard) return fail(guard.error().message());
    return std::move(*guard);
}

Status<std::string> PlugViewShared::thread_check() const {
    if (std::this_thread::get_id() != ui_thread_unlocked())
        return fail(std::string("view requires its host UI thread"));
    return {};
}

// Both flags are lowered before the poke, so a host that looks at them in response finds the new
// values.
void PlugViewShared::clear_flags() {
    attached.store(false);
    watching.store(false);
    if (host) host->poke();
}

// Copies the state under one lock, so the values belong together. The cast is there because
// locking changes the lock of an otherwise const view.
Result<ViewProbe, std::string> probe(const PlugViewShared& shared) {
    auto& self = const_cast<PlugViewShared&>(shared);
    auto guard = self.lock.lock();
    if (!guard) return fail(guard.error().message());
    const ViewState& s = **guard;
    ViewProbe p;
    p.phase = s.phase;
    p.generation = s.generation;
    p.width = s.width;
    p.height = s.height;
    p.embedded = s.embedded;
    p.host_sized = s.host_sized;
    p.cleanup_pending = s.cleanup_pending;
    // False also while a tick or a resize has the child on lease.
    p.has_child = s.child.has_value();
    p.retiring = s.retiring.size();
    p.paste_target = s.paste_target;
    p.pending = s.pending;
    if (s.child && s.child->window) p.child_window = s.child->window->window_id();
    p.language = s.language;
    p.dark = s.dark;
    if (s.child) p.frames = s.child->frames;
    return p;
}

// ---------------------------------------------------------------------------
// Retirement.

namespace {
// Releases what the child holds and asks the host to drop its registrations;
// true when both are gone.
bool release_child(PlugViewShared& shared, ViewChild& child) {
    // The child may come through here again after a refused unregistration. The flag is cleared so
    // that the pump is given back once.
    if (child.pump_started) {
        if (shared.host) shared.host->release_pump();
        child.pump_started = false;
    }
    child.window.reset();
    // Marks the surface as gone for whoever else holds the token.
    if (child.token) child.token->valid.store(false);
    child.renderer.reset();
    child.pixels = {};
    if (child.event_registered) {
        if (vst::IRunLoop* loop = child.loop.get();
            loop != nullptr && loop->vtbl->unregisterEventHandler(loop, child.faces.event) == vst::kResultOk) {
            child.event_registered = false;
        }
    }
    // The timer goes after the event handler. If the host refuses to drop the handler, the timer
    // keeps running, and its ticks find cleanup_pending set and try the detach again. A surface
    // child has no event handler and starts here.
    if (!child.event_registered && child.timer_registered) {
        if (vst::IRunLoop* loop = child.loop.get();
            loop != nullptr && loop->vtbl->unregisterTimer(loop, child.faces.timer) == vst::kResultOk) {
            child.timer_registered = false;
        }
    }
    const bool done = !child.event_registered && !child.timer_registered;
    // The faces and the loop are kept until both registrations are gone, since the next try must
    // pass the same pointers to the same loop.
    if (done) {
        if (child.faces.timer != nullptr) vst::release(child.faces.timer);
        if (child.faces.event != nullptr) vst::release(child.faces.event);
        child.faces = {};
        child.loop.reset();
    }
    return done;
}
}  // namespace

// Takes over the child and either releases it completely or parks it in retiring for a later
// detach. The caller must not hold the view lock, which is taken twice here.
void retire_child(PlugViewShared& shared, ViewChild child) {
    // The flags go down before the coordinator refreshes its watch clients, so a refresh that
    // reads them sees this view as gone.
    shared.clear_flags();
    if (shared.coordinator) shared.coordinator->refresh_watch_clients();
    std::uint64_t number = 0;
    {
        auto guard = shared.lock.lock();
        if (!guard) return;
        (*guard)->phase = AttachPhase::CleaningUp;
        number = (*guard)->view_number;
    }
    // Runs without the lock because it calls the host's run loop, and a call from there back into
    // the view would need the lock.
    const bool done = release_child(shared, child);
    bool idle = false;
    {
        auto guard = shared.lock.lock();
        if (!guard) return;
        ViewState& s = **guard;
        if (done) {
            // Other children may still be waiting, in which case the view stays in CleaningUp.
            if (!s.child && s.retiring.empty()) {
                s.phase = AttachPhase::Detached;
                s.cleanup_pending = false;
                idle = true;
            }
        } else {
            // The child keeps its registration flags, so the next detach goes on with just what
            // the host refused.
            s.retiring.push_back(std::move(child));
            s.cleanup_pending = true;
        }
    }
    if (!shared.host) return;
    // The host is told after the lock is released: the view is finished, or it needs another try.
    if (idle) {
        shared.host->unretire_view(number);
    } else if (!done) {
        shared.host->retire_view(number);
    }
}

// Ends a loan of the child to run_tick or on_size. The child goes back only if the same attachment
// is still live and the slot is empty. If removed() ran during a tick of generation 3, the state
// is at 4 and CleaningUp; detach found no child to release, so it is retired here.
ChildLease::~ChildLease() {
    if (!child || !shared) return;
    bool back = false;
    {
        auto guard = shared->lock.lock();
        if (guard && (*guard)->phase == AttachPhase::Attached && (*guard)->generation == generation &&
            !(*guard)->child) {
            (*guard)->child = std::move(child);
            back = true;
        }
    }
    // Outside the locked block, because retire_child takes the lock itself.
    if (!back) retire_child(*shared, std::move(*child));
}

// ---------------------------------------------------------------------------
// Detach.

vst::tresult detach(const std::shared_ptr<PlugViewShared>& shared) {
    PlugViewShared& v = *shared;
    // Fallback for a wrong thread or a failed lock. It destroys nothing: it marks the tokens
    // invalid, ends the attachment and leaves the rest to the host's retirement list, answering
    // kResultFalse.
    auto forced = [&]() -> vst::tresult {
        v.clear_flags();
        bool hand = false;
        std::uint64_t number = 0;
        {
            auto guard = v.lock.lock();
            if (guard) {
                ViewState& s = **guard;
                if (s.token) s.token->valid.store(false);
                s.token.reset();
                if (s.child && s.child->token) s.child->token->valid.store(false);
                for (auto& r : s.retiring) {
                    if (r.token) r.token->valid.store(false);
                }
                if (s.phase == AttachPhase::Attaching || s.phase == AttachPhase::Attached) {
                    s.phase = AttachPhase::CleaningUp;
                    // The new generation makes ticks and leases of this attachment stop matching.
                    s.generation = saturating_next(s.generation);
                }
                // A frame still held counts as work left, because it is a later detach that
                // releases it.
                const bool idle = s.phase == AttachPhase::Detached && !s.frame && !s.child && s.retiring.empty();
                if (!idle) {
                    s.cleanup_pending = true;
                    hand = true;
                }
                number = s.view_number;
            }
        }
        if (hand && v.host) v.host->retire_view(number);
        return vst::kResultFalse;
    };
    if (!v.thread_check()) return forced();
    // The number is copied first so that the coordinator is called without the view lock.
    if (v.coordinator) {
        std::uint64_t number = 0;
        if (auto g = v.lock.lock()) number = (*g)->view_number;
        (void)v.coordinator->drop_pending_gesture(number, false);
    }
    v.clear_flags();
    // Children and frame are moved into locals under the lock and released after it, since
    // releasing them calls into the host.
    std::vector<ViewChild> taken;
    std::shared_ptr<vst::IPlugFrame> frame;
    AttachPhase phase{};
    std::uint64_t number = 0;
    {
        auto guard = v.lock.lock();
        if (!guard) return forced();
        ViewState& s = **guard;
        // A repeated detach finds another phase and leaves the generation alone, so the call can
        // be made as often as cleanup needs.
        if (s.phase == AttachPhase::Attaching || s.phase == AttachPhase::Attached) {
            s.phase = AttachPhase::CleaningUp;
            s.generation = saturating_next(s.generation);
        }
        if (s.token) s.token->valid.store(false);
        s.token.reset();
        // Queued input, a half typed character and a wanted paste belong to this attachment and
        // must not reach the next one.
        s.pending.clear();
        s.surrogates = {};
        s.paste_target = 0;
        s.input_since_frame = true;
        // Children left over from earlier tries are retried together with the live one. The clear
        // is needed because a moved-from vector is not guaranteed to be empty.
        taken = std::move(s.retiring);
        s.retiring.clear();
        if (s.child) {
            taken.push_back(std::move(*s.child));
            s.child.reset();
        }
        if (s.phase == AttachPhase::Detached && taken.empty()) s.cleanup_pending = false;
        frame = std::move(s.frame);
        s.frame.reset();
        phase = s.phase;
        number = s.view_number;
    }
    // Children go before the frame, since their run loop was acquired from it.
    for (auto& child : taken) retire_child(v, std::move(child));
    frame.reset();
    // The phase was read before the children were retired. Detached here means that no attachment
    // was open; otherwise retire_child reports to the host.
    if (phase == AttachPhase::Detached && v.host) v.host->unretire_view(number);
    return vst::kResultOk;
}

// kResultOk alone does not mean finished: a child whose unregistration was refused is parked and
// the view stays in CleaningUp, so the phase is checked as well.
bool retry_detach(const std::shared_ptr<PlugViewShared>& shared) {
    return detach(shared) == vst::kResultOk && probe(*shared).value_or(ViewProbe{}).phase == AttachPhase::Detached;
}

// ---------------------------------------------------------------------------
// Attach.

namespace {

// The pump and the attach notification, then the built child out of `partial`.
ViewChild finish_child(PlugViewShared& shared, vst::IRunLoop* loop, std::optional<ViewChild>& partial) {
    // Runs last, when the registrations are in place. The result is noted in the child so that
    // release_child gives back a pump only if one was started.
    if (shared.host) partial->pump_started = shared.host->start_pump(loop);
    if (shared.coordinator) {
        std::uint64_t number = 0;
        if (auto g = shared.lock.lock()) number = (*g)->view_number;
        shared.coordinator->attach_notification(number);
    }
    ViewChild done = std::move(*partial);
    // Emptied after the move, so the child has one owner and the failure path in attach cannot
    // retire it a second time.
    partial.reset();
    return done;
}

// Collects resources in partial as they are acquired. On failure an empty partial means there is
// nothing to undo, and a filled one is handed to retire_child by attach.
Result<ViewChild, std::string> build_x11_child(const std::shared_ptr<PlugViewShared>& shared,
                                               const std::shared_ptr<vst::IPlugFrame>& frame, std::uint64_t parent,
                                               std::uint64_t generation, std::uint32_t w, std::uint32_t h,
                                               bool host_sized, std::optional<ViewChild>& partial) {
    SharedRunLoop loop = acquire_run_loop(frame.get());
    if (!loop) return fail(std::string("host UI scheduling unavailable"));
    // A view the host has not sized takes a parent of a size it supports as
    // its own: an embedder that sizes its client shows its size there.
    using ulvar::kit::child::ChildWindow;
    const std::optional<ChildWindow::ParentFit> fit =
        host_sized ? std::nullopt : std::optional(ChildWindow::ParentFit{kMinWidth, kMinHeight, kMaxSide, kMaxSide});
    auto window = ChildWindow::create(parent, w, h, fit);
    if (!window) return fail(window.error().message());
    // Filled only after the window exists, so the failures above leave nothing to retire.
    partial.emplace();
    ViewChild& child = *partial;
    child.generation = generation;
    child.loop = loop;
    // Read before the window is moved into the child on the next line.
    const int fd = window->file_descriptor();
    child.window.emplace(std::move(*window));
    child.faces = RunLoopHandler::create(std::make_shared<ViewTick>(shared, generation));
    if (child.faces.timer == nullptr || child.faces.event == nullptr)
        return fail(std::string("view callback interfaces unavailable"));
    child.renderer = std::make_unique<raster::Renderer>(true);
    if (loop->vtbl->registerEventHandler(loop.get(), child.faces.event, fd) != vst::kResultOk)
        return fail(std::string("host rejected view event registration"));
    // Set only after the host accepted. release_child unregisters what is flagged, so a rejected
    // handler is not unregistered.
    child.event_registered = true;
    if (loop->vtbl->registerTimer(loop.get(), child.faces.timer, kX11TickMs) != vst::kResultOk)
        return fail(std::string("host rejected view timer registration"));
    child.timer_registered = true;
    return finish_child(*shared, loop.get(), partial);
}

// A surface child has no window and no file descriptor to wait on, so a timer alone drives it and
// run_tick polls the surface for events.
Result<ViewChild, std::string> build_surface_child(const std::shared_ptr<PlugViewShared>& shared,
                                                   const std::shared_ptr<vst::IPlugFrame>& frame,
                                                   const FrameSurfaceDescriptor& descriptor,
                                                   std::shared_ptr<SurfaceToken> token, std::uint64_t generation,
                                                   std::optional<ViewChild>& partial) {
    SharedRunLoop loop = acquire_run_loop(frame.get());
    if (!loop) return fail(std::string("host UI scheduling unavailable"));
    partial.emplace();
    ViewChild& child = *partial;
    child.generation = generation;
    child.loop = loop;
    child.surface = descriptor;
    // The same token is also held in the view state, so a forced detach can invalidate it while
    // the child is on lease to a tick.
    child.token = std::move(token);
    child.faces = RunLoopHandler::create(std::make_shared<ViewTick>(shared, generation));
    if (child.faces.timer == nullptr) return fail(std::string("view callback interfaces unavailable"));
    child.renderer = std::make_unique<raster::Renderer>(false);
    if (loop->vtbl->registerTimer(loop.get(), child.faces.timer, kEmbeddedTickMs) != vst::kResultOk)
        return fail(std::string("host rejected embedded view timer registration"));
    child.timer_registered = true;
    return finish_child(*shared, loop.get(), partial);
}

}  // namespace

// Works in four steps: check the arguments, reserve the view as Attaching under the lock, build
// the child without the lock, then store it if the generation still matches. A detach during the
// build makes the last step fail, and the child is retired.
vst::tresult attach(const std::shared_ptr<PlugViewShared>& shared, void* parent, const char* type) {
    if (parent == nullptr || type == nullptr) return vst::kInvalidArgument;
    const bool embedded = std::strcmp(type, kSurfaceType) == 0;
    if (!embedded && std::strcmp(type, kX11Type) != 0) return vst::kInvalidArgument;
    FrameSurfaceDescriptor descriptor{};
    if (embedded) {
        // In surface mode the parent pointer leads to a descriptor. It is copied because the child
        // keeps using it after this call.
        std::memcpy(&descriptor, parent, sizeof descriptor);
        // A larger size is accepted and just the fields known here are used.
        if (descriptor.version != 1 || descriptor.size < sizeof descriptor || descriptor.present == nullptr ||
            descriptor.read_events == nullptr || descriptor.reserved == nullptr || descriptor.set_cursor == nullptr) {
            return vst::kInvalidArgument;
        }
    }
    PlugViewShared& v = *shared;
    if (!v.thread_check()) return vst::kResultFalse;
    if (v.host && !v.host->preflight()) return vst::kResultFalse;
    std::uint64_t generation = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool host_sized = false;
    std::shared_ptr<vst::IPlugFrame> frame;
    std::shared_ptr<SurfaceToken> token;
    {
        auto guard = v.preface();
        if (!guard) return vst::kResultFalse;
        ViewState& s = **guard;
        // Refused while an earlier child still waits for release, as its cleanup shares the phase
        // with the new attachment.
        if (s.phase != AttachPhase::Detached || s.child || !s.retiring.empty()) return vst::kResultFalse;
        // set_frame has to come first, since the run loop is acquired from the frame.
        if (!s.frame) return vst::kResultFalse;
        frame = s.frame;
        // Beyond the maximum a new attachment could not be told from the previous one.
        if (s.generation == std::numeric_limits<std::uint64_t>::max()) return vst::kResultFalse;
        ++s.generation;
        if (!embedded) {
            // The size may be a default scaled for surface mode, so a window starts again from the
            // plain default unless the host chose the size.
            if (s.embedded && !s.host_sized) {
                s.width = kDefaultWidth;
                s.height = kDefaultHeight;
            }
            s.embedded = false;
            s.token.reset();
            s.repaint_requested = false;
        } else {
            s.embedded = true;
            s.token = std::make_shared<SurfaceToken>();
            // Surface ticks with nothing to do skip the frame, so the first one has to be asked
            // for. Window ticks need no such request.
            s.repaint_requested = true;
            s.pending.clear();
        }
        // A fresh context starts without the focus and widget state of an earlier attachment.
        s.context = std::make_shared<gui::Context>();
        s.surrogates = {};
        s.paste_target = 0;
        // The child window reads its own keys until the host delivers its first one.
        s.host_delivers_keys = false;
        s.input_since_frame = true;
        // on_key refuses keys in this phase, and a tick does not draw until the child has been
        // stored.
        s.phase = AttachPhase::Attaching;
        s.last_cursor.reset();
        generation = s.generation;
        w = s.width;
        h = s.height;
        host_sized = s.host_sized;
        token = s.token;
    }
    // The build runs without the lock, because registering with the run loop calls into the host.
    // The values it needs were copied above.
    std::optional<ViewChild> partial;
    auto built = embedded ? build_surface_child(shared, frame, descriptor, token, generation, partial)
                          : build_x11_child(shared, frame, reinterpret_cast<std::uintptr_t>(parent), generation, w, h,
                                            host_sized, partial);
    // A partly built child goes through retire_child, which also settles the phase. With nothing
    // built, the phase is put back to Detached right here.
    if (!built) {
        if (partial) {
            retire_child(v, std::move(*partial));
        } else {
            std::uint64_t number = 0;
            bool idle = false;
            if (auto guard = v.lock.lock()) {
                ViewState& s = **guard;
                if (!s.child && s.retiring.empty()) {
                    s.phase = AttachPhase::Detached;
                    s.cleanup_pending = false;
                    idle = true;
                }
                number = s.view_number;
            }
            if (idle && v.host) v.host->unretire_view(number);
        }
        return vst::kResultFalse;
    }
    if (!embedded) {
        // The window's size is the view's unless the host sized the view
        // meanwhile, which the window then follows.
        const std::uint32_t made_w = built->window->width();
        const std::uint32_t made_h = built->window->height();
        std::uint32_t cw = 0;
        std::uint32_t ch = 0;
        // Without a host size the view takes the window's: a 900x600 view whose window came out
        // 1000x700 becomes 1000x700. If the host set 800x600 during the build, that stands and the
        // window is resized to it.
        if (auto guard = v.lock.lock()) {
            ViewState& s = **guard;
            if (!s.host_sized && s.generation == generation) {
                s.width = made_w;
                s.height = made_h;
            }
            cw = s.width;
            ch = s.height;
        }
        if ((cw != made_w || ch != made_h) && !built->window->resize(cw, ch)) {
            retire_child(v, std::move(*built));
            return vst::kResultFalse;
        }
    }
    bool stored = false;
    {
        // A detach during the build has raised the generation and changed the phase. Phase and
        // child are set under one lock, so no other call sees Attached without its child.
        auto guard = v.lock.lock();
        if (guard && (*guard)->generation == generation && (*guard)->phase == AttachPhase::Attaching) {
            (*guard)->phase = AttachPhase::Attached;
            (*guard)->child = std::move(*built);
            stored = true;
        }
    }
    // The child was not moved in this case, so built still owns it.
    if (!stored) {
        retire_child(v, std::move(*built));
        return vst::kResultFalse;
    }
    // The flag goes up before the poke, and the direct tick draws the first frame without waiting
    // for the timer.
    v.attached.store(true);
    if (v.host) v.host->poke();
    run_tick(shared, generation);
    return vst::kResultOk;
}

// ---------------------------------------------------------------------------
// Sizes.

vst::tresult on_size(const std::shared_ptr<PlugViewShared>& shared, const vst::ViewRect* rect) {
    if (rect == nullptr) return vst::kInvalidArgument;
    PlugViewShared& v = *shared;
    if (!v.thread_check()) return vst::kResultFalse;
    std::int32_t w = 0;
    std::int32_t h = 0;
    // Subtracts with an overflow check: right 2147483647 with left -1 has no 32-bit width and is
    // refused.
    if (__builtin_sub_overflow(rect->right, rect->left, &w) || __builtin_sub_overflow(rect->bottom, rect->top, &h))
        return vst::kResultFalse;  // "invalid view size"
    if (w < static_cast<std::int32_t>(kMinWidth) || w > static_cast<std::int32_t>(kMaxSide) ||
        h < static_cast<std::int32_t>(kMinHeight) || h > static_cast<std::int32_t>(kMaxSide))
        return vst::kResultFalse;  // "view size is outside supported bounds"
    // Declared before the locked blocks so that its destructor, which takes the lock, runs after
    // they have ended.
    ChildLease lease;
    std::uint32_t old_w = 0;
    std::uint32_t old_h = 0;
    {
        auto guard = v.lock.lock();
        if (!guard) return vst::kResultFalse;
        ViewState& s = **guard;
        // Once set, the default and scaled sizes no longer replace the host's choice.
        s.host_sized = true;
        old_w = s.width;
        old_h = s.height;
        s.width = static_cast<std::uint32_t>(w);
        s.height = static_cast<std::uint32_t>(h);
        s.repaint_requested = true;
        // The child is borrowed so that the window can be resized without holding the lock.
        if (s.child) {
            lease.shared = shared;
            lease.generation = s.generation;
            lease.child = std::move(s.child);
            s.child.reset();
        }
    }
    // A surface child has no window to resize; its next tick draws at the size stored above.
    if (!lease.child || !lease.child->window) return vst::kResultOk;
    if (lease.child->window->resize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
        return vst::kResultOk;
    if (auto guard = v.lock.lock()) {
        ViewState& s = **guard;
        // The old size is restored only while the state still holds what this call wrote. A newer
        // size or another attachment must not be overwritten.
        if (s.phase == AttachPhase::Attached && s.generation == lease.generation &&
            s.width == static_cast<std::uint32_t>(w) && s.height == static_cast<std::uint32_t>(h)) {
            s.width = old_w;
            s.height = old_h;
        }
    }
    return vst::kResultFalse;
}

// Corrects the rectangle instead of refusing it: left and top stay, and right and bottom move so
// that both sides are within bounds.
vst::tresult check_size_constraint(PlugViewShared& v, vst::ViewRect* rect) {
    if (rect == nullptr) return vst::kInvalidArgument;
    if (!v.thread_check()) return vst::kResultFalse;
    // Subtracts in 64 bits, so no pair of coordinates can overflow. A reversed rectangle, left 100
    // and right 50, gives -50 and is raised to the minimum.
    auto side = [](std::int32_t hi, std::int32_t lo, std::int64_t min) {
        const std::int64_t d = static_cast<std::int64_t>(hi) - lo;
        const std::int64_t sat = std::clamp<std::int64_t>(d, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max());
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(sat, min, kMaxSide));
    };
    const std::int32_t w = side(rect->right, rect->left, kMinWidth);
    const std::int32_t h = side(rect->bottom, rect->top, kMinHeight);
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    // Overflow is still possible when left or top lies near the 32-bit limit. The rectangle is
    // written only after both sums succeed, so a refusal leaves it as it was.
    if (__builtin_add_overflow(rect->left, w, &right) || __builtin_add_overflow(rect->top, h, &bottom))
        return vst::kResultFalse;  // "invalid view rectangle"
    rect->right = right;
    rect->bottom = bottom;
    return vst::kResultOk;
}

// Accepts 0.5 to 4.0 including both ends; the finite test also refuses NaN.
vst::tresult set_scale(PlugViewShared& v, float factor) {
    if (!v.thread_check()) return vst::kResultFalse;
    if (!std::isfinite(factor) || factor < 0.5f || factor > 4.0f) return vst::kResultFalse;  // "invalid content scale"
    auto guard = v.lock.lock();
    if (!guard) return vst::kResultFalse;
    ViewState& s = **guard;
    s.scale = factor;
    s.repaint_requested = true;
    // Just a detached surface view without a host size changes its pixel size. Otherwise the scale
    // alters the points per frame: 900 pixels at 1.5 are 600 points.
    if (s.embedded && s.phase == AttachPhase::Detached && !s.host_sized) {
        s.width = scaled_side(factor, kDefaultWidth, kMinWidth);
        s.height = scaled_side(factor, kDefaultHeight, kMinHeight);
    }
    return vst::kResultOk;
}

// ---------------------------------------------------------------------------
// Ticks.

namespace {

// Translates one surface event. Input goes to out, while appearance, language and redraw requests
// are collected in frame for run_tick to apply after all batches.
void surface_event(const SurfaceEvent& e, std::vector<gui::Event>& out, FrameInput& frame) {
    gui::Modifiers m;
    m.shift = (e.modifiers & 1u) != 0;
    m.ctrl = (e.modifiers & 2u) != 0;
    m.alt = (e.modifiers & 4u) != 0;
    m.command = (e.modifiers & 8u) != 0;
    switch (e.kind) {
        case 1: out.emplace_back(gui::event::PointerMoved{{e.x, e.y}}); break;
        case 2:
        case 3:
            // Checked before the cast, so no other number becomes a button. Kind 2 is the press
            // and kind 3 the release.
            if (e.argument >= 0 && e.argument <= 2) {
                out.emplace_back(gui::event::PointerButtonEvent{
                    {e.x, e.y}, static_cast<gui::PointerButton>(e.argument), e.kind == 2, m});
            }
            break;
        case 4: out.emplace_back(gui::event::PointerGone{}); break;
        case 5: out.emplace_back(gui::event::Wheel{{e.x, e.y}, gui::MouseWheelUnit::Line, m}); break;
        case 6:
        case 7: {
            // Codes start at 1, so code 1 is ArrowDown and code 35 is Z. The order is what the
            // surface's codes refer to, so reordering would change the meaning of keys.
            static constexpr gui::Key kKeys[35] = {
                gui::Key::ArrowDown, gui::Key::ArrowLeft, gui::Key::ArrowRight, gui::Key::ArrowUp, gui::Key::Escape,
                gui::Key::Tab,       gui::Key::Backspace, gui::Key::Enter,      gui::Key::Space,   gui::Key::Insert,
                gui::Key::Delete,    gui::Key::Home,      gui::Key::End,        gui::Key::PageUp,  gui::Key::PageDown,
                gui::Key::Minus,     gui::Key::Equals,    gui::Key::Period,     gui::Key::Comma,   gui::Key::Num0,
                gui::Key::Num1,      gui::Key::Num2,      gui::Key::Num3,       gui::Key::Num4,    gui::Key::Num5,
                gui::Key::Num6,      gui::Key::Num7,      gui::Key::Num8,       gui::Key::Num9,    gui::Key::A,
                gui::Key::C,         gui::Key::V,         gui::Key::X,          gui::Key::Y,       gui::Key::Z};
            if (e.code >= 1 && e.code <= 35) {
                out.emplace_back(gui::event::KeyEvent{kKeys[e.code - 1], e.kind == 6, false, m});
            }
            break;
        }
        case 8:
            // Whole code points arrive here, so surrogate values and anything above 0x10FFFF are
            // dropped instead of being encoded.
            if (e.code <= 0x10FFFF && (e.code < 0xD800 || e.code > 0xDFFF)) {
                std::string s;
                append_utf8(s, e.code);
                out.emplace_back(gui::event::Text{std::move(s)});
            }
            break;
        case 10:
            // Either field can ask for the dark palette: a nonzero argument, or an x above 0.5.
            frame.dark = e.argument != 0 || e.x > 0.5f;
            frame.appearance = true;
            frame.forced = true;
            break;
        // Asks for a redraw alone; without it a surface tick with no input would end early.
        case 11: frame.forced = true; break;
        case 12:
            // An argument outside 1 to 9 becomes 0, and run_tick passes the value through
            // language_or_english.
            frame.language = (e.argument >= 1 && e.argument <= 9) ? static_cast<std::uint8_t>(e.argument) : 0;
            frame.language_event = true;
            frame.forced = true;
            break;
        default: break;
    }
}

// Tells whether an event ends an earlier paste request. Presses, text, wheel, clipboard commands
// and loss of focus do; pointer moves and releases do not, so releasing V keeps the paste wanted.
bool supersedes(const gui::Event& e) {
    if (std::holds_alternative<gui::event::Copy>(e) || std::holds_alternative<gui::event::Cut>(e) ||
        std::holds_alternative<gui::event::Paste>(e) || std::holds_alternative<gui::event::Text>(e) ||
        std::holds_alternative<gui::event::Wheel>(e))
        return true;
    if (const auto* k = std::get_if<gui::event::KeyEvent>(&e)) return k->pressed;
    if (const auto* b = std::get_if<gui::event::PointerButtonEvent>(&e)) return b->pressed;
    if (const auto* f = std::get_if<gui::event::WindowFocused>(&e)) return !f->focused;
    return false;
}

// The newest paste request in the child's own events that nothing later supersedes.
bool child_paste_request(const std::vector<gui::Event>& events) {
    bool request = false;
    for (const gui::Event& e : events) {
        const auto* k = std::get_if<gui::event::KeyEvent>(&e);
        // Tested before supersedes, because the press that asks for a paste would itself count as
        // a superseding press. Ctrl+V followed by another key press ends as false; Ctrl+V followed
        // by its release stays true.
        const bool is_request =
            k != nullptr && k->pressed &&
            ((k->key == gui::Key::V && k->modifiers.command && !k->modifiers.alt) ||
             (k->key == gui::Key::Insert && k->modifiers.shift && !k->modifiers.command && !k->modifiers.alt));
        if (is_request) {
            request = true;
        } else if (supersedes(e)) {
            request = false;
        }
    }
    return request;
}

// Removes clipboard events alone, so typing and pointer input still reach the GUI in a blocked
// frame.
void strip_clipboard_events(std::vector<gui::Event>& events) {
    std::erase_if(events, [](const gui::Event& e) {
        return std::holds_alternative<gui::event::Copy>(e) || std::holds_alternative<gui::event::Cut>(e) ||
               std::holds_alternative<gui::event::Paste>(e);
    });
}

}  // namespace

// Runs one frame: borrow the child and take the queued input under the lock, gather events, run
// the GUI, handle the clipboard, draw and present. The lock is not held while the host,
// coordinator or GUI runs, so state that may have changed is read again afterwards.
void run_tick(const std::shared_ptr<PlugViewShared>& shared, std::uint64_t generation) {
    PlugViewShared& v = *shared;
    if (!v.thread_check()) return;
    ChildLease lease;
    FrameInput in;
    std::vector<ViewChild> retry;
    {
        auto guard = v.lock.lock();
        if (!guard) return;
        ViewState& s = **guard;
        // An unfinished cleanup has precedence over the generation check, so the timer of an old
        // child can still drive the retry.
        if (s.cleanup_pending && s.phase != AttachPhase::Attached) {
            in.retry = true;
        } else {
            if (s.phase != AttachPhase::Attached || s.generation != generation) return;
            // The attached view has lent its child out, for example to a tick that is still
            // running further up the stack.
            if (!s.child) {
                in.missing = true;
            } else {
                // From here on a return lets the lease put the child back, or retire it if the
                // attachment ended meanwhile.
                lease.shared = shared;
                lease.generation = generation;
                lease.child = std::move(s.child);
                s.child.reset();
                in.events = std::move(s.pending);
                s.pending.clear();
                // These marks are taken and reset in one step, so input that arrives during the
                // frame is noted for later checks and the next tick.
                in.paste_target = std::exchange(s.paste_target, 0);
                in.input_since_frame = std::exchange(s.input_since_frame, false);
                in.width = s.width;
                in.height = s.height;
                // The scale is a divisor below, so zero, negative and non-finite values fall back
                // to 1.
                in.scale = std::isfinite(s.scale) && s.scale > 0.0f ? s.scale : 1.0f;
                in.repaint = std::exchange(s.repaint_requested, false);
                in.context = s.context;
                in.embedded = s.embedded;
                in.host_keys = s.host_delivers_keys;
                in.focus = s.focus;
                in.language = s.language;
                in.dark = s.dark;
            }
        }
    }
    if (in.retry) {
        (void)detach(shared);
        return;
    }
    ViewCoordinator* coord = v.coordinator.get();
    if (in.missing) {
        if (coord) coord->set_status(in.embedded ? "embedded surface unavailable" : "view child unavailable");
        return;
    }
    ViewChild& child = *lease.child;
    // The coordinator advances before the GUI runs. An error becomes the status text and the frame
    // goes on.
    if (coord) {
        if (auto t = coord->tick(); !t) coord->set_status(t.error());
    }
    gui::RawInput raw;
    // The GUI works in points: 900x600 pixels at scale 1.5 become a 600x400 rectangle.
    raw.screen_rect =
        gui::Rect{{0, 0}, {static_cast<float>(in.width) / in.scale, static_cast<float>(in.height) / in.scale}};
    raw.pixels_per_point = in.scale;
    raw.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - v.created).count();
    // An unknown focus counts as focused here; in window mode it is replaced below by what the
    // window reports.
    raw.focused = in.focus != WindowFocus::False;
    std::vector<gui::Event> events = std::move(in.events);
    bool forced = in.repaint;
    if (in.embedded) {
        if (!child.token || !child.token->valid.load()) {
            if (coord) coord->set_status("embedded surface unavailable");
            return;
        }
        // Starts from the current language and palette, because both are written back below even
        // if no event changed them.
        FrameInput frame;
        frame.language = in.language;
        frame.dark = in.dark;
        std::array<SurfaceEvent, kSurfaceBatch> batch{};
        // The number of batches is bounded, so a surface with a constant stream of events cannot
        // hold the tick. A batch that is not full ends the reading early.
        for (std::uint32_t b = 0; b < kSurfaceBatches; ++b) {
            // Tested before each read, since the callback runs host code that may end the
            // attachment.
            if (!child.token->valid.load()) break;
            std::uint32_t n = child.surface.read_events(child.surface.context, batch.data(), kSurfaceBatch);
            // The count comes from the host; the loop below must not index past the batch.
            n = std::min(n, kSurfaceBatch);
            for (std::uint32_t i = 0; i < n; ++i) surface_event(batch[i], events, frame);
            if (n < kSurfaceBatch) break;
        }
        forced = forced || frame.forced;
        if (frame.language_event)
            ulvar::kit::set_kit_language(*in.context, ulvar::kit::language_or_english(frame.language));
        if (frame.appearance) {
            ulvar::kit::set_theme(frame.dark ? ulvar::kit::Theme::dark_palette() : ulvar::kit::Theme::light_palette(),
                                  *in.context);
        }
        if (auto guard = v.lock.lock()) {
            (*guard)->language = frame.language;
            (*guard)->dark = frame.dark;
        }
        // An idle surface tick ends here without a frame. Window mode has no such exit and draws
        // on each tick that gets this far.
        if (!forced && events.empty() && !child.gui_repaint) return;
    } else {
        if (!child.window) {
            if (coord) coord->set_status("view child unavailable");
            return;
        }
        (void)child.window->set_keyboard_input(!in.host_keys);
        auto polled = child.window->poll_input(in.scale);
        if (!polled) {
            if (coord) coord->set_status(polled.error().message());
            return;
        }
        // An XEMBED embedder sizes its client itself; the host's onSize
        // resizes the window at once, so a window of another size has been
        // sized by its embedder, and the frame and the view follow it. A zero
        // side holds the window at its last size and draws nothing.
        const std::uint32_t window_w = child.window->width();
        const std::uint32_t window_h = child.window->height();
        if (in.width != 0 && in.height != 0 && (window_w != in.width || window_h != in.height)) {
            in.width = window_w;
            in.height = window_h;
            // The generation test keeps this size out of the state of a newer attachment.
            if (auto guard = v.lock.lock(); guard && (*guard)->generation == generation) {
                (*guard)->width = window_w;
                (*guard)->height = window_h;
            }
            raw.screen_rect =
                gui::Rect{{0, 0}, {static_cast<float>(in.width) / in.scale, static_cast<float>(in.height) / in.scale}};
        }
        std::vector<gui::Event>& own = polled->events;
        const bool wants_keys = in.context->focused().has_value();
        // A paste needs a focused widget as its target. One already asked for through the host's
        // keys is replaced only if the window's own events supersede it and end in a new request.
        if (wants_keys && (in.paste_target == 0 || std::any_of(own.begin(), own.end(), supersedes)) &&
            child_paste_request(own)) {
            in.paste_target = in.context->focused()->value();
        }
        // Delivery of a transfer in flight.
        // 0: no widget has focus (widget ids are never 0).
        const std::uint64_t focused = in.context->focused() ? in.context->focused()->value() : 0;
        if (child.paste_request) {
            // The text must land where it was asked for, so newer input, a new request, lost focus
            // or a change of widget cancels the transfer.
            const bool drop = in.paste_target != 0 || in.input_since_frame ||
                              std::any_of(events.begin(), events.end(), supersedes) ||
                              std::any_of(own.begin(), own.end(), supersedes) || in.focus == WindowFocus::False ||
                              focused != child.paste_request.value_or(0);
            if (drop) {
                child.paste_request.reset();
                (void)child.window->cancel_paste();
            } else if (auto got = child.window->take_paste()) {
                child.paste_request.reset();
                // Reached once the transfer has ended, with text or with an error. Until then the
                // request stays and is tried again on the next tick.
                if (*got) {
                    // Queued after the host's events and before the window's own, none of which
                    // superseded it.
                    events.emplace_back(gui::event::Paste{std::move(**got)});
                } else if (coord) {
                    coord->set_status(got->error().kind() ==
                                              ulvar::kit::child::ChildWindowError::Kind::ClipboardTooLarge
                                          ? "Clipboard text is too large. Copy a shorter selection."
                                          : "Clipboard text is unavailable. Copy the text again and retry.");
                }
            }
        }
        for (auto& e : own) events.push_back(std::move(e));
        raw.modifiers = polled->modifiers;
        if (in.focus == WindowFocus::Unknown) raw.focused = polled->focused;
    }
    const std::uint64_t doc = coord ? coord->fingerprint() : 0;
    // Clipboard commands are held back when the document changed since the last frame, the focus
    // is gone or other input came in, as they would act on something the user no longer sees or
    // means.
    const bool blocked = doc != child.last_document || in.focus == WindowFocus::False || in.input_since_frame;
    if (blocked) strip_clipboard_events(events);
    raw.events = std::move(events);
    gui::FullOutput out;
    // The lock is free here, so the coordinator's drawing code can reach the view's state.
    in.context->run(
        raw,
        [&](gui::Context& ctx) {
            if (coord) coord->ui(ctx);
        },
        out);
    child.last_document = doc;
    // Just a delay of zero asks for another frame on the next tick; a longer delay is not kept.
    child.gui_repaint = out.repaint_delay.has_value() && *out.repaint_delay <= 0.0;
    if (!in.embedded && child.window) {
        // A click while the host's window has the focus moves it here while a
        // widget wants keys; once none does, it goes back.
        if (auto f = child.window->sync_focus(in.context->focused().has_value()); !f && coord) {
            coord->set_status(f.error().message());
        }
        bool blocked_after = blocked;
        // Read again because the frame may have brought new input, lost the focus or ended the
        // attachment.
        if (auto guard = v.lock.lock()) {
            blocked_after = blocked_after || (*guard)->input_since_frame || (*guard)->generation != generation ||
                            (*guard)->focus == WindowFocus::False;
        }
        if (blocked_after) {
            if (child.paste_request) (void)child.window->cancel_paste();
            child.paste_request.reset();
        } else {
            // The last copy command of the frame wins, and a copy has precedence over starting a
            // paste.
            const gui::command::CopyText* copy = nullptr;
            for (const auto& c : out.platform.commands) {
                if (const auto* t = std::get_if<gui::command::CopyText>(&c)) copy = t;
            }
            if (copy != nullptr) {
                if (auto r = child.window->copy_text(copy->text); !r && coord) {
                    coord->set_status(r.error().kind() == ulvar::kit::child::ChildWindowError::Kind::ClipboardTooLarge
                                          ? "Clipboard text is too large. Copy a shorter selection."
                                          : "Clipboard text is unavailable. Copy the text again and retry.");
                }
            } else if (in.paste_target != 0 && in.context->focused() &&
                       in.context->focused()->value() == in.paste_target) {
                // This starts the transfer; the text is picked up by take_paste in a later tick.
                // The target must still have the focus after the frame, since the GUI may have
                // moved it.
                if (child.window->request_paste()) {
                    child.paste_request = in.paste_target;
                } else if (coord) {
                    coord->set_status("Clipboard text is unavailable. Copy the text again and retry.");
                }
            }
        }
    }
    // Rendering.
    auto primitives = gui::tessellate(out.shapes, in.scale);
    // With a zero side there is nothing to show, but the texture changes of this frame still have
    // to reach the renderer. They are applied with an empty shape list and a one-pixel buffer.
    if (in.width == 0 || in.height == 0) {
        std::uint32_t one = 0;
        child.renderer->render(raster::PixelBuffer(std::span(&one, 1), 1, 1), std::span<const gui::ClippedPrimitive>{},
                               out.textures_delta, in.scale);
        return;
    }
    // Widened before multiplying, since two 32-bit sides can overflow: 65536 by 65536 would wrap
    // to 0.
    child.pixels.resize(static_cast<std::size_t>(in.width) * in.height, 0);
    child.renderer->render(raster::PixelBuffer(child.pixels, in.width, in.height), primitives, out.textures_delta,
                           in.scale);
    child.frames += 1;
    if (in.embedded) {
        child.surface.present(child.surface.context, child.pixels.data(), in.width, in.height);
        const std::uint8_t code = cursor_code(out.platform.cursor);
        // Presenting runs host code that may invalidate the surface, so the token is tested again.
        // The cursor is sent only when it differs from the last one.
        if (child.token->valid.load() && child.last_cursor != code) {
            child.surface.set_cursor(child.surface.context, code);
            child.last_cursor = code;
        }
    } else if (auto r = child.window->present(child.pixels); !r && coord) {
        coord->set_status(r.error().message());
    }
    // Reached only by frames that were drawn; the early returns and the zero-size case skip it.
    if (coord) coord->frame_done();
}

}  // namespace orrin::plugin::view
