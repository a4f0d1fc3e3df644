/*
 * Runs a GUI context frame by frame without a window, on a clock that advances by a fixed step, so
 * a run doesn't depend on real time.
 */
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::ulvar::gui::testing {

Harness::Harness(Vec2 screen, double step) : screen_(screen), step_(step) {}

// The returned reference is to the harness's own output, which the next frame overwrites.
const FullOutput& Harness::run_frame(std::vector<Event> events, FunctionRef<void(Context&)> ui) {
    time_ += step_;
    raw_.screen_rect = Rect{{0.0f, 0.0f}, screen_};
    raw_.pixels_per_point = pixels_per_point_;
    raw_.time = time_;
    raw_.modifiers = held_;
    for (const Event& e : events) {
        if (const auto* k = std::get_if<event::KeyEvent>(&e)) {
            // The first key event sets the modifiers for the whole frame; without one, the held
            // modifiers apply.
            raw_.modifiers = k->modifiers;
            break;
        }
    }
    raw_.events = std::move(events);
    ctx_.run(raw_, ui, out_);
    return out_;
}

// Stops after the first frame whose repaint delay isn't zero, or after the limit.
void Harness::settle(FunctionRef<void(Context&)> ui, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (run_frame({}, ui).repaint_delay != 0.0) return;
    }
}

const AccessNode* access_node(const FullOutput& out, Id id) {
    for (const AccessNode& n : out.platform.accessibility) {
        if (n.id == id) return &n;
    }
    return nullptr;
}

}  // namespace orrin::ulvar::gui::testing
