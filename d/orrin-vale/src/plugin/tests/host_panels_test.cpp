/*
 * Runs the host panels in a headless window and the watch registry as a plain value, and checks
 * them against fixed texts and states. Panel tests build a HeadlessPanel around a drawing
 * callback, run a frame, then ask which texts were shown and which named elements were registered.
 * The callbacks capture their input by reference, so a test changes a field and must run another
 * frame before it looks again. Registry tests pass one WatchRegistry through a chain of toggles,
 * refreshes and prunes, so each step depends on the state left by the one before.
 */
#include <gtest/gtest.h>

#include <limits>

#include "headless_panel.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/plugin/view/panels/host_panels.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::view::panels {
namespace {

namespace gui = ulvar::gui;
using orrin::plugin::testing::HeadlessPanel;

const PanelTexts kEnglish = PanelTexts::for_language(0);

TEST(HostStatusStrip, RateTextIsTheShortestDecimal) {
    const struct {
        // An empty optional means the host gave no rate, and the text then carries no number at
        // all.
        std::optional<double> rate;
        const char* text;
    } cases[] = {
        {48000.0, "Host: 48000 Hz"}, {44100.5, "Host: 44100.5 Hz"},           {96000.125, "Host: 96000.125 Hz"},
        {0.1, "Host: 0.1 Hz"},       {std::nullopt, "Host rate unavailable"},
    };
    for (const auto& c : cases) EXPECT_EQ(host_rate_text(kEnglish, c.rate), c.text);
}

TEST(HostStatusStrip, ShowsStatusRateAndTheUnconfirmedStopAndOpensTheMenuOnASecondaryClick) {
    HostStatusStrip strip{.status = "Edit the circuit.", .rate = 44100.5, .stop_unconfirmed = false};
    bool menu = false;
    HeadlessPanel panel({600.0f, 120.0f}, [&](gui::Context& ctx, vale::workbench::NamedElementList& elements) {
        // The result is gathered with |= over the frames, so a click reported in one frame is
        // still visible to the check after later frames.
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { menu |= host_status_strip(ui, kEnglish, strip, &elements); });
    });
    panel.frame();
    EXPECT_TRUE(panel.shows("Edit the circuit."));
    EXPECT_TRUE(panel.shows("Host: 44100.5 Hz"));
    ASSERT_NE(panel.element("host-editor-status"), nullptr);

    // The strip now holds both a status and an unconfirmed stop. The warning takes the place of
    // the status text, which is why "Edit the circuit." must be gone although the field still
    // holds it.
    strip.rate.reset();
    strip.stop_unconfirmed = true;
    panel.frame();
    EXPECT_TRUE(panel.shows("Host rate unavailable"));
    EXPECT_TRUE(panel.shows("Observation stop is unconfirmed."));
    EXPECT_FALSE(panel.shows("Edit the circuit."));

    // The centre is copied out before more frames run, because the element record belongs to a
    // frame already drawn.
    const gui::Pos2 at = panel.element("host-editor-status")->interact_rect.center();
    using H = gui::testing::Harness;
    // A full primary click comes first and must leave the menu closed. Press and release go in
    // separate frames, so the strip is drawn once with the button down.
    panel.frame({H::move(at), H::press(at, gui::PointerButton::Primary)});
    panel.frame({H::release(at, gui::PointerButton::Primary)});
    EXPECT_FALSE(menu);
    panel.frame({H::press(at, gui::PointerButton::Secondary)});
    panel.frame({H::release(at, gui::PointerButton::Secondary)});
    EXPECT_TRUE(menu);
}

// Builds a selection with a single parameter tap. The node number is the one part that varies, so
// comparing selections tells which pane's request the registry holds.
WatchSelection selecting(std::uint32_t node) {
    WatchSelection s;
    s.source = 1;
    s.taps[0] = {.kind = WatchTap::Kind::Parameter, .node = node, .first = 0, .second = 0};
    return s;
}

TEST(WatchRegistry, TheFirstPaneDecidesAndANinthIsRefused) {
    const std::vector<std::uint64_t> views{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const WatchContext context{.watching = views, .observation = true, .source_current = true};
    WatchRegistry registry;
    // Each pane asks for a different node without force. Pane 1 finds an empty registry and sets
    // the selection; panes 2 to 8 join as clients and leave it alone.
    for (std::uint64_t pane = 1; pane <= 8; ++pane)
        ASSERT_TRUE(watch_toggle(registry, pane, {.selection = selecting(static_cast<std::uint32_t>(pane))}, context));
    EXPECT_EQ(registry.clients.size(), 8u);
    EXPECT_EQ(registry.selection, selecting(1));  // the others did not force
    const WatchRegistry eight = registry;

    // Force does not get round the limit of eight. The refusal has to come before a write to the
    // clients, the selection or the revision, so all three are compared with the copy.
    EXPECT_EQ(watch_toggle(registry, 9, {.selection = selecting(9), .force = true}, context).error(), kEightWatchPanes);
    EXPECT_EQ(registry.clients, eight.clients);
    EXPECT_EQ(registry.selection, eight.selection);
    EXPECT_EQ(registry.revision, eight.revision);

    // Asking again with nothing new changes nothing; forcing changes the selection.
    ASSERT_TRUE(watch_toggle(registry, 2, {.selection = selecting(2)}, context));
    // Pane 2 asks for node 2 while node 1 is stored. Without force that is no change, so the
    // revision must not move.
    EXPECT_EQ(registry.revision, eight.revision);
    ASSERT_TRUE(watch_toggle(registry, 2, {.selection = selecting(2), .force = true}, context));
    EXPECT_EQ(registry.selection, selecting(2));
    // A forced change costs exactly one revision.
    EXPECT_EQ(registry.revision, eight.revision + 1);

    // Refusals, each leaving the registry as it was.
    const WatchRegistry before = registry;
    // Pane 3 is already a client in these rows, so the limit of eight cannot be what refuses it.
    // Each row breaks one condition and expects the error that belongs to it.
    const struct {
        const char* name;
        WatchRequest request;
        WatchContext context;
        std::string_view error;
    } refused[] = {
        {"other track", {.selection = selecting(3), .other_track = true}, context, kOneSynthesisTrack},
        {"no observation",
         {.selection = selecting(3)},
         {.watching = views, .observation = false},
         kWaitingForSignalSource},
        {"other document",
         {.selection = selecting(3)},
         {.watching = views, .observation = true, .source_current = false},
         coordinator::kDocumentChanged},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(watch_toggle(registry, 3, c.request, c.context).error(), c.error);
        EXPECT_EQ(registry.revision, before.revision);
        EXPECT_EQ(registry.selection, before.selection);
    }
    // A pane that does not watch, or does not want to, is ignored.
    ASSERT_TRUE(watch_toggle(registry, 42, {.selection = selecting(42), .force = true}, context));
    // Both calls succeed although they change nothing: being ignored is not an error, even with
    // force set.
    ASSERT_TRUE(watch_toggle(registry, 3, {.selection = selecting(3), .want = false, .force = true}, context));
    EXPECT_EQ(registry.selection, before.selection);

    // Node 5 differs from the stored node 2, so this forced request needs a new revision. At the
    // largest 64-bit value the next one would wrap to 0 and repeat an old identity, so the call
    // must fail instead.
    registry.revision = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(watch_toggle(registry, 2, {.selection = selecting(5), .force = true}, context).error(),
              "editor revision identities exhausted");
}

TEST(WatchRegistry, ClosingTheLastPaneClearsTheSelectionAtTheNextRefresh) {
    std::vector<std::uint64_t> views{4, 7};
    WatchRegistry registry;
    ASSERT_TRUE(watch_toggle(registry, 4, {.selection = selecting(1)}, {.watching = views, .observation = true}));
    ASSERT_TRUE(watch_toggle(registry, 7, {.selection = selecting(2)}, {.watching = views, .observation = true}));

    // Pane 4 supplied the stored selection and now goes away. The selection belongs to the
    // registry and not to that pane, so pane 7 keeps watching node 1.
    views = {7};
    auto refresh = refresh_watch_clients(registry, views);
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->changed);
    EXPECT_FALSE(refresh->none_watching);
    EXPECT_EQ(registry.clients, std::vector<std::uint64_t>{7});
    EXPECT_EQ(registry.selection, selecting(1));  // the selection stays while a pane watches

    views.clear();
    refresh = refresh_watch_clients(registry, views);
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->changed && refresh->none_watching);
    EXPECT_EQ(registry.selection, WatchSelection{});
    EXPECT_FALSE(registry.active);
    // Once the selection is cleared, a pane that still asks for node 1 is told that nothing is
    // selected, and it no longer counts as registered.
    const auto view = watch_view(registry, 7, selecting(1));
    EXPECT_EQ(view.status, WatchViewStatus::NothingSelected);
    EXPECT_FALSE(view.registered);
}

TEST(WatchRegistry, TapsOnRemovedModulesArePrunedInOrder) {
    const std::vector<std::uint64_t> views{1};
    WatchRegistry registry;
    WatchSelection s;
    s.source = 1;
    s.taps[0] = {.kind = WatchTap::Kind::Parameter, .node = 3, .first = 1};
    s.taps[1] = {.kind = WatchTap::Kind::Output, .node = 9, .first = 0, .second = 1};  // removed module
    s.taps[2] = {.kind = WatchTap::Kind::Parameter, .node = 3, .first = 7};            // index past the count
    s.taps[3] = {.kind = WatchTap::Kind::Output, .node = 5, .first = 0, .second = 0};
    ASSERT_TRUE(watch_toggle(registry, 1, {.selection = s}, {.watching = views, .observation = true}));
    // Node 3 has parameter indexes 0 to 3 here, so the tap with first = 1 stays and the one with
    // first = 7 goes.
    const auto parameter = [](std::uint32_t node, std::uint8_t index) { return node == 3 && index < 4; };
    const auto output = [](std::uint32_t node, std::uint8_t, std::uint8_t) { return node == 5; };
    EXPECT_EQ(watch_view(registry, 1, s).status, WatchViewStatus::Current);
    const std::uint64_t revision = registry.revision;

    // The value inside the result says whether a tap was removed. Taps 1 and 3 keep their order
    // but close the gap: the old slots 0 and 3 end up in slots 0 and 1, and slot 2 is empty.
    ASSERT_TRUE(prune_watch_taps(registry, {parameter, output}).value());
    EXPECT_EQ(registry.revision, revision + 1);
    EXPECT_EQ(registry.selection.taps[0], s.taps[0]);
    EXPECT_EQ(registry.selection.taps[1], s.taps[3]);
    EXPECT_EQ(registry.selection.taps[2], WatchTap{});
    // The pane still shows the four taps it asked for, while the registry now holds two, so its
    // view lags behind until it takes up the pruned selection.
    EXPECT_EQ(watch_view(registry, 1, s).status, WatchViewStatus::NotYetCurrent);
    // A second prune with the same predicates finds nothing to drop and reports false.
    EXPECT_FALSE(prune_watch_taps(registry, {parameter, output}).value());

    const auto nothing = [](std::uint32_t, std::uint8_t) { return false; };
    const auto no_output = [](std::uint32_t, std::uint8_t, std::uint8_t) { return false; };
    // When the last taps go, the whole selection must equal a default one, so the source that was
    // set to 1 is checked as well as the taps.
    ASSERT_TRUE(prune_watch_taps(registry, {nothing, no_output}).value());
    EXPECT_EQ(registry.selection, WatchSelection{});
}

TEST(ImportSections, BothSectionsRegisterAndAutomationOpensOnlyWhenItNeedsAttention) {
    // Automation opens for either of two reasons: the attention flag, or more than 1024 bindable
    // targets. The last two rows sit on each side of that limit, 1024 closed and 1025 open.
    const struct {
        bool attention;
        std::uint64_t targets;
        bool open;
    } cases[] = {{false, 10, false}, {true, 10, true}, {false, 1024, false}, {false, 1025, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targets);
        // Each row gets its own panel, so a section opened in one row cannot carry over into the
        // next.
        HeadlessPanel panel({500.0f, 400.0f}, [&](gui::Context& ctx, vale::workbench::NamedElementList& elements) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                import_sections(ui, kEnglish,
                                {.automation_needs_attention = c.attention,
                                 .bindable_targets = c.targets,
                                 .preview = [](gui::Ui& body) { gui::label(body, "preview body"); },
                                 .automation = [](gui::Ui& body) { gui::label(body, "automation body"); }},
                                &elements);
            });
        });
        panel.frame();
        EXPECT_TRUE(panel.shows("Preview circuit"));
        EXPECT_TRUE(panel.shows("preview body"));
        EXPECT_TRUE(panel.shows("Host automation"));
        EXPECT_EQ(panel.shows("automation body"), c.open);
        // The ids and toggles must be registered for a closed section too, since that is how it
        // can be found and opened.
        for (const char* id : {"host-import-preview", "host-import-preview-toggle", "host-import-automation",
                               "host-import-automation-toggle"})
            EXPECT_NE(panel.element(id), nullptr) << id;
    }
}

TEST(ImportSections, TheAutomationSummaryShowsTheCandidatesCountsAndTheHostChange) {
    // Three new IDs are required and two are free, so the shortage is on show. The unused count of
    // 2 feeds two lines, "2 unused parameter IDs" and "2 available", and the choices are still
    // drawn below them.
    ImportSummary summary{.exposed = 12, .hidden = 3, .retired = 1, .unused_ids = 2, .required = 3};
    HeadlessPanel panel({700.0f, 400.0f}, [&](gui::Context& ctx, vale::workbench::NamedElementList&) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            host_automation_summary(ui, kEnglish, summary, [](gui::Ui& body) { gui::label(body, "choices"); });
        });
    });
    panel.frame();
    for (const char* line : {"Host automation", "12 exposed \u00b7 3 hidden \u00b7 1 retired", "2 unused parameter IDs",
                             "Hiding keeps the parameter ID reserved for the same target.",
                             "Apply reloads the sound; playing notes and tails stop.",
                             "New parameter IDs: 3 required \u00b7 2 available", "choices"})
        EXPECT_TRUE(panel.shows(line)) << line;
    const char* changed = "The host changed. The old choices were cancelled; review the current targets and policy.";
    // The notice must be absent first; otherwise its presence after the flag is set would prove
    // nothing.
    EXPECT_FALSE(panel.shows(changed));
    summary.host_changed = true;
    panel.frame();
    EXPECT_TRUE(panel.shows(changed));
}

}  // namespace
}  // namespace orrin::plugin::view::panels
