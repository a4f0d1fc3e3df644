/*
 * Drives the editor's interface without a real pointer or keyboard: it looks widgets up by name,
 * scrolls them into view and feeds synthetic events through frame_update. Lookups read the element
 * records kept in the AppState, so they describe frames already run, and actions therefore end
 * with extra empty frames before the next lookup. Clicks, typing and graph navigation build on
 * reveal_element, while drags use raw positions or plain lookups. Background jobs are advanced by
 * polling from the calling thread.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/state/variations.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
using Harness = gui::testing::Harness;

namespace {

constexpr gui::Vec2 kDefaultScreen{1280.0f, 820.0f};
constexpr double kFrameStep = 0.1;
constexpr int kRevealAttempts = 64;
// A scroll step covers at most 60 percent of the visible height, so successive views overlap and a
// short row is not jumped over.
constexpr float kStepShare = 0.6f;
// A single wheel delta this large is meant to bring a list back to its top, whatever its position.
constexpr float kToTop = 20000.0f;
// Clock time added before a click, so that clicks in a row lie at least half a second apart for
// the interface.
constexpr double kClickDwell = 0.5;
constexpr auto kWorkerDeadline = std::chrono::seconds(30);

// Maps the start of a widget id to the scroll area that holds it. The viewport's flag tells
// whether its name must match whole or only as a prefix.
struct PrefixRow {
    std::string_view prefix;
    DetailViewport viewport;
};

// Searched from the top with the first match winning, so a prefix that extends another must stand
// above it. A widget in a scroll area without a row here cannot be scrolled to and must already be
// visible.
constexpr PrefixRow kDetailPrefixes[] = {
    {"sequencer:", {"sequencer:viewport:", true}},
    {"parameter:", {"module-parameters-viewport", false}},
    {"slider:", {"module-parameters-viewport", false}},
    {"effect-param:", {"effect-details-panel", false}},
    {"effect-slider:", {"effect-details-panel", false}},
    {"effect-target:", {"effect-details-panel", false}},
    {"tuning-", {"tuning-viewport", false}},
    {"automation-value", {"automation-viewport", false}},
    {"automation-point:", {"automation-viewport", false}},
    {"modulation-source-node:", {"modulation-source-node-viewport", false}},
    {"modulation-source-port:", {"modulation-source-port-viewport", false}},
    // The Live signals window's body rows (its module choice's list entries are a popup, not listed).
    {"signals-outputs", {"signals-viewport", false}},
    {"signals-parameters", {"signals-viewport", false}},
    {"signals-parameter-filter", {"signals-viewport", false}},
    {"signals-newest", {"signals-viewport", false}},
    {"signals-slot", {"signals-viewport", false}},
    {"signals-module", {"signals-viewport", false}},
    {"signals-port:", {"signals-viewport", false}},
    {"signals-watch:", {"signals-viewport", false}},
    {"signals-remove:", {"signals-viewport", false}},
    {"signals-freeze", {"signals-viewport", false}},
    {"signals-close", {"signals-viewport", false}},
};

AcceptanceElement element_of(const workbench::ElementRecord& r) {
    return {r.name, r.id.value(), r.rect, r.interact_rect};
}

// The edges count as inside, so a point at x = 1280 on a 1280 wide screen passes.
bool on_screen(gui::Pos2 p, gui::Vec2 screen) {
    return p.x >= 0.0f && p.x <= screen.x && p.y >= 0.0f && p.y <= screen.y;
}

// Demands each corner both on the screen and inside the hit rectangle. A row half cut off by its
// scroll area has corners outside the hit rectangle and fails, which makes reveal_element scroll
// on.
bool entirely_on_screen(const AcceptanceElement& e, gui::Vec2 screen) {
    const gui::Pos2 corners[] = {e.rect.min, {e.rect.max.x, e.rect.min.y}, {e.rect.min.x, e.rect.max.y}, e.rect.max};
    return std::all_of(std::begin(corners), std::end(corners),
                       [&](gui::Pos2 c) { return on_screen(c, screen) && e.hit.contains(c); });
}

std::string one_decimal(float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(v));
    return buffer;
}

std::string element_text(const AcceptanceElement& e) {
    return "AcceptanceElement { id: \"" + e.id + "\", widget_id: " + std::to_string(e.widget_id) +
           ", rect: " + format_rect(e.rect) + ", hit: " + format_rect(e.hit) + " }";
}

}  // namespace

// No value means the id belongs to no listed scroll area, and reveal_element then returns its
// first lookup as it is.
std::optional<DetailViewport> detail_viewport(std::string_view id) {
    for (const PrefixRow& row : kDetailPrefixes) {
        if (id.starts_with(row.prefix)) return row.viewport;
    }
    return std::nullopt;
}

std::string format_position(gui::Vec2 p) { return "[" + one_decimal(p.x) + " " + one_decimal(p.y) + "]"; }

std::string format_rect(const gui::Rect& r) {
    return "[" + format_position(r.min) + " - " + format_position(r.max) + "]";
}

// Returns whether a job was present on entry, not whether it has finished: the call that completes
// the job still returns true. Loops should test background_job instead.
bool poll_authoring_worker(AppState& state) {
    if (!state.background_job) return false;
    apply_variation_replay(state);
    return true;
}

// State and harness sit behind unique_ptr, so their addresses stay the same when an AcceptanceUi
// is moved.
AcceptanceUi::AcceptanceUi(AppState state)
    : state_(std::make_unique<AppState>(std::move(state))),
      harness_(std::make_unique<Harness>(kDefaultScreen, kFrameStep)) {
    ui::setup_gui(harness_->ctx());
    // Its jobs write into acceptance folders, which are outside input.
    if (state_->engine.job_starter) state_->engine.job_starter->set_wav_links(codec::LinkAtPath::Replace);
}

AcceptanceUi AcceptanceUi::create() { return attach_context(app_state_default()); }

AcceptanceUi AcceptanceUi::attach_context(AppState state) { return AcceptanceUi(std::move(state)); }

// The size is held twice: the harness lays frames out with it and screen_ serves the visibility
// tests here. Changing one alone would make those tests judge against the wrong bounds.
void AcceptanceUi::set_screen(gui::Vec2 screen) noexcept {
    screen_ = screen;
    harness_->set_screen(screen);
}

void AcceptanceUi::run_frame(std::vector<gui::Event> events) {
    // The harness's frame is this driver's: the clock step, the screen, the
    // events in order and the first key event's modifiers; its output is dropped.
    harness_->run_frame(std::move(events), [this](gui::Context& ctx) { frame_update(*state_, ctx); });
}

// The span does not own its shapes but refers to the harness's output, so use it before running
// another frame.
std::span<const gui::ClippedShape> AcceptanceUi::run_frame_shapes(std::vector<gui::Event> events) {
    const gui::FullOutput& out =
        harness_->run_frame(std::move(events), [this](gui::Context& ctx) { frame_update(*state_, ctx); });
    return out.shapes;
}

// Several empty frames let a change made in one frame be laid out and recorded in the following
// ones before anything is looked up.
void AcceptanceUi::settle() {
    for (int i = 0; i < 3; ++i) run_frame({});
}

// Runs no frame and does not scroll. The rectangles are those last recorded and may lie partly or
// wholly out of view.
UiElement AcceptanceUi::find_element(std::string_view id) const {
    const workbench::ElementRecord* found = state_->elements.find(id);
    if (found == nullptr) return fail("widget unavailable: " + std::string(id));
    return element_of(*found);
}

// Scrolls until the widget lies fully in view, at most 64 times. A widget with no record is
// searched for from the top downwards; one with a record is moved towards the middle of its
// viewport. If the attempts run out, the error carries the last lookup and the known scroll
// regions.
UiElement AcceptanceUi::reveal_element(std::string_view id) {
    const std::optional<DetailViewport> viewport = detail_viewport(id);
    for (int attempt = 0; attempt < kRevealAttempts; ++attempt) {
        UiElement found = find_element(id);
        if (found && entirely_on_screen(*found, screen_)) return found;
        // Nothing can be scrolled for this id, so the result goes back even when missing or
        // clipped. click_element does its own test of the click point.
        if (!viewport) return found;
        const workbench::ElementRecord* view = nullptr;
        for (const workbench::ElementRecord& r : state_->elements.entries()) {
            if (viewport->prefix ? std::string_view(r.name).starts_with(viewport->name) : r.name == viewport->name) {
                view = &r;
                break;
            }
        }
        if (view == nullptr) return fail("no scrollable detail for " + std::string(id));
        // Only the part of the viewport on the screen counts. One reaching from y = 700 to 900 on
        // an 820 high screen gives h = 120 and a largest step of 72.
        const float left = std::max(view->interact_rect.min.x, 0.0f);
        const float right = std::min(screen_.x, view->interact_rect.max.x);
        const float top = std::max(view->interact_rect.min.y, 0.0f);
        const float bottom = std::min(screen_.y, view->interact_rect.max.y);
        if (right <= left || bottom <= top) return fail("no visible detail viewport for " + std::string(id));
        const float h = bottom - top;
        float delta = 0.0f;
        if (!found) {
            // The first attempt returns to the top and later ones step down, so the search passes
            // over the list in one direction. The 63 steps cover about 37 visible heights.
            delta = attempt == 0 ? kToTop : -kStepShare * h;
        } else {
            // Negative values move the content up. With the viewport centre at 400, h = 400 and
            // the widget centre at 700, the distance is -300 and is limited to -240.
            const float distance = (top + bottom) / 2.0f - (found->rect.min.y + found->rect.max.y) / 2.0f;
            delta = std::clamp(distance, -kStepShare * h, kStepShare * h);
        }
        const gui::Pos2 centre{(left + right) / 2.0f, (top + bottom) / 2.0f};
        // The pointer is placed over the viewport in the same frame, because the wheel acts on
        // what lies under it.
        run_frame({Harness::move(centre), gui::event::Wheel{{0.0f, delta}, gui::MouseWheelUnit::Point, {}}});
        ++wheel_events_;
        settle();
    }
    const UiElement last = find_element(id);
    std::string message = "could not reveal " + std::string(id) + "; target=";
    message += last ? "Ok(" + element_text(*last) + ")" : "Err(\"" + last.error() + "\")";
    message += "; scroll regions=[";
    bool first = true;
    for (const workbench::ElementRecord* r : viewport_entries(state_->elements)) {
        if (!first) message += ", ";
        first = false;
        message += "(\"" + r->name + "\", " + format_rect(r->rect) + ", " + format_rect(r->interact_rect) + ")";
    }
    message += "]";
    return fail(std::move(message));
}

UiStatus AcceptanceUi::click_element(std::string_view id) {
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement e, reveal_element(id));
    const gui::Pos2 centre{(e.rect.min.x + e.rect.max.x) / 2.0f, (e.rect.min.y + e.rect.max.y) / 2.0f};
    // Only the centre has to be reachable, so a widget outside the listed scroll areas may be
    // partly cut off and still be clicked.
    if (!e.hit.contains(centre) || !on_screen(centre, screen_)) {
        return fail("widget is clipped: " + std::string(id) + "; rect=" + format_rect(e.rect) +
                    ", hit=" + format_rect(e.hit) + ", screen=" + format_position(screen_));
    }
    return click_at(centre);
}

// Press and release go in separate frames, so the interface sees the button held for one frame. It
// always reports success, as it cannot tell what was hit.
UiStatus AcceptanceUi::click_at(gui::Pos2 position) {
    harness_->advance(kClickDwell);
    run_frame({Harness::move(position), Harness::press(position)});
    run_frame({Harness::move(position), Harness::release(position)});
    settle();
    return {};
}

// Moves in stages so that the interface sees a drag and not a jump. From x = 100 to 200 the
// pointer stops at 120, 150, 180 and 200, and the button is released only at the end.
UiStatus AcceptanceUi::drag(gui::Pos2 from, gui::Pos2 to) {
    run_frame({Harness::move(from), Harness::press(from)});
    for (const float t : {0.2f, 0.5f, 0.8f, 1.0f}) {
        run_frame({Harness::move({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)})});
    }
    run_frame({Harness::release(to)});
    settle();
    return {};
}

// Takes both positions from one set of records and scrolls neither, so both widgets must already
// be in view.
UiStatus AcceptanceUi::drag_between(std::string_view from, std::string_view to) {
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement a, find_element(from));
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceElement b, find_element(to));
    return drag(a.rect.center(), b.rect.center());
}

// The click gives the field focus and Ctrl+A selects its content, so the typed text replaces the
// old value. It returns without settling or pressing Enter, which leaves the edit open for
// submit_text.
UiStatus AcceptanceUi::enter_text(std::string_view id, std::string_view text) {
    ORRIN_TRY(click_element(id));
    const auto keys = key_press_release_events(gui::Key::A, gui::Modifiers::ctrl_key());
    run_frame({keys[0], keys[1], Harness::text(std::string(text))});
    return {};
}

UiStatus AcceptanceUi::enter_text_settled(std::string_view id, std::string_view text) {
    ORRIN_TRY(enter_text(id, text));
    settle();
    return {};
}

UiStatus AcceptanceUi::submit_text(std::string_view id, std::string_view text) {
    ORRIN_TRY(enter_text(id, text));
    const auto keys = key_press_release_events(gui::Key::Enter, {});
    run_frame({keys[0], keys[1]});
    settle();
    return {};
}

UiStatus AcceptanceUi::click_graph_node(std::uint32_t node) {
    return click_element("graph-node:" + std::to_string(node));
}

// The opening settle lets flags that a caller has just changed, such as a closed window, take
// effect before the menu is clicked.
UiStatus AcceptanceUi::open_graph_node(std::uint32_t node) {
    settle();
    ORRIN_TRY(click_element("menu-view"));
    ORRIN_TRY(click_element("graph-open"));
    return click_graph_node(node);
}

// Waits for the job to end but does not read the status, unlike wait_source_worker, so callers
// must check the outcome themselves.
UiStatus AcceptanceUi::wait_authoring_worker() {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kWorkerDeadline;
    while (state_->background_job) {
        if (std::chrono::steady_clock::now() > deadline) return fail(std::string("authoring worker timed out"));
        poll_authoring_worker(*state_);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Keeps the longest wait over the object's lifetime; a wait that times out returns before this
    // and is not counted.
    longest_worker_wait_ = std::max(longest_worker_wait_, std::chrono::steady_clock::now() - start);
    settle();
    return {};
}

}  // namespace orrin::vale::app
