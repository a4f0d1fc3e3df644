/*
 * Draws the diagnostics summary panel from hand-built snapshots and checks the texts, the layout
 * and the pixels that come out. snapshot_of() builds the input, draw() runs the panel in a GUI
 * harness, and the first two tests read texts and shapes back from the last frame. The golden test
 * runs its own frame loop, because it also sets a theme and has to gather textures. kCurrent is
 * passed to the panel in each drawing and is also the scope of each event.
 */
#include "orrin/plugin/panels/diagnostics/summary.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/raster/testing/frames.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::plugin::panels::diagnostics {
namespace {

namespace gui = ulvar::gui;
using synth_host::FaultCause;
using synth_host::RenderFault;
using synth_host::RenderFaultEvent;

constexpr SessionRevision kCurrent{7, 3};
constexpr std::uint64_t kTrillion = 1'000'000'000'000;

// The fault's offset equals the completed count, so the event says that 16 of 128 were done when
// it struck. Events differ from each other in their ordinal alone.
RenderFaultEvent event_of(std::uint64_t ordinal) {
    RenderFaultEvent event;
    event.ordinal = ordinal;
    event.scope = kCurrent;
    event.requested = 128;
    event.completed = 16;
    RenderFault fault;
    fault.offset = 16;
    fault.generation = 2;
    fault.cause.kind = FaultCause::Kind::SourceRejected;
    event.fault = fault;
    return event;
}

// snapshot_of(2, 3, 4, true) holds events #1 and #2, reports 3 missing and 4 evicted, and sets the
// exhausted flag. The events are written by index and nothing is resized here, so the count must
// stay within the size s.events already has; the tests go up to 8.
CollectedRenderDiagnostics snapshot_of(std::uint64_t events, std::uint64_t missing, std::uint64_t evicted,
                                       bool exhausted) {
    CollectedRenderDiagnostics s;
    // The head line takes its numbers from here: 12 is shown as admitted and 3 as the installed
    // session, which is the text in kHead.
    s.status = {{7, 12}, {7, 3}, SessionRevision{7, 3}};
    s.health = {events, events != 0, missing, exhausted};
    for (std::uint64_t i = 0; i < events; ++i) s.events[i] = event_of(i + 1);
    s.retained = events;
    s.evicted = evicted;
    return s;
}

// Copies of what the last frame gave, needed because the harness that produced it is gone once
// draw() returns.
struct Drawn {
    std::vector<std::string> texts;  // in drawing order
    std::vector<gui::ClippedShape> shapes;
};

Drawn draw(const CollectedRenderDiagnostics& snapshot, gui::Vec2 screen = {800, 600}) {
    gui::testing::Harness harness(screen);
    ulvar::kit::install_fonts(harness.ctx());
    const gui::FullOutput* out = nullptr;
    // `out` is replaced on each pass, so the tests see the third frame and not the first, in which
    // an immediate-mode layout may still lack sizes measured in an earlier frame.
    for (int i = 0; i < 3; ++i) {
        out = &harness.run_frame([&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { diagnostics_summary(ui, snapshot, kCurrent); });
        });
    }
    Drawn drawn{{}, out->shapes};
    for (const gui::ClippedShape& clipped : out->shapes) {
        // Shapes of other kinds are skipped, and text nested inside one of them would not be found
        // here.
        if (const auto* text = std::get_if<gui::TextShape>(&clipped.shape.kind))
            drawn.texts.push_back(text->galley->text);
    }
    return drawn;
}

const std::string kHead = "Last host poll \u00b7 installed session 3 \u00b7 admitted 12";

// The head's lines above the event list, for each state of the snapshot.
TEST(DiagnosticsSummary, HeadShowsOnlyWhatIsMissingOrLost) {
    struct Case {
        const char* name;
        CollectedRenderDiagnostics snapshot;
        std::vector<std::string> head;
    };
    // Each lost or missing item has a case of its own, and the last case fixes the order when they
    // appear together. Its missing count is the largest 64-bit value, so a signed or
    // floating-point conversion on the way to the text would show.
    const Case cases[] = {
        {"nothing missing", snapshot_of(1, 0, 0, false), {kHead}},
        {"missing", snapshot_of(1, kTrillion, 0, false), {kHead, "Missing render receipts: 1000000000000"}},
        {"evicted",
         snapshot_of(1, 0, kTrillion, false),
         {kHead, "Earlier events outside retained history: 1000000000000"}},
        {"exhausted",
         snapshot_of(1, 0, 0, true),
         {kHead, "Diagnostic identity exhausted; exact current attribution is unavailable."}},
        {"all four",
         snapshot_of(1, 18'446'744'073'709'551'615u, 5, true),
         {kHead, "Missing render receipts: 18446744073709551615", "Earlier events outside retained history: 5",
          "Diagnostic identity exhausted; exact current attribution is unavailable."}},
    };
    for (const Case& c : cases) {
        const Drawn drawn = draw(c.snapshot);
        const std::size_t head = c.head.size();
        // Strictly more texts than head lines are required, because texts[head] is read below.
        // With the four-line head of the last case that means at least five.
        ASSERT_GT(drawn.texts.size(), head) << c.name;
        EXPECT_EQ(std::vector<std::string>(drawn.texts.begin(), drawn.texts.begin() + head), c.head) << c.name;
        // The event list follows directly.
        EXPECT_TRUE(drawn.texts[head].starts_with("#1, session 3 (")) << c.name << ": " << drawn.texts[head];
    }

    // With no events nothing may follow the head, so the complete list of texts is compared. The
    // values next to a trillion show that the numbers are printed in full, without rounding or
    // separators.
    CollectedRenderDiagnostics large = snapshot_of(0, 0, 0, false);
    large.status = {{7, kTrillion}, {7, kTrillion - 1}, std::nullopt};
    EXPECT_EQ(
        draw(large).texts,
        std::vector<std::string>{"Last host poll \u00b7 installed session 999999999999 \u00b7 admitted 1000000000000"});
}

// In a wide window the popup keeps to 480 points, and eight events scroll in
// a list at most 240 points high.
TEST(DiagnosticsSummary, KeepsToItsWidthAndListHeight) {
    const Drawn drawn = draw(snapshot_of(8, 1, 1, true), {1200, 900});
    float left = 1e9f, right = 0.0f, list_top = 1e9f, list_bottom = 0.0f;
    bool in_list = false;
    for (const gui::ClippedShape& clipped : drawn.shapes) {
        const auto* text = std::get_if<gui::TextShape>(&clipped.shape.kind);
        if (text == nullptr) continue;
        // The galley's rectangle is relative to the text's position, so the two are added to get
        // screen coordinates.
        left = std::min(left, text->pos.x + text->galley->rect.min.x);
        right = std::max(right, text->pos.x + text->galley->rect.max.x);
        if (text->galley->text.starts_with("#")) in_list = true;
        // Texts come in drawing order, so the first one that begins with "#" opens the list and
        // later texts count as part of it. The clip rectangle is measured instead of the text,
        // since scrolled-out events still have positions beyond the visible area.
        if (in_list) {
            list_top = std::min(list_top, clipped.clip.min.y);
            list_bottom = std::max(list_bottom, clipped.clip.max.y);
        }
    }
    EXPECT_LE(right - left, kSummaryMaxWidth);
    ASSERT_TRUE(in_list);
    EXPECT_LE(list_bottom - list_top, kEventListMaxHeight);
    EXPECT_GT(list_bottom - list_top, kEventListMaxHeight - 1.0f);  // eight events overflow it
}

// The head with all four lines over two events, dark beside light, as the
// CPU renderer draws them.
TEST(DiagnosticsSummary, GoldenDarkAndLight) {
    constexpr gui::Vec2 kScreen{520, 360};
    const CollectedRenderDiagnostics snapshot = snapshot_of(2, 3, 4, true);
    gui::testing::Drawing drawing{"diagnostics_summary",
                                  orrin::testing::build_path(ORRIN_PLUGIN_GOLDENS),
                                  1.0f,
                                  gui::text_library_versions(),
                                  {}};
    for (const bool dark : {true, false}) {
        // A new harness for each theme keeps fonts, style and textures of the dark pass out of the
        // light one.
        gui::testing::Harness harness(kScreen);
        ulvar::kit::install_fonts(harness.ctx());
        harness.ctx().set_style(dark,
                                std::make_shared<const gui::Style>(dark ? gui::Style::dark() : gui::Style::light()));
        harness.ctx().set_theme_preference(dark ? gui::ThemePreference::Dark : gui::ThemePreference::Light);
        gui::TexturesDelta textures;
        const gui::FullOutput* out = nullptr;
        for (int i = 0; i < 3; ++i) {
            out = &harness.run_frame([&](gui::Context& ctx) {
                gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { diagnostics_summary(ui, snapshot, kCurrent); });
            });
            // A frame reports just the textures it sets, so those of all three frames are gathered
            // in order. The shapes come from the last frame but may use a texture set in the
            // first.
            for (const auto& set : out->textures_delta.set) textures.set.push_back(set);
        }
        drawing.cells.push_back(gui::testing::frame_cell(kScreen, 1.0f, out->shapes, std::move(textures)));
    }
    EXPECT_EQ(raster::testing::check_raster(drawing), "");
}

}  // namespace
}  // namespace orrin::plugin::panels::diagnostics
