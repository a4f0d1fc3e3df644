// The view's shared state and the procedures its methods share.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "orrin/plugin/interface/guard.hpp"
#include "orrin/plugin/view/plug_view.hpp"
#include "orrin/plugin/view/run_loop.hpp"
#include "orrin/ulvar/kit/child/window.hpp"

namespace orrin::raster {
class Renderer;
}

namespace orrin::plugin::view {

// Whether the embedded surface may still be used.
struct SurfaceToken {
    // Held by shared pointer in both ViewChild and ViewState, and atomic, so a holder can read or
    // clear it without taking the view's lock.
    std::atomic<bool> valid{true};
};

// What one attachment owns, for either a window or an embedded surface. Declaring the moves leaves
// the type without copies, so a child has one owner at a time and is handed on with std::move.
struct ViewChild {
    // The constructor, moves and destructor are defined out of line because Renderer is only
    // declared here, and the unique_ptr to it needs the full type wherever it may be destroyed.
    ViewChild();
    ViewChild(ViewChild&&) noexcept;
    ViewChild& operator=(ViewChild&&) noexcept;
    ~ViewChild();

    // Starts at 0 while the generation in ViewState starts at 1, so a default-made child does not
    // match a fresh state.
    std::uint64_t generation = 0;
    std::optional<ulvar::kit::child::ChildWindow> window;  // X11 mode
    FrameSurfaceDescriptor surface{};                      // embedded mode
    std::shared_ptr<SurfaceToken> token;
    std::unique_ptr<raster::Renderer> renderer;
    std::vector<std::uint32_t> pixels;
    SharedRunLoop loop;
    RunLoopFaces faces;
    bool event_registered = false;
    bool timer_registered = false;
    bool pump_started = false;
    // Editor state of the attachment.
    std::optional<std::uint64_t> paste_request;
    std::optional<std::uint8_t> last_cursor;
    std::uint64_t last_document = 0;
    bool gui_repaint = false;
    std::uint64_t frames = 0;
};

struct ViewState {
    // Empty when nothing is attached, but also while a ChildLease has the child out, so an empty
    // slot alone does not prove that the view is detached.
    std::optional<ViewChild> child;
    std::vector<ViewChild> retiring;
    std::vector<gui::Event> pending;
    Surrogates surrogates;
    std::uint64_t paste_target = 0;
    std::thread::id ui_thread;
    std::shared_ptr<gui::Context> context;
    std::uint64_t generation = 1;
    std::shared_ptr<vst::IPlugFrame> frame;
    std::uint32_t width = kDefaultWidth;
    std::uint32_t height = kDefaultHeight;
    std::shared_ptr<SurfaceToken> token;
    float scale = 1.0f;
    bool embedded = false;
    bool repaint_requested = false;
    bool host_sized = false;
    gui::Modifiers modifiers;
    bool host_delivers_keys = false;
    bool input_since_frame = false;
    bool cleanup_pending = false;
    WindowFocus focus = WindowFocus::Unknown;
    AttachPhase phase = AttachPhase::Detached;
    std::uint64_t view_number = 0;
    std::optional<std::uint8_t> last_cursor;
    std::uint8_t language = 0;
    bool dark = true;
};

// ViewState is reached through the lock; the atomics and the creator stand outside it so that they
// can be read without waiting for it.
struct PlugViewShared {
    PlugViewShared(std::shared_ptr<ViewHost> host, std::shared_ptr<ViewCoordinator> coordinator, std::uint64_t number);

    std::chrono::steady_clock::time_point created;
    std::shared_ptr<ViewHost> host;
    std::shared_ptr<ViewCoordinator> coordinator;
    PoisonLock<ViewState> lock;
    std::atomic<bool> attached{false};
    std::atomic<bool> watching{false};
    // Defaults to the thread that constructs the object. ui_thread_unlocked reads it with no lock,
    // which needs it to stay unchanged once other threads can see the object.
    std::thread::id creator = std::this_thread::get_id();

    std::thread::id ui_thread_unlocked() const noexcept { return creator; }
    Status<std::string> thread_check() const;
    // The thread check, then the lock.
    Result<PoisonLock<ViewState>::Guard, std::string> preface();
    void clear_flags();
};

// The child out of its slot; put back at the end when still current, else
// retired.
struct ChildLease {
    // Deleting the copies also leaves the type without moves, so a lease stays where it was made
    // and its destructor settles the child once. The fields are filled in after construction.
    ChildLease() = default;
    ChildLease(const ChildLease&) = delete;
    ChildLease& operator=(const ChildLease&) = delete;
    ~ChildLease();
    // Members go after the destructor's body has run, so the shared state is still there while the
    // child is being put back.
    std::shared_ptr<PlugViewShared> shared;
    std::uint64_t generation = 0;
    std::optional<ViewChild> child;
};

// What a tick took from the state.
struct FrameInput {
    // A tick's own values, with no reference into ViewState; the context is held by shared pointer
    // and so outlasts a change of the state's own pointer.
    std::vector<gui::Event> events;
    std::uint64_t paste_target = 0;
    bool input_since_frame = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale = 1.0f;
    bool repaint = false;
    std::shared_ptr<gui::Context> context;
    bool embedded = false;
    bool host_keys = false;
    WindowFocus focus = WindowFocus::Unknown;
    bool missing = false;
    bool retry = false;
    bool forced = false;
    std::uint8_t language = 0;
    bool dark = true;
    bool appearance = false;  // an appearance event came
    bool language_event = false;
};

void retire_child(PlugViewShared& shared, ViewChild child);
// detach, attach and on_size take the shared pointer itself, which lets them keep a copy; the
// functions with a plain reference cannot extend the state's life.
vst::tresult detach(const std::shared_ptr<PlugViewShared>& shared);
vst::tresult attach(const std::shared_ptr<PlugViewShared>& shared, void* parent, const char* type);
vst::tresult on_size(const std::shared_ptr<PlugViewShared>& shared, const vst::ViewRect* rect);
vst::tresult check_size_constraint(PlugViewShared& v, vst::ViewRect* rect);
vst::tresult set_scale(PlugViewShared& v, float factor);

}  // namespace orrin::plugin::view
