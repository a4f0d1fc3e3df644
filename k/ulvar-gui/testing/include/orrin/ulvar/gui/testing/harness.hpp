// Runs frames of a GUI context without a window: a virtual screen, a clock that
// advances a fixed step per frame, and synthetic events.
#pragma once

#include <string>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"

namespace orrin::ulvar::gui::testing {

// One frame of the context from this raw input, its output returned.
inline FullOutput run_frame(Context& ctx, RawInput raw, FunctionRef<void(Context&)> ui) {
    FullOutput out;
    ctx.run(raw, ui, out);
    return out;
}

class Harness {
public:
    explicit Harness(Vec2 screen = {1280.0f, 820.0f}, double step = 0.1);

    Context& ctx() noexcept { return ctx_; }
    double time() const noexcept { return time_; }
    void set_screen(Vec2 screen) noexcept { screen_ = screen; }
    void set_pixels_per_point(float ppp) noexcept { pixels_per_point_ = ppp; }
    // The window's maximised state the frames that follow report.
    void set_maximized(bool maximized) noexcept { raw_.maximized = maximized; }
    // Moves the clock on without a frame (a click's dwell, say).
    void advance(double seconds) noexcept { time_ += seconds; }

    // Modifiers held in the frames that follow (until changed), for frames
    // without a key event.
    void hold(Modifiers modifiers) noexcept { held_ = modifiers; }

    // One frame: the clock advances by the step, the events go in in order
    // and the frame's modifiers are those of its first key event, else the
    // held ones.
    const FullOutput& run_frame(std::vector<Event> events, FunctionRef<void(Context&)> ui);
    const FullOutput& run_frame(FunctionRef<void(Context&)> ui) { return run_frame({}, ui); }
    // Frames without events until none asks for an immediate repaint (at most `limit`).
    void settle(FunctionRef<void(Context&)> ui, int limit = 8);

    static Event move(Pos2 pos) { return event::PointerMoved{pos}; }
    static Event press(Pos2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {}) {
        return event::PointerButtonEvent{pos, b, true, m};
    }
    static Event release(Pos2 pos, PointerButton b = PointerButton::Primary, Modifiers m = {}) {
        return event::PointerButtonEvent{pos, b, false, m};
    }
    static Event key(Key k, Modifiers m = {}, bool pressed = true, bool repeat = false) {
        return event::KeyEvent{k, pressed, repeat, m};
    }
    static Event text(std::string t) { return event::Text{std::move(t)}; }

private:
    Context ctx_;
    Vec2 screen_;
    double step_;
    float pixels_per_point_ = 1.0f;
    double time_ = 0.0;
    Modifiers held_;
    RawInput raw_;
    FullOutput out_;
};

// The frame's accessibility node of the id, when it has one.
const AccessNode* access_node(const FullOutput& out, Id id);

}  // namespace orrin::ulvar::gui::testing
