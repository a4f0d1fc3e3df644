// The editor view met as a host meets it: through its tables, with a run loop
// whose answers the test scripts, a frame surface whose callbacks it records,
// and an X11 parent window on an Xvfb the test starts.
#include "orrin/plugin/view/plug_view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "hosted_pair.hpp"
#include "orrin/plugin/testing/host_abi.hpp"
#include "orrin/plugin/testing/host_kit.hpp"
#include "orrin/plugin/view/coordinator/port.hpp"
#include "orrin/testing/child_process.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "view_peek.hpp"

namespace orrin::plugin::view {
namespace {

namespace host = testing::host;
using Kind = AttachPhase;

// The test kit's run loop with scripted answers and a hook inside
// registerTimer (a host that calls back while registering).
class ScriptedLoop final : public host::IRunLoop {
public:
    // The references taken in registerTimer are given back here. Until then a timer face stays
    // alive after the view has dropped it, which lets a test call onTimer on a face from an
    // earlier attachment.
    ~ScriptedLoop() {
        for (auto* t : kept) t->release();
    }
    // The out pointer is cleared before the id is checked, so a refused query leaves null behind.
    // An accepted query adds a reference that the caller must release.
    host::tresult queryInterface(const char* iid, void** obj) override {
        *obj = nullptr;
        if (!host::same(iid, host::uid::FUnknown) && !host::same(iid, host::uid::IRunLoop)) return host::kNoInterface;
        addRef();
        *obj = static_cast<host::IRunLoop*>(this);
        return host::kResultOk;
    }
    // Counts references but never deletes: the loop is a fixture member or a local of the test, so
    // its lifetime does not follow the count.
    std::uint32_t addRef() override { return ++count; }
    std::uint32_t release() override { return --count; }
    host::tresult registerEventHandler(host::IEventHandler* handler, int fd) override {
        fds.push_back(fd);
        return inner.registerEventHandler(handler, fd);
    }
    host::tresult unregisterEventHandler(host::IEventHandler* handler) override {
        return inner.unregisterEventHandler(handler);
    }
    // The interval and the handler are recorded before the answer is chosen, so a refused
    // registration also shows up in intervals and kept. The hook runs before the inner loop knows
    // the timer, so whatever the hook undoes is followed by a registration that still goes ahead.
    host::tresult registerTimer(host::ITimerHandler* handler, std::uint64_t ms) override {
        intervals.push_back(ms);
        handler->addRef();
        kept.push_back(handler);
        // The hook is moved out before it is called, so it fires once and a registration made from
        // inside it does not run it again.
        if (during_register) std::exchange(during_register, nullptr)();
        return timer_answer != host::kResultOk ? timer_answer : inner.registerTimer(handler, ms);
    }
    host::tresult unregisterTimer(host::ITimerHandler* handler) override {
        // Takes one scripted answer per call. A refusal returns before the inner loop is asked, so
        // the timer really stays registered there; with the queue empty, or an Ok at its front,
        // the call goes through.
        if (!unregister_answers.empty()) {
            const host::tresult a = unregister_answers.front();
            unregister_answers.pop_front();
            if (a != host::kResultOk) return a;
        }
        return inner.unregisterTimer(handler);
    }

    testing::TestRunLoop inner;
    // Runs inside the next registerTimer and is then cleared.
    std::function<void()> during_register;
    // Answers for coming unregisterTimer calls, oldest first. An empty queue means the inner loop
    // answers.
    std::deque<host::tresult> unregister_answers;
    // Unlike the queue above, this answer stays in force until a test sets it back.
    host::tresult timer_answer = host::kResultOk;
    std::vector<std::uint64_t> intervals;
    std::vector<int> fds;
    std::vector<host::ITimerHandler*> kept;  // every timer face ever registered, held
    std::int64_t count = 1;
};

// The plug frame handed to setFrame. Its one job is to lead the view to the run loop: a query for
// IRunLoop is passed on to the loop, and other ids, FUnknown among them, are refused.
class LoopFrame final : public host::IPlugFrame {
public:
    explicit LoopFrame(ScriptedLoop* loop) : loop_(loop) {}
    host::tresult queryInterface(const char* iid, void** obj) override {
        *obj = nullptr;
        // The reference gained here is on the loop, not on the frame, so the caller balances it by
        // releasing the loop's interface.
        if (host::same(iid, host::uid::IRunLoop) && loop_ != nullptr) return loop_->queryInterface(iid, obj);
        return host::kNoInterface;
    }
    std::uint32_t addRef() override { return ++count; }
    std::uint32_t release() override { return --count; }
    // Agrees to a resize without calling onSize back, so a size changes only where a test or the X
    // server changes it.
    host::tresult resizeView(host::IPlugView*, host::ViewRect*) override { return host::kResultOk; }
    std::int64_t count = 1;

private:
    ScriptedLoop* loop_;
};

// A window's size as the X server holds it; zero for a window it does not know.
std::pair<std::uint32_t, std::uint32_t> window_size(xcb_connection_t* c, std::uint32_t window) {
    // The null error argument makes xcb drop an error and return no reply, which is how an unknown
    // window ends up as a zero size. The reply is malloc memory and has to be freed here.
    auto* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!r) return {0, 0};
    std::pair<std::uint32_t, std::uint32_t> size{r->width, r->height};
    std::free(r);
    return size;
}

// A host's frame surface: queued events in, presented frames and cursors out.
struct Surface {
    std::deque<SurfaceEvent> queue;
    int presents = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> cursors;
    // Counts calls of read_events, including those that return no event, so a test can tell a tick
    // that looked and found nothing from a tick that never looked.
    std::uint32_t reads = 0;

    // Captureless lambdas turn into the plain function pointers the descriptor needs, so they
    // reach the Surface through the context pointer. The Surface must therefore stay at its
    // address while a view is attached to it.
    FrameSurfaceDescriptor descriptor() {
        FrameSurfaceDescriptor d{};
        d.version = 1;
        d.size = 48;
        d.context = this;
        // The pixels are ignored; the count and the size of the latest frame are kept.
        d.present = [](void* c, const std::uint32_t*, std::uint32_t w, std::uint32_t h) {
            auto* s = static_cast<Surface*>(c);
            ++s->presents;
            s->width = w;
            s->height = h;
        };
        // Copies at most capacity events into the caller's buffer and returns their number. What
        // does not fit stays queued in order for the next read, and zero says the queue is empty.
        d.read_events = [](void* c, void* buffer, std::uint32_t capacity) -> std::uint32_t {
            auto* s = static_cast<Surface*>(c);
            ++s->reads;
            std::uint32_t n = 0;
            auto* out = static_cast<SurfaceEvent*>(buffer);
            while (n < capacity && !s->queue.empty()) {
                out[n++] = s->queue.front();
                s->queue.pop_front();
            }
            return n;
        };
        // Has to be non-null for the attach to be accepted, although no callback here reads it.
        d.reserved = this;
        d.set_cursor = [](void* c, std::uint8_t code) { static_cast<Surface*>(c)->cursors.push_back(code); };
        return d;
    }
};

// Wraps the minimal coordinator and records what the view passes on: pastes found in the input of
// a pass, and history questions and commands. It can also offer a focusable field and choose the
// cursor.
class TestCoordinator final : public ViewCoordinator {
public:
    void ui(gui::Context& ctx) override {
        ctx.input([&](const gui::InputState& in) {
            for (const auto& e : in.events) {
                if (const auto* p = std::get_if<gui::event::Paste>(&e)) pastes.push_back(p->text);
            }
        });
        minimal_->ui(ctx);
        // Registers interest in focus for id 77 without drawing a widget, so a click on the
        // rectangle does not focus it. Tests move the focus themselves through the view's context.
        if (field) ctx.interested_in_focus(gui::Id::from_raw(77), gui::Rect{{0, 0}, {100, 20}});
        ctx.set_cursor(cursor);
    }
    Result<bool, std::string> history_available(bool redo) override {
        asked.push_back(redo);
        return available;
    }
    // Logs the direction and changes nothing. The default Status counts as success, so the key
    // that led here is reported to the host as used.
    Status<std::string> apply_history(bool redo) override {
        applied.push_back(redo);
        return {};
    }
    gui::CursorIcon cursor = gui::CursorIcon::Default;
    // The answer to history_available. When it is false, an undo key is left to the host.
    bool available = true;
    bool field = false;  // a focusable field, id 77, in every pass
    std::vector<bool> asked, applied;
    std::vector<std::string> pastes;

private:
    std::shared_ptr<ViewCoordinator> minimal_ = minimal_coordinator();
};

// Builds an unattached view over a TestCoordinator and drives it through the host side interface,
// while shared gives access to the state behind it. A test sets the frame and attaches for itself,
// because several tests check what happens without those steps.
class PlugViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        coordinator = std::make_shared<TestCoordinator>();
        // The same object is seen under two declarations of its interface: the plugin's own type
        // and the host kit's. Calls through the host type go through the function table as a
        // host's would.
        view = reinterpret_cast<host::IPlugView*>(create_plug_view(std::make_shared<ViewHost>(), coordinator, 1));
        shared = view_shared(ours());
    }
    void TearDown() override {
        // A derived fixture whose own set-up failed never made a view.
        if (!view) return;
        view->removed();
        // A count of zero proves that the test gave back every reference it took on the view. The
        // loop still holds its timer faces at this point, so those must not keep the view alive.
        EXPECT_EQ(view->release(), 0u);
    }
    vst::IPlugView* ours() { return reinterpret_cast<vst::IPlugView*>(view); }
    ViewProbe state() { return probe(*shared).value(); }
    // The assertion returns from this helper, not from the test that called it; a failure is
    // recorded and the test runs on.
    void set_frame() { ASSERT_EQ(view->setFrame(&frame), host::kResultOk); }
    // The descriptor is copied into the fixture so that the pointer given to the view stays valid
    // after this call, for as long as the view is attached.
    host::tresult attach_surface() {
        descriptor = surface.descriptor();
        return view->attached(&descriptor, kSurfaceType);
    }
    // Ticks until a tick presents nothing (the GUI's own repaints settle).
    void settle() {
        // Eight ticks are the limit. The current generation is read anew for each tick, because a
        // tick for another generation does nothing and would look idle.
        for (int i = 0; i < 8; ++i) {
            const int before = surface.presents;
            run_tick(shared, state().generation);
            if (surface.presents == before) return;
        }
        FAIL() << "the view never went idle";
    }
    // Applies the input, runs exactly one tick and tells whether it presented. Call settle first,
    // or a repaint left from earlier work counts as the answer.
    bool presents_after(const std::function<void()>& input) {
        const int before = surface.presents;
        input();
        run_tick(shared, state().generation);
        return surface.presents > before;
    }

    std::shared_ptr<TestCoordinator> coordinator;
    host::IPlugView* view = nullptr;
    std::shared_ptr<PlugViewShared> shared;
    ScriptedLoop loop;
    LoopFrame frame{&loop};
    Surface surface;
    FrameSurfaceDescriptor descriptor{};
};

TEST_F(PlugViewTest, AttachNeedsAFrameAndKeepsTheFirstAttachment) {
    host::ViewRect r{};
    ASSERT_EQ(view->getSize(&r), host::kResultOk);
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom, 720);
    EXPECT_EQ(view->getSize(nullptr), host::kInvalidArgument);
    EXPECT_EQ(view->canResize(), host::kResultOk);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), host::kResultOk);
    EXPECT_EQ(view->isPlatformTypeSupported("BrenikFrameSurface"), host::kResultOk);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), host::kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), host::kResultFalse);

    // The missing frame is answered with kResultFalse, not kInvalidArgument, because the arguments
    // themselves are fine.
    EXPECT_EQ(attach_surface(), host::kResultFalse);  // no plug frame
    EXPECT_EQ(state().phase, Kind::Detached);
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    const ViewProbe first = state();
    EXPECT_EQ(first.phase, Kind::Attached);
    // A new view has generation 1. The attach refused above used none up, so the first successful
    // one gets 2.
    EXPECT_EQ(first.generation, 2u);
    // An embedded surface asks for a 16 ms timer; an X11 child asks for 30.
    EXPECT_EQ(loop.intervals, std::vector<std::uint64_t>{16});
    // The second attach is refused and must leave the first alone: same generation, child still
    // there.
    EXPECT_EQ(attach_surface(), host::kResultFalse);
    EXPECT_EQ(state().generation, first.generation);
    EXPECT_TRUE(state().has_child);
    EXPECT_EQ(view->removed(), host::kResultOk);
    EXPECT_EQ(state().phase, Kind::Detached);
    EXPECT_EQ(loop.inner.timers(), 0u);
}

TEST_F(PlugViewTest, InvalidDescriptorsAndTypesAreInvalidArguments) {
    set_frame();
    // A name for the failure message and a change that breaks one field of a valid descriptor.
    struct Case {
        const char* name;
        std::function<void(FrameSurfaceDescriptor&)> spoil;
    };
    const Case cases[] = {
        {"version 2", [](FrameSurfaceDescriptor& d) { d.version = 2; }},
        {"size 40", [](FrameSurfaceDescriptor& d) { d.size = 40; }},
        {"null present", [](FrameSurfaceDescriptor& d) { d.present = nullptr; }},
        {"null read", [](FrameSurfaceDescriptor& d) { d.read_events = nullptr; }},
        {"null reserved", [](FrameSurfaceDescriptor& d) { d.reserved = nullptr; }},
        {"null cursor", [](FrameSurfaceDescriptor& d) { d.set_cursor = nullptr; }},
    };
    for (const Case& c : cases) {
        // Starts from a fresh valid descriptor, so a refusal can come only from the one field that
        // was spoiled.
        FrameSurfaceDescriptor d = surface.descriptor();
        c.spoil(d);
        EXPECT_EQ(view->attached(&d, kSurfaceType), host::kInvalidArgument) << c.name;
    }
    FrameSurfaceDescriptor d = surface.descriptor();
    EXPECT_EQ(view->attached(nullptr, kSurfaceType), host::kInvalidArgument);
    EXPECT_EQ(view->attached(&d, "HWND"), host::kInvalidArgument);
    EXPECT_EQ(view->attached(&d, nullptr), host::kInvalidArgument);
    // A bad argument is turned down before any state moves: the phase stays Detached and the
    // generation stays at its starting 1.
    EXPECT_EQ(state().phase, Kind::Detached);
    EXPECT_EQ(state().generation, 1u);
}

TEST_F(PlugViewTest, RemovedFromInsideRegisterTimerFailsTheAttach) {
    set_frame();
    // The view is removed while it is still inside attached. When the hook returns, the loop goes
    // on and registers the timer for a view that is already gone, so the attach has to notice,
    // unregister that timer and report failure.
    loop.during_register = [&] { EXPECT_EQ(view->removed(), host::kResultOk); };
    EXPECT_EQ(attach_surface(), host::kResultFalse);
    const ViewProbe s = state();
    EXPECT_EQ(s.phase, Kind::Detached);
    EXPECT_FALSE(s.has_child);
    EXPECT_EQ(s.retiring, 0u);
    EXPECT_FALSE(s.cleanup_pending);
    // Zero timers shows that the late registration was undone, and zero presents that the first
    // tick, which a successful attach runs at once, did not happen.
    EXPECT_EQ(loop.inner.timers(), 0u);
    EXPECT_EQ(surface.presents, 0);
}

TEST_F(PlugViewTest, RefusedTimerRegistrationLeavesTheViewDetached) {
    set_frame();
    loop.timer_answer = host::kResultFalse;
    EXPECT_EQ(attach_surface(), host::kResultFalse);
    EXPECT_EQ(state().phase, Kind::Detached);
    loop.timer_answer = host::kResultOk;
    // Succeeds without another setFrame: a failed attach keeps the frame the host gave.
    EXPECT_EQ(attach_surface(), host::kResultOk);
}

TEST_F(PlugViewTest, AnUnreleasedTimerKeepsTheViewCleaningUpUntilARetry) {
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    // One refusal is queued and removed uses it up. The host still gets kResultOk, but the timer
    // is registered in the inner loop, so the view must hold on to it as one retiring attachment.
    loop.unregister_answers = {host::kResultFalse};
    EXPECT_EQ(view->removed(), host::kResultOk);
    ViewProbe s = state();
    EXPECT_EQ(s.phase, Kind::CleaningUp);
    EXPECT_TRUE(s.cleanup_pending);
    EXPECT_EQ(s.retiring, 1u);
    set_frame();
    // While a timer is waiting to be released, a new attach is refused and the phase does not
    // change, even with a frame set.
    EXPECT_EQ(attach_surface(), host::kResultFalse);
    EXPECT_EQ(state().phase, Kind::CleaningUp);
    // The queue of answers is empty now, so this attempt reaches the inner loop and the cleanup
    // can finish.
    EXPECT_TRUE(retry_detach(shared));
    s = state();
    EXPECT_EQ(s.phase, Kind::Detached);
    EXPECT_FALSE(s.cleanup_pending);
    set_frame();
    EXPECT_EQ(attach_surface(), host::kResultOk);
}

TEST_F(PlugViewTest, OldGenerationTimersDoNothing) {
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    // Usable after removed because the loop holds its own reference to the face.
    host::ITimerHandler* old = loop.kept.back();
    ASSERT_EQ(view->removed(), host::kResultOk);
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    // Pending repaints must be finished first, or the present counted at the end could come from
    // them and not from the queued event.
    settle();
    const int presents = surface.presents;
    const std::uint32_t reads = surface.reads;
    // Gives a tick a reason to read and to present. The old timer must do neither, which leaves
    // the event for the current timer.
    surface.queue.push_back({11, 0, 0, 0, 0, 0});
    old->onTimer();
    EXPECT_EQ(surface.presents, presents);
    EXPECT_EQ(surface.reads, reads);
    loop.kept.back()->onTimer();  // the current one does
    EXPECT_EQ(surface.presents, presents + 1);
}

TEST_F(PlugViewTest, SizesAndConstraints) {
    // Accepted sizes run from 640 by 400 up to 4096 by 4096, and the cases sit on those bounds or
    // one step outside.
    struct SizeCase {
        std::int32_t w, h;
        host::tresult result;
    };
    for (const SizeCase& c : {SizeCase{639, 500, host::kResultFalse}, SizeCase{700, 399, host::kResultFalse},
                              SizeCase{4097, 500, host::kResultFalse}, SizeCase{640, 400, host::kResultOk},
                              SizeCase{4096, 4096, host::kResultOk}}) {
        // The offset of 10 and 20 makes sure the size is taken as a difference. For width 639 the
        // right edge is 649, which would pass if the edge alone were compared.
        host::ViewRect r{10, 20, 10 + c.w, 20 + c.h};
        EXPECT_EQ(view->onSize(&r), c.result) << c.w << " x " << c.h;
    }
    // The width is 100 minus the smallest 32-bit value, 2147483748, which does not fit a signed
    // 32-bit integer. The answer has to be a refusal, not a wrapped size.
    host::ViewRect overflow{std::numeric_limits<std::int32_t>::min(), 0, 100, 500};
    EXPECT_EQ(view->onSize(&overflow), host::kResultFalse);
    EXPECT_EQ(view->onSize(nullptr), host::kInvalidArgument);
    // The last accepted size is still in place after the two bad calls.
    EXPECT_EQ(state().width, 4096u);

    struct ConstraintCase {
        host::ViewRect in, out;
        host::tresult result;
    };
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    // The left and top edges stay and the others move. A 10 by 10 rectangle at 10, 10 grows to 640
    // by 400, so right is 650 and bottom 410. In the last case left plus 640 would pass the
    // largest 32-bit value, so the call fails and leaves the rectangle as it was.
    for (const ConstraintCase& c :
         {ConstraintCase{{10, 10, 20, 20}, {10, 10, 650, 410}, host::kResultOk},
          ConstraintCase{{0, 0, 5000, 5000}, {0, 0, 4096, 4096}, host::kResultOk},
          ConstraintCase{{big - 10, 0, big, 500}, {big - 10, 0, big, 500}, host::kResultFalse}}) {
        host::ViewRect r = c.in;
        EXPECT_EQ(view->checkSizeConstraint(&r), c.result);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
    EXPECT_EQ(view->checkSizeConstraint(nullptr), host::kInvalidArgument);
}

TEST_F(PlugViewTest, EmbeddedSizeFollowsTheScaleUntilTheHostSizes) {
    // The scale face as a host asks for it.
    void* face = nullptr;
    // A successful query adds a reference to the view. The release at the end of this test pairs
    // with it, and without that the count in TearDown would not reach zero.
    ASSERT_EQ(view->queryInterface(host::bytes(host::uid::IPlugViewContentScaleSupport), &face), host::kResultOk);
    auto* scale = static_cast<host::IPlugViewContentScaleSupport*>(face);
    ASSERT_EQ(view->isPlatformTypeSupported(kSurfaceType), host::kResultOk);
    // With the surface type chosen, the default 1024 by 720 is multiplied by the factor, giving
    // 2048 by 1440.
    ASSERT_EQ(scale->setContentScaleFactor(2.0f), host::kResultOk);
    host::ViewRect r{};
    view->getSize(&r);
    EXPECT_EQ(r.right, 2048);
    EXPECT_EQ(r.bottom, 1440);
    // Factors just outside the range, and a NaN, are refused and leave the size alone.
    EXPECT_EQ(scale->setContentScaleFactor(0.49f), host::kResultFalse);
    EXPECT_EQ(scale->setContentScaleFactor(4.01f), host::kResultFalse);
    EXPECT_EQ(scale->setContentScaleFactor(std::nanf("")), host::kResultFalse);
    // The X11 answer resets the size; the surface answer keeps it following.
    view->isPlatformTypeSupported(kX11Type);
    view->getSize(&r);
    EXPECT_EQ(r.right, 1024);
    view->isPlatformTypeSupported(kSurfaceType);
    // Half of 1024 by 720 is 512 by 360. Both fall below the minimum, so the size becomes 640 by
    // 400.
    ASSERT_EQ(scale->setContentScaleFactor(0.5f), host::kResultOk);
    view->getSize(&r);
    EXPECT_EQ(r.right, 640);  // 512 clamped
    EXPECT_EQ(r.bottom, 400);
    host::ViewRect sized{0, 0, 800, 600};
    // A size set by the host ends the following. The factor 3 below is accepted, yet the view
    // stays at 800 by 600 and does not go to 3072 by 2160.
    ASSERT_EQ(view->onSize(&sized), host::kResultOk);
    ASSERT_EQ(scale->setContentScaleFactor(3.0f), host::kResultOk);
    view->getSize(&r);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    scale->release();
}

TEST_F(PlugViewTest, EmbeddedFramesOnlyWhenSomethingChanged) {
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    EXPECT_EQ(surface.presents, 1);  // the first tick
    EXPECT_EQ(surface.width, 1024u);
    settle();
    const std::uint32_t reads = surface.reads;
    // With nothing queued and no repaint due, a tick must not present, though it still has to ask
    // the surface for events.
    EXPECT_FALSE(presents_after([] {}));
    EXPECT_EQ(surface.reads, reads + 1);                                                 // an idle tick reads once
    EXPECT_TRUE(presents_after([&] { surface.queue.push_back({6, 0, 0, 30, 0, 0}); }));  // key A
    settle();
    EXPECT_TRUE(presents_after([&] { surface.queue.push_back({11, 0, 0, 0, 0, 0}); }));
    settle();
    // A resize alone, with no event in the queue, is enough to draw again, and the new frame has
    // the new width.
    EXPECT_TRUE(presents_after([&] {
        host::ViewRect r{0, 0, 800, 600};
        view->onSize(&r);
    }));
    EXPECT_EQ(surface.width, 800u);
    settle();
    // For this kind the fifth field decides: 0.9 makes the view dark, and 0.1 further down makes
    // it light again.
    EXPECT_TRUE(presents_after([&] { surface.queue.push_back({10, 0, 0, 0, 0.9f, 0}); }));
    EXPECT_TRUE(state().dark);
    settle();
    EXPECT_TRUE(presents_after([&] { surface.queue.push_back({10, 0, 0, 0, 0.1f, 0}); }));
    EXPECT_FALSE(state().dark);
    settle();
    // Unknown kinds and codes are ignored.
    EXPECT_FALSE(presents_after([&] {
        // Four entries that must not lead to a frame: an unknown kind, a key code without a
        // mapping, an unknown code in the second field, and 0xD800, half of a surrogate pair and
        // so not a character.
        surface.queue.push_back({99, 0, 0, 0, 0, 0});
        surface.queue.push_back({6, 0, 0, 36, 0, 0});
        surface.queue.push_back({2, 7, 0, 0, 1, 1});
        surface.queue.push_back({8, 0, 0, 0xD800, 0, 0});
    }));
    // Switches the interface language. The check reads it back from the view's own context, so it
    // covers the effect and not just the repaint.
    EXPECT_TRUE(presents_after([&] { surface.queue.push_back({12, 1, 0, 0, 0, 0}); }));
    EXPECT_EQ(ulvar::kit::language_code(
                  ulvar::kit::language_or_english(ulvar::kit::active_kit_language(*view_context(*shared)))),
              "zh-CN");
}

TEST_F(PlugViewTest, EmbeddedEventsAreReadInAtMostFourBatches) {
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    settle();
    // The positions differ from one event to the next, from 0 to 49 and round again, so neighbours
    // are not equal.
    for (int i = 0; i < 1000; ++i) surface.queue.push_back({1, 0, 0, 0, float(i % 50), 5});
    const std::uint32_t reads = surface.reads;
    run_tick(shared, state().generation);
    // Four reads take 256 events, which is 64 per read. The other 744 stay with the surface for
    // later ticks, so a flood of input cannot hold one tick for long.
    EXPECT_EQ(surface.reads, reads + 4);
    EXPECT_EQ(surface.queue.size(), 1000u - 256u);
}

TEST_F(PlugViewTest, CursorCodesAreSentOnlyOnChange) {
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    settle();
    // Attach and settle ran at least two ticks, yet code 0 was sent once.
    EXPECT_EQ(surface.cursors, std::vector<std::uint8_t>{0});
    coordinator->cursor = gui::CursorIcon::Text;
    // The event makes the tick draw, since an idle one presents nothing. The second tick draws
    // with the same cursor and must send no code, so Text adds a single 2 and ResizeSouth a single
    // 3.
    surface.queue.push_back({11, 0, 0, 0, 0, 0});
    run_tick(shared, state().generation);
    surface.queue.push_back({11, 0, 0, 0, 0, 0});
    run_tick(shared, state().generation);
    coordinator->cursor = gui::CursorIcon::ResizeSouth;
    surface.queue.push_back({11, 0, 0, 0, 0, 0});
    run_tick(shared, state().generation);
    EXPECT_EQ(surface.cursors, (std::vector<std::uint8_t>{0, 2, 3}));
}

// Every method that touches the state answers kResultFalse on another thread,
// and a tick there does nothing.
TEST_F(PlugViewTest, ConcurrentCallsFromAnotherThreadAreRefused) {
    set_frame();
    ASSERT_EQ(attach_surface(), host::kResultOk);
    settle();
    const int presents = surface.presents;
    std::vector<host::tresult> answers;
    std::thread other([&] {
        host::ViewRect r{0, 0, 800, 600};
        // Elements of a braced list are evaluated from left to right, so removed is called last,
        // after the other seven methods have given their answers.
        answers = {view->getSize(&r),       view->onSize(&r), view->checkSizeConstraint(&r),
                   view->onWheel(1.0f),     view->onFocus(1), view->onKeyDown(u'a', 0, 0),
                   view->setFrame(nullptr), view->removed()};
        surface.queue.push_back({11, 0, 0, 0, 0, 0});
        run_tick(shared, state().generation);
    });
    // The main thread does nothing but wait here, so the surface and the answers can be used on
    // both sides without a lock.
    other.join();
    EXPECT_EQ(answers, std::vector<host::tresult>(8, host::kResultFalse));
    EXPECT_EQ(surface.presents, presents);
    EXPECT_EQ(view->isPlatformTypeSupported(kSurfaceType), host::kResultOk);
    // The refused removed left the view for the controller's retry.
    EXPECT_TRUE(state().cleanup_pending);
    EXPECT_EQ(state().phase, Kind::CleaningUp);
    // On the view's own thread the pending removal can be completed.
    EXPECT_TRUE(retry_detach(shared));
}

// ---------------------------------------------------------------------------
// Keys, wheel and focus.

namespace ev = gui::event;
// The flags are positional: alt, ctrl and shift come first. Control also sets the fifth flag, and
// an expected event without it would not compare equal.
constexpr gui::Modifiers kCtrl{false, true, false, false, true};
constexpr gui::Modifiers kAltCtrl{true, true, false, false, true};
constexpr gui::Modifiers kShift{false, false, true, false, false};

// One key call as a host makes it: a UTF-16 unit, a virtual key code and a modifier mask. With
// down false it goes to onKeyUp.
struct KeyCall {
    char16_t key;
    std::int16_t code;
    std::int16_t modifiers;
    bool down = true;
};
// Expected results after all the calls of a case: events is the complete pending queue, in order,
// while last is the answer to the final call alone.
struct KeyCase {
    const char* name;
    std::vector<KeyCall> calls;
    bool focus;
    std::vector<gui::Event> events;
    host::tresult last;
    // True when the field must be left waiting for clipboard text. A paste request adds no event
    // by itself, so events is empty in those cases.
    bool paste_target = false;
    std::vector<bool> applied = {};  // undo false, redo true
};

TEST_F(PlugViewTest, KeysBecomeGuiEvents) {
    // The UTF-8 form of the character that one case sends as two UTF-16 units, 0xD83C and 0xDFB9.
    // The pair gives 0x10000 + 0x3C * 0x400 + 0x3B9 = 0x1F3B9, and it must come out as one Text
    // event.
    const std::string emoji = "\xF0\x9F\x8E\xB9";
    // U+FFFD in UTF-8, expected in place of a high surrogate whose partner never came.
    const std::string replacement = "\xEF\xBF\xBD";
    // Focus decides the route: with a field focused, Control+Z becomes an event, and without one
    // it goes to the history and queues nothing. A host may send a control character in place of
    // the letter, so 1 with Control counts as A and 25 as Y. A high surrogate is held until the
    // next unit; if that is no low surrogate, the replacement comes out before the new text, but
    // after the new key's own event.
    const KeyCase cases[] = {
        {"ctrl a", {{u'a', 0, kControlKey}}, true, {ev::KeyEvent{gui::Key::A, true, false, kCtrl}}, host::kResultOk},
        {"ctrl 1", {{1, 0, kControlKey}}, true, {ev::KeyEvent{gui::Key::A, true, false, kCtrl}}, host::kResultOk},
        {"alt ctrl a",
         {{u'a', 0, kAlternateKey | kControlKey}},
         true,
         {ev::KeyEvent{gui::Key::A, true, false, kAltCtrl}},
         host::kResultOk},
        {"ctrl z focused",
         {{u'z', 0, kControlKey}},
         true,
         {ev::KeyEvent{gui::Key::Z, true, false, kCtrl}},
         host::kResultOk},
        {"ctrl z", {{u'z', 0, kControlKey}}, false, {}, host::kResultOk, false, {false}},
        {"ctrl shift z", {{u'Z', 0, kControlKey | kShiftKey}}, false, {}, host::kResultOk, false, {true}},
        {"ctrl y", {{25, 0, kControlKey}}, false, {}, host::kResultOk, false, {true}},
        {"ctrl alt y", {{u'Y', 0, kControlKey | kAlternateKey}}, false, {}, host::kResultOk, false, {true}},
        {"ctrl z up", {{u'z', 0, kControlKey, false}}, false, {}, host::kResultFalse},
        {"command z", {{u'z', 0, kCommandKey}}, false, {}, host::kResultFalse},
        {"ctrl v focused", {{u'v', 0, kControlKey}}, true, {}, host::kResultOk, true},
        {"ctrl v", {{u'v', 0, kControlKey}}, false, {}, host::kResultFalse},
        {"shift delete", {{0, 22, kShiftKey}}, true, {ev::Cut{}}, host::kResultOk},
        {"ctrl insert", {{0, 21, kControlKey}}, true, {ev::Copy{}}, host::kResultOk},
        {"shift insert", {{0, 21, kShiftKey}}, true, {}, host::kResultOk, true},
        {"emoji in two", {{0xD83C, 0, 0}, {0xDFB9, 0, 0}}, true, {ev::Text{emoji}}, host::kResultOk},
        {"lone high then x",
         {{0xD83C, 0, 0}, {u'x', 0, 0}},
         true,
         {ev::KeyEvent{gui::Key::X, true, false, {}}, ev::Text{replacement}, ev::Text{"x"}},
         host::kResultOk},
        {"del unmapped", {{0x7F, 0, 0}}, true, {}, host::kResultFalse},
        {"del as backspace",
         {{0x7F, 1, 0}},
         true,
         {ev::KeyEvent{gui::Key::Backspace, true, false, {}}},
         host::kResultOk},
        {"c1 control", {{0x85, 0, 0}}, true, {}, host::kResultFalse},
        {"key up",
         {{u'a', 0, 0}, {u'a', 0, 0, false}},
         true,
         {ev::KeyEvent{gui::Key::A, true, false, {}}, ev::Text{"a"}, ev::KeyEvent{gui::Key::A, false, false, {}}},
         host::kResultOk},
        {"shift a",
         {{u'A', 0, kShiftKey}},
         true,
         {ev::KeyEvent{gui::Key::A, true, false, kShift}, ev::Text{"A"}},
         host::kResultOk},
    };
    set_frame();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new attachment per case clears the pending events, the paste target and the focus of
        // the case before. On the first pass nothing is attached, and removed still answers
        // kResultOk.
        ASSERT_EQ(view->removed(), host::kResultOk);
        set_frame();
        ASSERT_EQ(attach_surface(), host::kResultOk);
        // The coordinator lives through all the attachments, so its log has to be cleared by hand.
        coordinator->applied.clear();
        // Comes after the attach, whose first tick has already run. No tick follows before the
        // keys, so the focus holds although this coordinator draws no field.
        if (c.focus) view_context(*shared)->request_focus(gui::Id::from_raw(77));
        host::tresult last = host::kResultFalse;
        for (const KeyCall& k : c.calls) {
            last = k.down ? view->onKeyDown(k.key, k.code, k.modifiers) : view->onKeyUp(k.key, k.code, k.modifiers);
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(state().pending, c.events);
        EXPECT_EQ(state().paste_target, c.paste_target ? 77u : 0u);
        EXPECT_EQ(coordinator->applied, c.applied);
    }
    coordinator->available = false;
    // The last case left the field focused. Without this the key would go to the field as an event
    // and be reported as used, and the history would not be asked.
    view_context(*shared)->surrender_focus(gui::Id::from_raw(77));
    EXPECT_EQ(view->onKeyDown(u'z', 0, kControlKey), host::kResultFalse);
    ASSERT_EQ(view->removed(), host::kResultOk);
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), host::kResultFalse);  // detached
}

// The view is never attached here: wheel and focus are queued even so, whereas a key on a detached
// view is refused.
TEST_F(PlugViewTest, WheelAndFocusQueueBoundedEvents) {
    EXPECT_EQ(view->onWheel(std::nanf("")), host::kResultFalse);
    EXPECT_EQ(view->onWheel(std::numeric_limits<float>::infinity()), host::kResultFalse);
    EXPECT_EQ(view->onWheel(1.5f), host::kResultOk);
    // One entry shows that the NaN and the infinity above were not queued. The amount goes into
    // the vertical part, in lines.
    EXPECT_EQ(state().pending, (std::vector<gui::Event>{ev::Wheel{{0.0f, 1.5f}, gui::MouseWheelUnit::Line, {}}}));
    EXPECT_EQ(view->onFocus(1), host::kResultOk);
    EXPECT_EQ(view->onFocus(0), host::kResultOk);
    EXPECT_EQ(view->onFocus(1), host::kResultOk);
    const auto pending = state().pending;
    // Three focus calls leave one event that holds the latest state, next to the wheel event from
    // before.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1], gui::Event(ev::WindowFocused{true}));
    // With the two events already waiting this would make 602, but the queue stops at its limit.
    for (int i = 0; i < 600; ++i) view->onWheel(1.0f);
    EXPECT_EQ(state().pending.size(), kEventLimit);
}

// ---------------------------------------------------------------------------
// X11.

class PlugViewX11Test : public PlugViewTest {
protected:
    // Any failed assertion here leaves view null, which the base TearDown checks. That is why the
    // base set-up comes last, after the parent window exists.
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << "Xvfb could not start (package xvfb)";
        // A null display name makes xcb use the DISPLAY variable.
        c_ = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c_));
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        parent_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, parent_, screen_->root, 0, 0, 1400, 1000, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        xcb_map_window(c_, parent_);
        // Requests wait in this connection's buffer until they are sent. The view works over a
        // connection of its own, so the server must know the parent before the view is given its
        // id.
        sync();
        PlugViewTest::SetUp();
    }
    void TearDown() override {
        // The view goes first: closing the connection makes the server destroy the parent and,
        // with it, the view's child window.
        PlugViewTest::TearDown();
        if (c_) xcb_disconnect(c_);
    }
    // A round trip. The server handles the requests of one connection in order, so once the reply
    // is here all earlier requests have been carried out. It says nothing about requests the view
    // sent over its own connection.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    host::tresult attach_x11() {
        // An X11 parent is passed as the window id itself, widened to a pointer value, not as the
        // address of an id.
        return view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent_)), kX11Type);
    }
    std::vector<std::uint32_t> children() {
        std::vector<std::uint32_t> out;
        auto* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent_), nullptr);
        if (!r) return out;
        const auto* kids = xcb_query_tree_children(r);
        // The array lies inside the reply, so the ids are copied out before the reply is freed.
        out.assign(kids, kids + xcb_query_tree_children_length(r));
        std::free(r);
        return out;
    }
    std::pair<std::uint32_t, std::uint32_t> geometry(std::uint32_t w) { return window_size(c_, w); }
    // The child's pixels as the server holds them equal the view's buffer
    // (24-bit TrueColor, blue in the low byte).
    bool server_holds(std::uint32_t window, const std::vector<std::uint32_t>& pixels, std::uint32_t w,
                      std::uint32_t h) {
        // The frame travels over the view's connection and may arrive later than this request, so
        // the comparison is repeated for up to five seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            auto* img =
                xcb_get_image_reply(c_,
                                    xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                  static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u),
                                    nullptr);
            if (img) {
                const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img));
                const std::size_t n = static_cast<std::size_t>(xcb_get_image_data_length(img)) / 4;
                // The lengths are compared first, and the loop then stops at the first difference,
                // so neither buffer is read past its end. The mask drops the top byte, which
                // carries no colour at depth 24.
                bool same = n == pixels.size();
                for (std::size_t i = 0; same && i < n; ++i) same = (data[i] & 0xFFFFFF) == (pixels[i] & 0xFFFFFF);
                std::free(img);
                if (same) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Larger than the 1400 by 1000 parent on purpose: the server refuses to read an image from a
    // window area that lies off the screen.
    orrin::testing::Xvfb xvfb_{"1600x1200x24"};
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::uint32_t parent_ = 0;
};

TEST_F(PlugViewX11Test, ChildWindowPresentsEachTickAndFollowsTheHostsSize) {
    set_frame();
    ASSERT_EQ(attach_x11(), host::kResultOk);
    ViewProbe s = state();
    ASSERT_TRUE(s.child_window.has_value());
    EXPECT_EQ(children(), std::vector<std::uint32_t>{*s.child_window});
    // One 30 ms timer drives the frames, and one event handler watches a single descriptor.
    EXPECT_EQ(loop.intervals, std::vector<std::uint64_t>{30});
    ASSERT_EQ(loop.fds.size(), 1u);
    EXPECT_GE(loop.fds[0], 0);
    EXPECT_EQ(loop.inner.handlers(), 1u);
    EXPECT_EQ(s.frames, 1u);  // the first tick at once
    // The host has not sized the view: it takes the parent's size.
    EXPECT_EQ((std::pair{s.width, s.height}), (std::pair<std::uint32_t, std::uint32_t>{1400, 1000}));
    EXPECT_EQ(geometry(*s.child_window), (std::pair<std::uint32_t, std::uint32_t>{1400, 1000}));
    // The return value is the number of timers that fired. The frame count rises although nothing
    // changed: unlike an embedded surface, the X11 child presents on each tick.
    EXPECT_EQ(loop.inner.set_clock(30), 1u);
    EXPECT_EQ(state().frames, 2u);
    const auto pixels = last_frame(*shared);
    ASSERT_EQ(pixels.size(), 1400u * 1000u);
    EXPECT_TRUE(server_holds(*s.child_window, pixels, 1400, 1000));

    host::ViewRect r{0, 0, 1280, 800};
    ASSERT_EQ(view->onSize(&r), host::kResultOk);
    sync();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The resize goes over the view's connection, which the sync above does not order, so the
    // server is asked until the new size shows or the time is up.
    while (geometry(*s.child_window) != std::pair<std::uint32_t, std::uint32_t>{1280, 800} &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(geometry(*s.child_window), (std::pair<std::uint32_t, std::uint32_t>{1280, 800}));
    loop.inner.set_clock(60);
    EXPECT_TRUE(server_holds(*s.child_window, last_frame(*shared), 1280, 800));

    // Kept across the reattach to show that the timer of the removed attachment draws nothing for
    // the new one.
    host::ITimerHandler* old = loop.kept.back();
    ASSERT_EQ(view->removed(), host::kResultOk);
    EXPECT_EQ(state().phase, Kind::Detached);
    EXPECT_EQ(loop.inner.timers(), 0u);
    EXPECT_EQ(loop.inner.handlers(), 0u);
    set_frame();
    ASSERT_EQ(attach_x11(), host::kResultOk);
    s = state();
    // The count starts again with the new attachment, whose first tick has already drawn one
    // frame.
    EXPECT_EQ(s.frames, 1u);
    old->onTimer();
    EXPECT_EQ(state().frames, 1u);
    EXPECT_EQ(loop.inner.set_clock(90), 1u);
    EXPECT_EQ(state().frames, 2u);
}

TEST_F(PlugViewX11Test, AClickTakesTheHostsKeyboardFocusWhileAFieldWantsKeysAndHandsItBack) {
    // Set before the attach so that the first pass already knows the field; otherwise a focus
    // request for id 77 would have nothing to stand on.
    coordinator->field = true;
    set_frame();
    ASSERT_EQ(attach_x11(), host::kResultOk);
    const std::uint32_t child = *state().child_window;
    // Stands in for a host that has the keyboard. The parent was mapped in SetUp, which matters
    // because X refuses the focus to a window that is not viewable.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, parent_, XCB_CURRENT_TIME);
    sync();
    const auto focus = [&] {
        auto* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const std::uint32_t f = r ? r->focus : 0;
        std::free(r);
        return f;
    };
    const auto click = [&] {
        // The parent sits at the screen's origin, so 50, 10 is a point in the child and inside the
        // field's 100 by 20 rectangle. The two button events carry no position and act where the
        // pointer is.
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, 50, 10, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    };
    std::uint64_t now = 0;
    // The click reaches the view over another connection, so a fixed number of ticks could be too
    // few. It ticks until the focus is right or five seconds have passed, and returns the last
    // focus seen so that a failure names the window.
    const auto ticks_until_focus_on = [&](std::uint32_t window) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (focus() != window && std::chrono::steady_clock::now() < deadline) {
            loop.inner.set_clock(now += 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return focus();
    };

    // No widget wants keys: a click leaves the focus with the host.
    click();
    // Here the focus must not move, so there is nothing to wait for. A few ticks give a wrong move
    // the chance to show.
    for (int i = 0; i < 5; ++i) loop.inner.set_clock(now += 30);
    EXPECT_EQ(focus(), parent_);
    // The focused field wants them: the next click takes the focus.
    view_context(*shared)->request_focus(gui::Id::from_raw(77));
    loop.inner.set_clock(now += 30);
    EXPECT_EQ(focus(), parent_) << "only a click moves the focus";
    click();
    EXPECT_EQ(ticks_until_focus_on(child), child);
    // The field lets go: the focus goes back to the host's window.
    view_context(*shared)->surrender_focus(gui::Id::from_raw(77));
    EXPECT_EQ(ticks_until_focus_on(parent_), parent_);
    EXPECT_EQ(coordinator->status, "");
}

// A second X client owning CLIPBOARD, answering requests when polled.
class ClipboardOwner {
public:
    // Selections belong to windows, so a small window that is never mapped is made to own
    // CLIPBOARD. The closing round trip makes sure the ownership stands before the view can ask
    // for the text.
    explicit ClipboardOwner(std::string text) : text_(std::move(text)) {
        c_ = xcb_connect(nullptr, nullptr);
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        w_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        clipboard_ = atom("CLIPBOARD");
        utf8_ = atom("UTF8_STRING");
        targets_ = atom("TARGETS");
        xcb_set_selection_owner(c_, w_, clipboard_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Closing the connection destroys the window and with it the ownership, so the next owner
    // starts from a free selection.
    ~ClipboardOwner() { xcb_disconnect(c_); }
    // Answers every request that arrived; their number.
    int serve() {
        int served = 0;
        // Polling does not block, so an empty queue ends the loop and a test can alternate it with
        // ticks on one thread.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // The top bit marks events sent by another client and is masked off before the type is
            // compared.
            if ((e->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
                auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
                // A question for the available formats gets a list of one, UTF8_STRING. Other
                // targets get the text itself, whole and in one property, so the oversized text
                // also arrives in one piece.
                if (r->target == targets_) {
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r->requestor, r->property, XCB_ATOM_ATOM, 32, 1,
                                        &utf8_);
                } else {
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r->requestor, r->property, utf8_, 8,
                                        static_cast<std::uint32_t>(text_.size()), text_.data());
                }
                // The notice must follow the property: the requestor reads the property as soon as
                // the notice arrives. Repeating the property's name there means the conversion
                // worked.
                xcb_selection_notify_event_t n{};
                n.response_type = XCB_SELECTION_NOTIFY;
                n.requestor = r->requestor;
                n.selection = r->selection;
                n.target = r->target;
                n.property = r->property;
                n.time = r->time;
                xcb_send_event(c_, 0, r->requestor, 0, reinterpret_cast<const char*>(&n));
                // Without this the answer could stay in the buffer, since polling for events sends
                // nothing.
                xcb_flush(c_);
                ++served;
            }
            std::free(e);
        }
        return served;
    }

private:
    std::uint32_t atom(const char* name) {
        // The zero argument creates the atom when no client has used the name yet. A failed
        // request yields 0.
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                        nullptr);
        const std::uint32_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    std::string text_;
    xcb_connection_t* c_;
    std::uint32_t w_, clipboard_, utf8_, targets_;
};

// Focuses the field and asks for a paste with Control+V; ticks until the
// paste arrived or the clipboard reported a failure.
class PlugViewPasteTest : public PlugViewX11Test {
protected:
    // Prepares both conditions of a paste: the field has the focus within the GUI, and the host
    // has told the view that its window is focused. A tick after each step lets it take effect.
    void focus_field() {
        coordinator->field = true;
        set_frame();
        ASSERT_EQ(attach_x11(), host::kResultOk);
        view_context(*shared)->request_focus(gui::Id::from_raw(77));
        loop.inner.set_clock(now_ += 30);
        ASSERT_EQ(view->onFocus(1), host::kResultOk);
        loop.inner.set_clock(now_ += 30);
    }
    // The owner runs on the same thread as the view, so ticks and answers must take turns; waiting
    // inside either one would leave the other without its reply. A paste, a status message or five
    // seconds end it.
    void tick_until_done(ClipboardOwner& owner) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (coordinator->pastes.empty() && coordinator->status.empty() &&
               std::chrono::steady_clock::now() < deadline) {
            loop.inner.set_clock(now_ += 30);
            owner.serve();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Never set back, so the loop's clock also moves forward when a test attaches a second time.
    std::uint64_t now_ = 0;
};

TEST_F(PlugViewPasteTest, PasteFromAnotherClientReachesTheFocusedField) {
    ClipboardOwner owner("pasted text");
    focus_field();
    // Superseded by a key press of the same frame: dropped, nothing asked.
    ASSERT_EQ(view->onKeyDown(u'v', 0, kControlKey), host::kResultOk);
    // Both keys arrive before a tick. The later one cancels the paste that was waiting, and serve
    // returning 0 in the ticks below shows that the clipboard was not asked at all.
    ASSERT_EQ(view->onKeyDown(u'x', 0, 0), host::kResultOk);
    for (int i = 0; i < 5; ++i) {
        loop.inner.set_clock(now_ += 30);
        EXPECT_EQ(owner.serve(), 0);
    }
    EXPECT_TRUE(coordinator->pastes.empty());

    ASSERT_EQ(view->onKeyDown(u'v', 0, kControlKey), host::kResultOk);
    EXPECT_EQ(state().paste_target, 77u);
    tick_until_done(owner);
    EXPECT_EQ(coordinator->pastes, std::vector<std::string>{"pasted text"});
    EXPECT_EQ(coordinator->status, "");
}

TEST_F(PlugViewPasteTest, OversizedOrInvalidClipboardTextIsRefusedWithItsMessage) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The first text is 65537 bytes, one more than 64 KiB. The second starts with 0xFF, a byte
    // that cannot occur in UTF-8.
    for (const Case& c : {Case{std::string(65537, 'a'), "Clipboard text is too large. Copy a shorter selection."},
                          Case{"\xFF\xFEnot utf-8", "Clipboard text is unavailable. Copy the text again and retry."}}) {
        SCOPED_TRACE(c.message);
        ClipboardOwner owner(c.text);
        // The second case needs a detached view, because focus_field attaches again.
        view->removed();
        // An old message would end tick_until_done at once, before the new clipboard text had been
        // requested.
        coordinator->status.clear();
        focus_field();
        ASSERT_EQ(view->onKeyDown(u'v', 0, kControlKey), host::kResultOk);
        tick_until_done(owner);
        EXPECT_TRUE(coordinator->pastes.empty());
        EXPECT_EQ(coordinator->status, c.message);
    }
}

// The real coordinator behind the view: the shortcut reaches the history.
TEST(PlugViewCoordinator, ControlZWithoutKeyboardFocusUndoesOneEdit) {
    editor_fixture::HostedPair pair;
    pair.connect();
    auto controller = controller::controller_shared(reinterpret_cast<vst::IEditController*>(pair.edit));
    auto port = std::make_shared<coordinator::CoordinatorPort>(controller, 1);
    auto owner = coordinator::editor_owner(*controller);
    // Checks the condition before ticking, so a state already reached costs no tick, and gives up
    // after 60. The test runs the port's ticks itself here, with a frame_done after each.
    const auto until = [&](const std::function<bool(coordinator::ViewCoordinator&)>& done) {
        for (int i = 0; i < 60; ++i) {
            bool met = false;
            owner->inspect([&](std::optional<coordinator::ViewCoordinator>& c) { met = c && done(*c); });
            if (met) return true;
            EXPECT_TRUE(port->tick());
            port->frame_done();
        }
        return false;
    };
    // Without a session this counts as zero, so waiting for zero needs the session to have been
    // seen earlier, as the first wait below makes sure.
    const auto undo_entries = [](coordinator::ViewCoordinator& c) {
        return c.session ? c.session->edits().undo_history().size() : 0u;
    };
    // The edit is sent once the session is there and no work is running.
    ASSERT_TRUE(until([](coordinator::ViewCoordinator& c) { return c.session && !c.busy(); }));
    namespace sd = sound_design;
    // Gives the history exactly one entry, whose effect can later be seen in the processor's patch
    // name.
    ASSERT_TRUE(port->apply(coordinator::HistoryCommand{
        coordinator::command::SoundEdits{"Rename", {sd::SoundEdit{sd::edits::Rename{"Undone"}}}}}));
    ASSERT_TRUE(until([&](coordinator::ViewCoordinator& c) { return undo_entries(c) == 1 && !c.busy(); }));

    ScriptedLoop loop;
    LoopFrame frame{&loop};
    Surface surface;
    // The view gets the same port the test ticks, so the undo it asks for is carried out in the
    // waiting below.
    auto* view = reinterpret_cast<host::IPlugView*>(create_plug_view(std::make_shared<ViewHost>(), port, 1));
    ASSERT_EQ(view->setFrame(&frame), host::kResultOk);
    FrameSurfaceDescriptor descriptor = surface.descriptor();
    ASSERT_EQ(view->attached(&descriptor, kSurfaceType), host::kResultOk);
    // No field has the focus, so the key goes to the history. The answer says the command was
    // taken, not that the undo is finished.
    EXPECT_EQ(view->onKeyDown(u'z', 0, kControlKey), host::kResultOk);
    EXPECT_TRUE(until([&](coordinator::ViewCoordinator& c) { return undo_entries(c) == 0 && !c.busy(); }));
    // Asks the processor and not the view's side, so the undo must have travelled all the way.
    EXPECT_NE(pair.processor.owner().state().patch.name, "Undone");
    // Nothing left to undo: the key is not used.
    EXPECT_EQ(view->onKeyDown(u'z', 0, kControlKey), host::kResultFalse);
    view->removed();
    EXPECT_EQ(view->release(), 0u);
}

// The editor over the real coordinator inside tabbed, a real XEMBED
// embedder that sizes its client itself and never calls onSize: every frame
// is drawn and presented at the embedder's size, and a slider drag through
// the X server is one host gesture.
class PlugViewTabbed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok());
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // -d prints the window's id and leaves a process of its own, which
        // ends with the test's X server.
        ASSERT_TRUE(tabbed_.start({"/usr/bin/tabbed", "-d"}, {}, fds[1])) << "package suckless-tools";
        ::close(fds[1]);
        // The writing end was closed above, so if the embedder ends without a newline the read
        // returns 0 and the loop stops.
        std::string line;
        char ch = 0;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
        ::close(fds[0]);
        // Base 16 takes the id with or without a 0x prefix. An empty line makes stoul throw, which
        // fails the test here.
        embedder_ = static_cast<std::uint32_t>(std::stoul(line, nullptr, 16));
        c_ = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c_));
    }
    void TearDown() override {
        if (c_) xcb_disconnect(c_);
    }
    std::pair<std::uint32_t, std::uint32_t> geometry(std::uint32_t w) { return window_size(c_, w); }
    // Fake pointer events use root coordinates, while the GUI knows positions inside its window.
    // The window's origin on the screen is added to convert one to the other.
    gui::Pos2 on_screen(std::uint32_t w, gui::Pos2 at) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        auto* r = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root, 0, 0), nullptr);
        gui::Pos2 out{at.x + (r ? r->dst_x : 0), at.y + (r ? r->dst_y : 0)};
        std::free(r);
        return out;
    }
    // Buttons act where the pointer already is, and the position is then ignored, so a motion has
    // to come before a press. The round trip at the end lets the server handle the event before
    // the next tick.
    void pointer(std::uint8_t type, gui::Pos2 at, std::uint8_t button = 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        if (type == XCB_MOTION_NOTIFY) {
            xcb_test_fake_input(c_, type, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(at.x),
                                static_cast<std::int16_t>(at.y), 0);
        } else {
            xcb_test_fake_input(c_, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    orrin::testing::Xvfb xvfb_{"1600x1200x24"};
    orrin::testing::ChildProcess tabbed_;
    std::uint32_t embedder_ = 0;
    xcb_connection_t* c_ = nullptr;
};

TEST_F(PlugViewTabbed, FramesFollowTheEmbeddersSizeAndASliderDragIsOneHostGesture) {
    editor_fixture::HostedPair pair;
    pair.connect();
    testing::RecordingHandler handler;
    // Set before the view exists, so no call made during the drag can be missed.
    ASSERT_EQ(pair.edit->setComponentHandler(&handler), host::kResultOk);
    pair.processor.start(256);
    auto controller = controller::controller_shared(reinterpret_cast<vst::IEditController*>(pair.edit));
    auto port = std::make_shared<coordinator::CoordinatorPort>(controller, 1);
    ScriptedLoop loop;
    LoopFrame frame{&loop};
    auto* view = reinterpret_cast<host::IPlugView*>(create_plug_view(std::make_shared<ViewHost>(), port, 1));
    auto shared = view_shared(reinterpret_cast<vst::IPlugView*>(view));
    ASSERT_EQ(view->setFrame(&frame), host::kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(embedder_)), kX11Type),
              host::kResultOk);
    const std::uint32_t child = *probe(*shared).value().child_window;
    // The first frame, drawn at attach, has the embedder's size: its
    // window's, or the client area below its bar once it sized the child.
    const ViewProbe first = probe(*shared).value();
    const auto embedder = geometry(embedder_);
    EXPECT_EQ(first.frames, 1u);
    EXPECT_EQ(first.width, embedder.first);
    // The first factor is widened so that the product is computed in size_t.
    EXPECT_EQ(last_frame(*shared).size(), std::size_t{first.width} * first.height);
    std::uint64_t now = 0;
    // Moves the clock by 30 ms, the interval an X11 attachment registers, and then polls the loop.
    const auto tick = [&] {
        loop.inner.set_clock(now += 30);
        loop.inner.poll(0);
    };
    // tabbed gives its client the area below its bar; nobody calls onSize.
    const auto embedded_at_its_size = [&] {
        // The server, the view's state and the length of the drawn buffer must agree on one size.
        // Ruling out 1024, the view's default width, keeps the check from passing before the
        // embedder has sized the child.
        const auto [w, h] = geometry(child);
        const ViewProbe s = probe(*shared).value();
        return w != 1024 && s.width == w && s.height == h && last_frame(*shared).size() == std::size_t{w} * h;
    };
    for (int i = 0; i < 200 && !embedded_at_its_size(); ++i) tick();
    ASSERT_TRUE(embedded_at_its_size());
    const auto [width, height] = geometry(child);
    EXPECT_EQ(geometry(embedder_).first, width);
    // The embedder may size the child before or after the first frame, so the first height may be
    // the whole window's or the client area's.
    EXPECT_TRUE(first.height == embedder.second || first.height == height) << first.height;

    // The processor's sound in the page, the bound parameter's module shown.
    std::optional<std::pair<std::uint32_t, synth::ParameterKey>> bound;
    // Looks for the first slot bound to a parameter. The model is locked after the tick and let go
    // at the end of the pass, so no tick runs while the lock is held.
    for (int i = 0; i < 200 && !bound; ++i) {
        tick();
        auto model = controller->model.lock();
        for (std::uint32_t s = 0; s < (*model)->edited.size() && !bound; ++s) {
            // A slot without a binding gives null, and bindings to other kinds of target are
            // passed over.
            const synth_host::LiveBinding* b = (*model)->bank.binding(s);
            if (b != nullptr && b->target().kind() == synth_host::HostTargetKind::Parameter)
                bound = std::pair{s, b->target().parameter_key()};
        }
    }
    ASSERT_TRUE(bound);
    // The page's name for the control, made of node and parameter: node 3 with a parameter called
    // gain would give slider:3:gain.
    const std::string name =
        "slider:" + std::to_string(bound->second.node.value) + ":" + std::string(bound->second.parameter.text().view());
    const vale::workbench::ElementRecord* slider = nullptr;
    for (int i = 0; i < 200 && slider == nullptr; ++i) {
        // The module is selected anew before each tick, because the slider is listed only once the
        // page has drawn that module.
        port->page_workbench().selection_present = true;
        port->page_workbench().selected_module = bound->second.node.value;
        tick();
        slider = port->page_elements().find(name);
    }
    ASSERT_NE(slider, nullptr);
    // Copied by value, because the element record belongs to the page and the ticks of the drag
    // draw it again.
    const gui::Rect track = slider->interact_rect;
    // Starts 6 units inside the left end, at half height, which leaves room to drag to the right.
    const gui::Pos2 from = on_screen(child, {track.min.x + 6.0f, track.center().y});
    // Calls made while the page was being set up must not count as part of the gesture.
    handler.calls.clear();
    pointer(XCB_MOTION_NOTIFY, from);
    tick();
    pointer(XCB_BUTTON_PRESS, from, 1);
    tick();
    // Each step is measured from the start: an eighth of the track, then two, three and four. On a
    // track 80 wide that is 10, 20, 30 and 40. The tick after each move lets the GUI see them as
    // separate moves of one drag.
    for (int k = 1; k <= 4; ++k) {
        pointer(XCB_MOTION_NOTIFY, {from.x + track.width() / 8.0f * static_cast<float>(k), from.y});
        tick();
    }
    pointer(XCB_BUTTON_RELEASE, from, 1);
    // Extra ticks give the release time to come through, so the gesture can be closed.
    for (int i = 0; i < 5; ++i) tick();
    for (const testing::HandlerCall& call : handler.calls)
        EXPECT_NE(call.kind, testing::HandlerCall::Kind::restart) << "no document edit reached the host";
    const std::vector<testing::HandlerCall> edits = editor_fixture::gesture_calls(handler);
    // Stops the test when the shape is wrong. The index below needs at least two calls; with
    // fewer, the unsigned subtraction would wrap.
    ASSERT_NO_FATAL_FAILURE(editor_fixture::expect_one_gesture(edits, bound->first));
    // The call before the closing one carries the last value sent, and the controller must hold
    // that same value.
    EXPECT_EQ(pair.edit->getParamNormalized(bound->first), edits[edits.size() - 2].value);
    // Still the embedder's size, and no frame was refused.
    EXPECT_EQ(geometry(child), (std::pair<std::uint32_t, std::uint32_t>{width, height}));
    EXPECT_EQ(port->status.find("Native child expected"), std::string::npos) << port->status;
    view->removed();
    EXPECT_EQ(view->release(), 0u);
}

}  // namespace
}  // namespace orrin::plugin::view
