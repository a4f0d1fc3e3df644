// The headless editor that the acceptance areas drive: the real application
// state and a GUI context of its own, fed synthetic input on a virtual screen,
// its widgets found by their element names. Nothing is painted.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

// An element as the driver read it from the last frame's registry.
struct AcceptanceElement {
    std::string id;
    std::uint64_t widget_id = 0;
    ulvar::gui::Rect rect;
    ulvar::gui::Rect hit;
    friend bool operator==(const AcceptanceElement&, const AcceptanceElement&) = default;
};

// Every operation's result: success or the error text, passed on unchanged.
using UiStatus = Status<std::string>;
using UiElement = Result<AcceptanceElement, std::string>;

// The registry viewport an element name scrolls in; none for the others.
// "sequencer:" names the prefix of the viewport (its first match counts).
struct DetailViewport {
    std::string_view name;
    bool prefix = false;
};
std::optional<DetailViewport> detail_viewport(std::string_view id);

// "[x y]", "[min - max]" with one decimal per coordinate.
std::string format_position(ulvar::gui::Vec2 p);
std::string format_rect(const ulvar::gui::Rect& r);

class AcceptanceUi {
public:
    // The editor's start-up state.
    static AcceptanceUi create();
    // Wraps the given state: new context, GUI set-up, clock 0.0, 1280 × 820;
    // the WAV exports of its background jobs replace a link at their target.
    static AcceptanceUi attach_context(AppState state);

    AppState& state() noexcept { return *state_; }
    ulvar::gui::Context& ctx() noexcept { return harness_->ctx(); }
    double clock() const noexcept { return harness_->time(); }
    ulvar::gui::Vec2 screen() const noexcept { return screen_; }
    void set_screen(ulvar::gui::Vec2 screen) noexcept;

    // The wheel events the reveals sent so far.
    std::uint64_t wheel_events() const noexcept { return wheel_events_; }
    // The longest wait for the authoring worker so far, beside its 30 s limit.
    std::chrono::nanoseconds longest_worker_wait() const noexcept { return longest_worker_wait_; }

    void run_frame(std::vector<ulvar::gui::Event> events);
    // As run_frame; the frame's clipped shapes in paint order, valid until the next frame.
    std::span<const ulvar::gui::ClippedShape> run_frame_shapes(std::vector<ulvar::gui::Event> events);
    void settle();

    UiElement find_element(std::string_view id) const;
    UiElement reveal_element(std::string_view id);
    UiStatus click_element(std::string_view id);
    UiStatus click_at(ulvar::gui::Pos2 position);
    UiStatus drag(ulvar::gui::Pos2 from, ulvar::gui::Pos2 to);
    UiStatus drag_between(std::string_view from, std::string_view to);
    UiStatus enter_text(std::string_view id, std::string_view text);
    UiStatus enter_text_settled(std::string_view id, std::string_view text);
    // What the Signals view's steps type into a search field: no Enter.
    UiStatus type_text(std::string_view id, std::string_view text) { return enter_text_settled(id, text); }
    UiStatus submit_text(std::string_view id, std::string_view text);
    UiStatus click_graph_node(std::uint32_t node);
    UiStatus open_graph_node(std::uint32_t node);
    UiStatus wait_authoring_worker();

private:
    explicit AcceptanceUi(AppState state);

    // Heap-held so the driver moves while the state's hooks keep their address.
    std::unique_ptr<AppState> state_;
    std::unique_ptr<ulvar::gui::testing::Harness> harness_;
    ulvar::gui::Vec2 screen_{1280.0f, 820.0f};
    std::uint64_t wheel_events_ = 0;
    std::chrono::nanoseconds longest_worker_wait_{0};
};

// Takes a finished background job and applies its result; false when none runs.
bool poll_authoring_worker(AppState& state);

}  // namespace orrin::vale::app
