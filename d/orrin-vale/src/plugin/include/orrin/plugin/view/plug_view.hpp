// The editor view a host embeds: attached to an X11 parent window (a child
// window of its own) or to a host's frame surface (callbacks taking finished
// frames and giving input events), ticked by the host's run loop on its UI
// thread. The view owns no thread and holds its lock only for bookkeeping,
// never while it calls the host, the X server, the GUI or the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/ulvar/gui/input.hpp"

namespace orrin::ulvar::gui {
class Context;
}

namespace orrin::plugin::view {

namespace gui = orrin::ulvar::gui;

enum class AttachPhase : std::uint8_t { Detached = 0, Attaching = 1, Attached = 2, CleaningUp = 3 };
enum class WindowFocus : std::uint8_t { Unknown, False, True };

inline constexpr std::uint32_t kDefaultWidth = 1024;
inline constexpr std::uint32_t kDefaultHeight = 720;
inline constexpr std::uint32_t kMinWidth = 640;
inline constexpr std::uint32_t kMinHeight = 400;
inline constexpr std::uint32_t kMaxSide = 4096;
inline constexpr std::uint64_t kX11TickMs = 30;
inline constexpr std::uint64_t kEmbeddedTickMs = 16;
inline constexpr std::size_t kKeyEventLimit = 507;
inline constexpr std::size_t kEventLimit = 512;

inline constexpr const char* kX11Type = "X11EmbedWindowID";
inline constexpr const char* kSurfaceType = "BrenikFrameSurface";

// The edit controller's services, reached through this port until its view
// registry lands; the defaults are those of a controller with nothing to do.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual Status<std::string> preflight() { return {}; }
    virtual void poke() {}
    virtual void retire_view(std::uint64_t) {}
    virtual void unretire_view(std::uint64_t) {}
    // The controller's pump on the host run loop; false when not started.
    virtual bool start_pump(vst::IRunLoop*) { return false; }
    virtual void release_pump() {}
};

// The view coordinator's narrow port: what a tick and the input methods ask of
// the editor. `ui` draws one pass; it begins with the kit's opaque central
// panel, since the renderer never clears its target.
class ViewCoordinator {
public:
    virtual ~ViewCoordinator() = default;
    virtual void attach_notification(std::uint64_t /*view*/) {}
    virtual Status<std::string> tick() { return {}; }
    virtual void ui(gui::Context& ctx) = 0;
    virtual void frame_done() {}
    virtual std::uint64_t fingerprint() { return 0; }
    virtual void set_status(std::string text) { status = std::move(text); }
    virtual Status<std::string> reload() { return {}; }
    virtual Status<std::string> drop_pending_gesture(std::uint64_t /*view*/, bool /*forced*/) { return {}; }
    virtual Result<bool, std::string> history_available(bool /*redo*/) { return false; }
    virtual Status<std::string> apply_history(bool /*redo*/) { return {}; }
    virtual void refresh_watch_clients() {}
    std::string status;
};

// The host's frame surface (native layout, 48 bytes read).
struct FrameSurfaceDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    void* context;
    void (*present)(void* context, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
    std::uint32_t (*read_events)(void* context, void* buffer, std::uint32_t capacity);
    void* reserved;
    void (*set_cursor)(void* context, std::uint8_t cursor);
};
static_assert(sizeof(FrameSurfaceDescriptor) == 48);

// One host input event of the frame surface (24 bytes).
struct SurfaceEvent {
    std::uint32_t kind;
    std::int32_t argument;
    std::uint32_t modifiers;
    std::uint32_t code;
    float x;
    float y;
};
static_assert(sizeof(SurfaceEvent) == 24);
inline constexpr std::uint32_t kSurfaceBatch = 64;
inline constexpr std::uint32_t kSurfaceBatches = 4;

struct PlugViewShared;

// The view's state as tests and the controller read it.
struct ViewProbe {
    AttachPhase phase = AttachPhase::Detached;
    std::uint64_t generation = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool embedded = false;
    bool host_sized = false;
    bool cleanup_pending = false;
    bool has_child = false;
    std::size_t retiring = 0;
    std::uint64_t paste_target = 0;
    std::vector<gui::Event> pending;
    std::optional<std::uint32_t> child_window;  // X11 mode
    std::uint8_t language = 0;
    bool dark = true;
    std::uint64_t frames = 0;  // of the current child
};

// A new view with its count at 1 for the caller; none when the lock or the
// GUI cannot be made. The calling thread is the view's host UI thread.
vst::IPlugView* create_plug_view(std::shared_ptr<ViewHost> host, std::shared_ptr<ViewCoordinator> coordinator,
                                 std::uint64_t view_number);

std::shared_ptr<PlugViewShared> view_shared(vst::IPlugView* view);
Result<ViewProbe, std::string> probe(const PlugViewShared& shared);
// Runs one tick for `generation`, as a run-loop callback does.
void run_tick(const std::shared_ptr<PlugViewShared>& shared, std::uint64_t generation);
// The detach procedure again (the controller's retry); true when it finished.
bool retry_detach(const std::shared_ptr<PlugViewShared>& shared);

// Key input as the host delivers it (VST3 modifier bits).
inline constexpr std::int16_t kShiftKey = 1;
inline constexpr std::int16_t kAlternateKey = 2;
inline constexpr std::int16_t kCommandKey = 4;
inline constexpr std::int16_t kControlKey = 8;

enum class Shortcut : std::uint8_t { None, Undo, Redo };
// The lower-cased unit of a key; none for a surrogate.
std::optional<char32_t> lower_key(char16_t key);
Shortcut detect_shortcut(char16_t key, std::int16_t modifiers, bool pressed);
gui::Modifiers gui_modifiers(std::int16_t modifiers);

// The surrogate state of the text step.
struct Surrogates {
    std::uint64_t widget = 0;
    bool pending = false;
    std::uint16_t high = 0;
};
// A paste request (V with command or Insert with shift, pressed, no alt).
bool is_paste_request(char16_t key, std::int16_t key_code, std::int16_t modifiers, bool pressed);
// The events of one key that is not a paste request.
void map_key(char16_t key, std::int16_t key_code, std::int16_t modifiers, bool pressed, Surrogates& surrogates,
             std::vector<gui::Event>& out);

}  // namespace orrin::plugin::view
