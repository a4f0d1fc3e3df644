/*
 * Draws the render diagnostics section headlessly and checks it through the names in the
 * accessibility output, plus the text functions behind it. Events are built by hand by two
 * helpers, and a small frame driver holds the section's inputs as public fields: a test changes a
 * field, and the next query draws a new frame with it. What is shown depends on three things
 * together: the retained events, the health entry naming the latest failure, and the session
 * revision the editor considers current. The last test compares rendered pixels with a stored
 * image.
 */
#include "orrin/plugin/diagnostics/presentation.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orrin/raster/testing/frames.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"

namespace orrin::plugin::diagnostics {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using service::editor::OutputScope;
using synth_host::FaultCause;
using synth_host::PhaseFault;
using synth_host::RenderFault;

// Owner 7, number 3. Headings print the number alone, as "session 3", while the copied text prints
// both.
constexpr SessionRevision kCurrent{7, 3};

// A fault with no voice, node or lane, which is why its place reads "Source". It stopped after 16
// of 128 frames. Counters 0, 1 and 4 are what the section prints as source frames, candidates and
// components, so 512, 9 and 4 turn up again in the expected texts.
RenderFaultEvent event_of(std::uint64_t ordinal, SessionRevision scope = kCurrent) {
    RenderFaultEvent event;
    event.ordinal = ordinal;
    event.scope = scope;
    event.requested = 128;
    event.completed = 16;
    RenderFault fault;
    fault.offset = 16;
    fault.generation = 2;
    fault.cause.kind = FaultCause::Kind::SourceRejected;
    event.fault = fault;
    event.work.counters[0] = 512;
    event.work.counters[1] = 9;
    event.work.counters[4] = 4;
    return event;
}

// Events 1..n of the current sound, the newest one active.
CollectedRenderDiagnostics snapshot_of(std::uint64_t events) {
    CollectedRenderDiagnostics s;
    s.status = {kCurrent, kCurrent, kCurrent};
    s.health = {events, events != 0, 0, false};
    for (std::uint64_t i = 0; i < events; ++i) s.events[i] = event_of(i + 1);
    s.retained = events;
    s.output_scope = OutputScope{};
    return s;
}

class SectionFrames {
public:
    // Fonts go in before the first frame, because the section's text is laid out with them.
    SectionFrames() { ulvar::kit::install_fonts(harness_.ctx()); }

    std::optional<CollectedRenderDiagnostics> snapshot;
    std::optional<SessionRevision> current = kCurrent;
    bool unavailable = false;

    bool in_menu = false;  // drawn in a menu's body

    // Draws one frame with the present field values and collects what it copied to the clipboard.
    // The copied texts add up over frames, so the one from a click is still there after the frames
    // that follow it.
    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        const gui::FullOutput& out = harness_.run_frame(std::move(events), [&](gui::Context& ctx) {
            // The list is filled anew by each frame. Without the clear, an element from an earlier
            // frame would still be found after the section has stopped drawing it.
            elements_.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                if (!in_menu) {
                    render_diagnostics_section(ui, snapshot ? &*snapshot : nullptr, current, unavailable, &elements_);
                    return;
                }
                // Builds a menu body directly, without opening a real menu, so the section sees
                // the Menu kind of its surroundings and picks its layout for that.
                ui.scope(gui::UiBuilder{.kind = gui::UiKind::Menu, .menu = gui::MenuConfig{false}}, [&](gui::Ui& menu) {
                    render_diagnostics_section(menu, snapshot ? &*snapshot : nullptr, current, unavailable, &elements_);
                });
            });
        });
        for (const auto& command : out.platform.commands) {
            if (const auto* copy = std::get_if<gui::command::CopyText>(&command)) copied.push_back(copy->text);
        }
        return out;
    }

    // The texts of the frame's labels, headers and buttons, in drawing order.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const gui::AccessNode& node : frame().platform.accessibility) out.push_back(node.name);
        return out;
    }
    bool shows(std::string_view text) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Where the text stands among the frame's texts (its count when absent).
    std::size_t position(std::string_view text) {
        const auto all = texts();
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), text) - all.begin());
    }
    // Looks at text shapes alone and wants an exact color match, so a box or line in the same
    // color does not count.
    bool draws_in(gui::Color32 color) {
        const gui::FullOutput& out = frame();
        return std::any_of(out.shapes.begin(), out.shapes.end(), [&](const gui::ClippedShape& clipped) {
            const auto* text = std::get_if<gui::TextShape>(&clipped.shape.kind);
            return text != nullptr && text->color == color;
        });
    }
    // Answers from the last frame drawn and draws none itself, so a caller has to run a frame
    // first. Null when the section did not record the name.
    const vale::workbench::ElementRecord* element(std::string_view name) const { return elements_.find(name); }

    // The first frame brings the element's position up to date with the present fields. Press and
    // release come in separate frames, as from a real pointer, and a last frame runs without
    // input. The ASSERT leaves this helper only; the calling test goes on with the failure
    // recorded.
    void click(std::string_view name) {
        frame();
        const auto* found = element(name);
        ASSERT_NE(found, nullptr) << name;
        const gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frame();
    }
    void hover(std::string_view name) {
        frame();
        const auto* found = element(name);
        ASSERT_NE(found, nullptr) << name;
        frame({Harness::move(found->interact_rect.center())});
        // Idle frames with the pointer at rest, to give the hover text time to appear. The pointer
        // stays there, so the frame drawn by the next query still shows it.
        for (int i = 0; i < 20; ++i) frame();
    }

    std::vector<std::string> copied;

private:
    Harness harness_;
    vale::workbench::NamedElementList elements_;
};

TEST(RenderDiagnosticsSection, ShownOnlyWithSomethingToReport) {
    SectionFrames frames;
    EXPECT_TRUE(frames.texts().empty());
    frames.unavailable = true;
    EXPECT_EQ(frames.texts(), (std::vector<std::string>{"Host render diagnostics unavailable"}));

    frames.unavailable = false;
    frames.snapshot = snapshot_of(0);
    EXPECT_TRUE(frames.texts().empty());
    EXPECT_EQ(frames.element(kRenderDiagnosticsElement), nullptr);

    // Evicted events alone are enough for the section to appear. Its heading counts the events
    // still held, so it reads 0 and not 5.
    frames.snapshot->evicted = 5;
    EXPECT_EQ(frames.texts(), (std::vector<std::string>{"Render events (0)"}));
    EXPECT_NE(frames.element(kRenderDiagnosticsElement), nullptr);

    frames.unavailable = true;
    // With a snapshot at hand the notice says that the last observation is shown, unlike the
    // shorter one above, where there was nothing to show.
    const auto texts = frames.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Host render diagnostics unavailable; showing the last observation.");
}

TEST(RenderDiagnosticsSection, ActiveFaultOfTheCurrentSound) {
    SectionFrames frames;
    frames.snapshot = snapshot_of(3);
    const std::string line = "Rendering stopped: Source \u00b7 16/128 frames \u00b7 numerical source failure";
    EXPECT_TRUE(frames.shows(line));
    EXPECT_TRUE(frames.draws_in({255, 128, 128, 255}));
    // Newest first. All three events carry the same session, but just the one that health names as
    // latest is called the current sound; the other two are history.
    EXPECT_LT(frames.position("#3, session 3 (current sound) \u00b7 Source \u00b7 16/128 frames"),
              frames.position("#2, session 3 (history) \u00b7 Source \u00b7 16/128 frames"));
    EXPECT_TRUE(frames.shows("#1, session 3 (history) \u00b7 Source \u00b7 16/128 frames"));
    EXPECT_TRUE(frames.shows("Render events (3)"));
    // The generation and offset come from the fault that event_of builds. Offset 16 is where the
    // 16 completed frames end.
    EXPECT_TRUE(frames.shows(
        "track 0 generation 2 at host offset 16: instrument render failed: instrument source rejected the frame"));
    EXPECT_TRUE(frames.shows("Attempted source frames: 512 \u00b7 candidates: 9 \u00b7 components: 4"));
    // The event's revision equals the current one, so the note about another session must be
    // missing.
    EXPECT_FALSE(frames.shows("This event belongs to a different sound session; its node address is historical."));

    frames.hover("host-render-diagnostics:health");
    EXPECT_TRUE(
        frames.shows("Source health from the last host poll. Accepted sound edits remain committed; this is "
                     "not an edit rejection."));
}

TEST(RenderDiagnosticsSection, AfterTheSessionMovedOn) {
    SectionFrames frames;
    frames.snapshot = snapshot_of(2);
    // The session moves to number 4 while the events keep number 3. Health still names event 2 as
    // active, so the line has to speak of the previous sound, not claim that the new one stopped.
    frames.snapshot->status = {{7, 4}, {7, 4}, SessionRevision{7, 4}};
    frames.current = SessionRevision{7, 4};
    EXPECT_TRUE(frames.shows("Previous sound stopped: Source \u00b7 16/128 frames \u00b7 numerical source failure"));
    const std::size_t latest =
        frames.position("#2, session 3 (previous sound, latest failure) \u00b7 Source \u00b7 16/128 frames");
    const std::size_t note =
        frames.position("This event belongs to a different sound session; its node address is historical.");
    EXPECT_LT(latest, note);
    // Needed because an absent note would be placed at the size of the list and still pass the
    // check above.
    EXPECT_LT(note, frames.texts().size());

    // Without an editor session nothing is the current sound.
    frames.snapshot = snapshot_of(1);
    // The snapshot's own status still matches the event here; what decides is the revision handed
    // in by the editor, and with none no event can match it.
    frames.current.reset();
    EXPECT_TRUE(frames.shows("Previous sound stopped: Source \u00b7 16/128 frames \u00b7 numerical source failure"));
}

TEST(RenderDiagnosticsSection, HealthLinesWithoutALatestFailure) {
    SectionFrames frames;
    frames.snapshot = snapshot_of(2);
    // No ordinal to look up, so the stop is reported without its cause and both events fall back
    // to history. The next case reaches the same line by another way: ordinal 9 is named, but the
    // window holds just 1 and 2.
    frames.snapshot->health = {0, true, 0, true};  // exhausted
    EXPECT_TRUE(frames.shows("Rendering stopped \u00b7 current receipt unavailable"));
    EXPECT_TRUE(frames.shows("#2, session 3 (history) \u00b7 Source \u00b7 16/128 frames"));
    EXPECT_TRUE(frames.shows("#1, session 3 (history) \u00b7 Source \u00b7 16/128 frames"));

    frames.snapshot->health = {9, true, 0, false};  // evicted from the window
    EXPECT_TRUE(frames.shows("Rendering stopped \u00b7 current receipt unavailable"));
    // Event 2 is present but no longer active, so the line tells of recovery and the color of an
    // active fault is gone.
    frames.snapshot->health = {2, false, 0, false};
    EXPECT_TRUE(frames.shows("Source rendering recovered"));
    EXPECT_FALSE(frames.draws_in({255, 128, 128, 255}));
}

TEST(RenderDiagnosticsSection, InsideAMenuTheEventsAreASubmenu) {
    SectionFrames frames;
    frames.snapshot = snapshot_of(2);
    frames.in_menu = true;
    const std::string heading = "#2, session 3 (current sound) \u00b7 Source \u00b7 16/128 frames";
    // The submenu is closed until its button is used, so the event headings are not among the
    // drawn texts; what is drawn is one entry with the button role.
    EXPECT_FALSE(frames.shows(heading));
    const auto& out = frames.frame();
    const auto entry = std::find_if(out.platform.accessibility.begin(), out.platform.accessibility.end(),
                                    [](const gui::AccessNode& node) { return node.name == "Render events (2)"; });
    ASSERT_NE(entry, out.platform.accessibility.end());
    EXPECT_EQ(entry->role, gui::Role::Button);
}

TEST(RenderDiagnosticsSection, CopyPutsTheFiveLinesOnTheClipboard) {
    SectionFrames frames;
    frames.snapshot = snapshot_of(2);
    // A reference into the snapshot being drawn, so these changes reach the next frame. Voice,
    // node and lane each add an "at" part to the fault's line, in that order.
    RenderFaultEvent& event = *frames.snapshot->events[0];
    event.fault->voice = 5;
    event.fault->node = 12;
    event.fault->lane = 1;
    event.work.overflowed = true;
    // The number in the element's name is the event's ordinal. Ordinal 1 sits in slot 0, the one
    // changed above, and is a history event here, so copying is not limited to the latest one.
    frames.click("host-render-event:1:copy");
    ASSERT_EQ(frames.copied.size(), 1u);
    const std::string expected =
        "Render event 1\n"
        "Session: SessionRevision { owner: 7, number: 3 }\n"
        "Accepted/requested: 16/128\n"
        "track 0 generation 2 at host offset 16: instrument render failed at voice 5 at node 12 at lane 1: "
        "instrument source rejected the frame\n"
        "Attempted work: RenderWork { source_frames: 512, candidate_panels: 9, stable_panels: 0, boundary_panels: 0, "
        "component_attempts: 4, taylor_preparation_failures: 0, taylor_preflight_refinements: 0, "
        "taylor_completion_attempts: 0, taylor_completion_failures: 0, reader_hull_calls: 0, "
        "boundary_admitted_panels: 0, zero_components: 0, affine_attempts: 0, affine_component_attempts: 0, "
        "affine_admitted_intervals: 0, affine_harmonics: 0, affine_series_terms: 0, reader_affine_attempts: 0, "
        "reader_cell_pieces: 0, reader_cell_boundaries: 0, reader_affine_admitted_intervals: 0, "
        "reader_polynomial_attempts: 0, reader_polynomial_component_evaluations: 0, "
        "reader_polynomial_radius_evaluations: 0, reader_polynomial_admitted_panels: 0, "
        "reader_polynomial_fallbacks: 0, derivative_anchor_builds: 0, derivative_anchor_shifts: 0, "
        "derivative_anchor_completion_attempts: 0, derivative_anchor_fallbacks: 0, overflowed: true, "
        "reader_moment_blocks: 0, reader_moment_cells: 0, reader_moment_fallbacks: 0 }";
    EXPECT_EQ(frames.copied[0], expected);
    // The button copies exactly what event_details returns; the literal above pins the wording and
    // this check the connection.
    EXPECT_EQ(frames.copied[0], event_details(event));
}

TEST(RenderDiagnosticsText, SummariesAndCauseWords) {
    RenderFaultEvent event = event_of(1);
    event.completed = 0;
    event.fault->offset = 0;
    EXPECT_EQ(fault_summary(event), "Source \u00b7 0/128 frames");
    // A known node replaces "Source" in the summary. It stays set for the rest of the test, which
    // is why the last expected text says "at node 12".
    event.fault->node = 12;
    EXPECT_EQ(fault_summary(event), "Node 12 \u00b7 0/128 frames");

    const auto integration = [](synth_host::EnclosureFailure failure) {
        FaultCause cause{FaultCause::Kind::Phase, {}, {}, {}};
        cause.phase.kind = PhaseFault::Kind::Integration;
        cause.phase.failure = failure;
        return cause;
    };
    const auto phase = [](PhaseFault::Kind kind) {
        FaultCause cause{FaultCause::Kind::Phase, {}, {}, {}};
        cause.phase.kind = kind;
        return cause;
    };
    using F = synth_host::EnclosureFailure;
    // An integration failure is worded by its own kind: the three exhausted budgets share one
    // phrase, and the depth, precision and accuracy limits another. Causes without a phrase of
    // their own read "numerical source failure", so a new kind of cause needs a row here.
    const struct {
        FaultCause cause;
        std::string_view words;
    } cases[] = {
        {integration(F::WorkBudgetExceeded), "numerical work limit"},
        {integration(F::ComponentBudgetExceeded), "numerical work limit"},
        {integration(F::BoundaryBudgetExceeded), "numerical work limit"},
        {integration(F::DepthLimit), "requested precision unavailable"},
        {integration(F::PrecisionFloor), "requested precision unavailable"},
        {integration(F::AccuracyNotMet), "requested precision unavailable"},
        {phase(PhaseFault::Kind::UnsupportedArithmetic), "unsupported arithmetic mode"},
        {{FaultCause::Kind::WavetablePreparation, {}, synth_host::PreparationFailure::ReaderPreparation, {}},
         "source preparation failed"},
        {{FaultCause::Kind::NonfiniteSample, {}, {}, {}}, "nonfinite source output"},
        {{FaultCause::Kind::WorkOverflow, {}, {}, {}}, "work counter overflow"},
        {integration(F::InvalidInterval), "numerical source failure"},
        {integration(F::InvalidTrajectory), "numerical source failure"},
        {integration(F::NonfiniteEnclosure), "numerical source failure"},
        {phase(PhaseFault::Kind::LookupRateMismatch), "numerical source failure"},
        {phase(PhaseFault::Kind::Prefilter), "numerical source failure"},
        {phase(PhaseFault::Kind::Return), "numerical source failure"},
        {phase(PhaseFault::Kind::Bounds), "numerical source failure"},
        {{FaultCause::Kind::SourceRejected, {}, {}, {}}, "numerical source failure"},
        {{FaultCause::Kind::SourceProgram, {}, {}, synth_host::SourceProgramFailure::CursorCommit},
         "numerical source failure"},
    };
    for (const auto& c : cases) {
        event.fault->cause = c.cause;
        EXPECT_EQ(cause_words(event), c.words);
        // Every cause has its source's own text after the fault's.
        EXPECT_TRUE(fault_text(*event.fault).ends_with(": " + source_error_of(c.cause).message()));
    }
    event.fault->cause = {FaultCause::Kind::SourceProgram, {}, {}, synth_host::SourceProgramFailure::CursorCommit};
    EXPECT_EQ(fault_text(*event.fault),
              "track 0 generation 2 at host offset 0: instrument render failed at node 12: source program refused the "
              "block: source program cursor rejected its applied prefix");
}

TEST(RenderDiagnosticsTextDeathTest, AnEventWithoutItsFaultStops) {
    RenderFaultEvent event = event_of(1);
    event.fault.reset();
    // An event without a fault breaks the precondition of fault_summary, which ends the process
    // instead of returning a text. The death test runs the call in a child process and matches the
    // message it leaves.
    EXPECT_DEATH(fault_summary(event), "validated source receipt");
}

TEST(RenderDiagnosticsSection, PreparingNoticeIsTheCatalogsText) {
    static constexpr ulvar::kit::CatalogEntry kChinese[] = {
        {kPreparingNoticeKey, "正在准备声音。当前声音会继续播放。"}};
    static const ulvar::kit::LanguageTable kTables[] = {{kChinese, ulvar::kit::Language::ChineseSimplified}};
    // The first catalog has a Chinese table and gives the translation. The second has no tables,
    // so the key itself is shown, which is why the key has to be readable English.
    for (const auto& [catalog, expected] :
         {std::pair{ulvar::kit::Catalog{{}, kTables, ulvar::kit::Language::ChineseSimplified},
                    std::string_view("正在准备声音。当前声音会继续播放。")},
          std::pair{ulvar::kit::Catalog{{}, {}, ulvar::kit::Language::English}, kPreparingNoticeKey}}) {
        Harness harness;
        std::vector<std::string> names;
        const auto& out = harness.run_frame([&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { preparing_notice(ui, catalog); });
        });
        for (const auto& node : out.platform.accessibility) names.push_back(node.name);
        EXPECT_EQ(names, (std::vector<std::string>{std::string(expected)}));
    }
}

// Three events of the current sound, the newest active, as the CPU renderer
// draws the host panel.
TEST(RenderDiagnosticsSection, GoldenWithThreeEvents) {
    constexpr gui::Vec2 kScreen{640, 400};
    Harness harness(kScreen);
    ulvar::kit::install_fonts(harness.ctx());
    const std::optional<CollectedRenderDiagnostics> snapshot = [] {
        CollectedRenderDiagnostics s = snapshot_of(3);
        // The three events are made different so that the image covers more than one form: event 1
        // has a node and an older session, event 2 a voice and another cause, and event 3 stays
        // plain and active.
        s.events[0]->fault->node = 12;
        s.events[1]->fault->voice = 4;
        s.events[1]->fault->cause = {FaultCause::Kind::NonfiniteSample, {}, {}, {}};
        s.events[0]->scope = {7, 2};
        return s;
    }();
    gui::TexturesDelta textures;
    const gui::FullOutput* out = nullptr;
    // Several frames let the layout settle before the last one is compared. Textures are reported
    // as changes per frame, so they are gathered from all three; the shapes of the last frame may
    // use glyphs that were uploaded in the first.
    for (int i = 0; i < 3; ++i) {
        out = &harness.run_frame([&](gui::Context& ctx) {
            gui::CentralPanel().show(
                ctx, [&](gui::Ui& ui) { render_diagnostics_section(ui, &*snapshot, kCurrent, false, nullptr); });
        });
        for (const auto& set : out->textures_delta.set) textures.set.push_back(set);
    }
    gui::testing::Drawing drawing{"render_diagnostics_section",
                                  orrin::testing::build_path(ORRIN_PLUGIN_GOLDENS),
                                  1.0f,
                                  gui::text_library_versions(),
                                  {}};
    drawing.cells.push_back(gui::testing::frame_cell(kScreen, 1.0f, out->shapes, std::move(textures)));
    // An empty string means the drawing agrees with the stored one; otherwise the text says what
    // differs.
    EXPECT_EQ(raster::testing::check_raster(drawing), "");
}

}  // namespace
}  // namespace orrin::plugin::diagnostics
