/*
 * Checks the host automation panel from its data up to its pixels. The view-building and
 * synchronisation functions are called directly, while the panel itself is drawn headless, clicked
 * by element name and read back through its texts, enabled states and queued requests.
 * PanelFixture owns the view, the panel state and the request list and hands them to each frame,
 * so a test changes a member and draws again to see the effect. Ticked choices wait in the panel
 * state apart from the document, and a new document revision replaces them, with a notice if they
 * differ from what it brings.
 */
#include "orrin/plugin/panels/host_automation/panel.hpp"
#include "orrin/testing/build_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "headless_panel.hpp"
#include "live_fixture.hpp"
#include "orrin/raster/testing/frames.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/vale/ui/setup.hpp"

namespace orrin::plugin::panels::host_automation {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using synth_host::State;
using vale::workbench::ElementRecord;

// A real host document: the host runtime's small sound (a VCA as node 1,
// macro 0, an output gain) with VCAs up to node `vcas`, every slot vacant.
State host_state(std::uint32_t vcas) {
    State state = synth_host::live_fixture_state();
    // Node 1 comes with the fixture, so numbering starts at 2 and a count of 0 or 1 adds nothing.
    // Each copy needs its own id, since it starts with that of the front node.
    for (std::uint32_t i = 2; i <= vcas; ++i) {
        synth::NodeSpec vca = state.patch.nodes.front();
        vca.id = synth::NodeId{i};
        state.patch.nodes.push_back(vca);
    }
    // The version follows from the content, so it is worked out after the nodes are in place; a
    // caller that goes on to change the bindings has to do it again.
    state.version = synth_host::required_state_version(state);
    return state;
}

// The drawing lambda captures this before the fixture's own members exist. That works because the
// base constructor only stores it; the members are read when a frame is drawn, after construction.
// A copied fixture would still draw the first one's members.
struct PanelFixture : plugin::testing::HeadlessPanel {
    explicit PanelFixture(HostExposureView v, gui::Vec2 screen = {520.0f, 1000.0f})
        : HeadlessPanel(
              screen,
              [this](gui::Context& ctx, vale::workbench::NamedElementList& list) {
                  gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                      const HostAutomationFrame f{&view, PanelTexts::for_context(ctx), edits_locked, selected, height};
                      draw_host_automation_panel(ui, f, state, {&requests, &list});
                  });
              }),
          view(std::move(v)) {}

    void settle() { HeadlessPanel::settle(3); }
    std::string first_named(std::string_view prefix) const {
        const auto names = named(prefix);
        return names.empty() ? std::string() : names.front();
    }
    // Counts the rows that the last frame registered, which for a long list is fewer than the rows
    // that match.
    std::size_t rows_registered() const { return named("host-automation-target:").size(); }

    HostExposureView view;
    HostAutomationPanelState state;
    // Requests pile up across frames, since the fixture neither empties the list nor carries them
    // out; a test sees the view change only when it edits the view itself.
    std::vector<ExposureRequest> requests;
    bool edits_locked = false;
    std::optional<std::uint32_t> selected;
    float height = 900.0f;
};

// ASSERT macros cannot be used in a function that returns a value, so a failure is recorded here
// and an empty view returned; the calling test goes on with that.
HostExposureView view_of(const State& state, SessionRevision revision = {1, 1}) {
    const auto slots = synth_host::host_state_slot_counts(state);
    if (!slots) {
        ADD_FAILURE() << slots.error().message();
        return {};
    }
    auto view = host_exposure_view(state, *slots, revision, false, false);
    if (!view) {
        ADD_FAILURE() << view.error().message();
        return {};
    }
    return std::move(*view);
}

// A row's state follows from its two slots: in the view below, 3 and 3 is exposed, none and 17 is
// hidden with its slot kept, and none and none is private.
ExposureRow row(std::string label, HostTarget target, std::optional<std::uint16_t> exposed,
                std::optional<std::uint16_t> reserved) {
    return {std::move(label), exposed, reserved, target};
}

// A small hand-made view: an exposed macro, a hidden global, a private macro
// and parameters of modules 3 and 7.
HostExposureView small_view() {
    HostExposureView view;
    const synth::ParameterId gain = synth_host::vca_descriptor().parameter;
    view.rows = {
        row("Brightness", HostTarget::macro(0), 3, 3),
        row("Attack", HostTarget::global(0), std::nullopt, 17),
        row("Width", HostTarget::macro(1), std::nullopt, std::nullopt),
        row("VCA gain", HostTarget::parameter({synth::NodeId{3}, gain}), std::nullopt, std::nullopt),
        row("Other gain", HostTarget::parameter({synth::NodeId{7}, gain}), std::nullopt, std::nullopt),
    };
    // These counts are set by hand and have to agree with the rows above. The single unused ID
    // lets one private target be exposed and makes a second one go over the limit.
    view.exposed = 1;
    view.hidden = 1;
    view.unused_ids = 1;
    view.revision = {1, 1};
    view.policy = NewTargetPolicy::Manual;
    return view;
}

TEST(HostAutomationPanel, ExposureViewOfARealDocument) {
    // The VCA of node 1 bound at slot 3, macro 0 hidden with slot 17 kept.
    State state = host_state(2);
    state.bindings[3] = HostTarget::parameter(synth_host::vca_key());
    state.dormant_bindings.push_back({17, HostTarget::macro(0), std::bit_cast<std::uint64_t>(0.5),
                                      std::bit_cast<std::uint64_t>(0.5), synth_host::NormalizationLaw::macro(false)});
    state.version = synth_host::required_state_version(state);
    const HostExposureView view = view_of(state, {4, 9});
    EXPECT_EQ(view.revision, (SessionRevision{4, 9}));
    // The bound slot 3 and the dormant slot 17 each use up an ID, which leaves 1024 - 2 = 1022.
    EXPECT_EQ(view.unused_ids, 1022u);
    EXPECT_EQ(view.exposed, 1u);
    EXPECT_EQ(view.hidden, 1u);
    EXPECT_EQ(view.retired, 0u);
    for (const ExposureRow& r : view.rows) {
        if (r.target == HostTarget::macro(0)) {
            EXPECT_EQ(r.exposed_slot, std::nullopt);
            EXPECT_EQ(r.reserved_slot, 17u);
            EXPECT_EQ(r.label, "Macro 1 \u00b7 Brightness");  // the target's title
        }
        if (r.target == HostTarget::parameter(synth_host::vca_key())) {
            EXPECT_EQ(r.exposed_slot, 3u);
        }
    }
    // Every bindable target, each as a distinct row.
    EXPECT_GT(view.rows.size(), 2u + 1u + 19u);
    std::vector<std::string> texts;
    for (const ExposureRow& r : view.rows) texts.push_back(target_text(r.target));
    // Sorting puts equal texts side by side, so adjacent_find meets any duplicate.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "m:0"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "g:19"), texts.end());
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("e:1:"); }),
              texts.end())
        << ::testing::PrintToString(texts);
}

// Parameter code 0 ignores its index byte, so 0 and 9 name the same target and have to give the
// same hash and text; code 171 uses it, so 2 and 3 must give different texts. Unequal hashes for
// equal targets would break lookups in a hashed set.
TEST(HostAutomationPanel, TargetTextAndHashFollowTargetIdentity) {
    const auto indexed = synth::ParameterId::from_bytes(171, 2).value();
    const auto indexed_other = synth::ParameterId::from_bytes(171, 3).value();
    const auto scalar = synth::ParameterId::from_bytes(0, 0).value();
    const auto scalar_noise = synth::ParameterId::from_bytes(0, 9).value();
    const HostTarget a = HostTarget::parameter({synth::NodeId{5}, scalar});
    const HostTarget b = HostTarget::parameter({synth::NodeId{5}, scalar_noise});
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash_target(a), hash_target(b));  // the ignored index byte
    EXPECT_EQ(target_text(a), target_text(b));
    EXPECT_NE(target_text(HostTarget::parameter({synth::NodeId{5}, indexed})),
              target_text(HostTarget::parameter({synth::NodeId{5}, indexed_other})));
    EXPECT_EQ(target_text(a), "p:5:" + std::string(scalar.text().view()));
    EXPECT_EQ(target_text(HostTarget::macro(12)), "m:12");
    EXPECT_EQ(target_text(HostTarget::global(7)), "g:7");
    const ExposureRow r1{"one", 1, std::nullopt, HostTarget::macro(2)};
    const ExposureRow r2{"two", std::nullopt, 4, HostTarget::macro(2)};
    // Rows compare and hash by target alone; these two differ in label and in both slots.
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(ExposureRowHash{}(r1), ExposureRowHash{}(r2));
}

// The four steps, from a clean start; `choose` edits pending between the
// first frame and the document's next revision.
TEST(HostAutomationPanel, SynchronisationDropsUnappliedChoicesWhenTheDocumentMovesOn) {
    const HostExposureView first = small_view();
    HostExposureView next = first;
    next.revision = {1, 2};
    struct Case {
        const char* name;
        void (*choose)(HostAutomationPanelState&);
        bool same_revision;
        bool host_changed;
        bool keeps_choice;
    };
    const Case cases[] = {
        {"no choices, new revision", [](HostAutomationPanelState&) {}, false, false, false},
        {"a choice, same revision", [](HostAutomationPanelState& s) { s.pending.insert(HostTarget::macro(1)); }, true,
         false, true},
        {"a choice, new revision", [](HostAutomationPanelState& s) { s.pending.insert(HostTarget::macro(1)); }, false,
         true, false},
        {"a policy choice, new revision",
         [](HostAutomationPanelState& s) { s.pending_policy = NewTargetPolicy::Automatic; }, false, true, false},
        {"a choice the host made too",
         [](HostAutomationPanelState& s) {
             // The choice ends as macro 1 alone, which is the exposure that the host's revision
             // brings below.
             s.pending.erase(HostTarget::macro(0));
             s.pending.insert(HostTarget::macro(1));
         },
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostExposureView moved = next;
        if (std::string_view(c.name) == "a choice the host made too") {
            // Brightness, macro 0, loses its slot and Width, macro 1, gains slot 5. The document
            // now exposes just what was chosen, so although the revision is new there is no lost
            // choice to report.
            moved.rows[0].exposed_slot.reset();
            moved.rows[2].exposed_slot = 5;
        }
        HostAutomationPanelState state;
        synchronise_host_automation(state, first);
        EXPECT_TRUE(state.initialised);
        // The first synchronisation starts the choices from the document: of the small view's rows
        // only macro 0 has an exposed slot.
        EXPECT_EQ(state.pending, TargetSet{HostTarget::macro(0)});
        EXPECT_EQ(state.pending_policy, NewTargetPolicy::Manual);
        c.choose(state);
        const TargetSet chosen = state.pending;
        synchronise_host_automation(state, c.same_revision ? first : moved);
        EXPECT_EQ(state.host_changed, c.host_changed);
        if (c.keeps_choice) {
            EXPECT_EQ(state.pending, chosen);
        } else {
            EXPECT_EQ(state.pending, state.baseline);
            EXPECT_EQ(state.pending_policy, moved.policy);
        }
        EXPECT_EQ(state.synced_revision, c.same_revision ? first.revision : moved.revision);
    }

    // Reset keeps the search, chip and tab, and re-initialises on the next frame.
    HostAutomationPanelState state;
    synchronise_host_automation(state, first);
    // Raised by hand so that the reset has a notice to clear.
    state.host_changed = true;
    state.search = "gain";
    state.tab = InspectorTab::HostAutomation;
    reset_host_automation_panel(state);
    EXPECT_FALSE(state.initialised);
    EXPECT_TRUE(state.pending.empty() && state.baseline.empty());
    EXPECT_FALSE(state.host_changed);
    EXPECT_EQ(state.search, "gain");
    EXPECT_EQ(state.tab, InspectorTab::HostAutomation);
}

TEST(HostAutomationPanel, HostChangeNoticeOnlyOverUnappliedChoices) {
    PanelFixture f(small_view());
    f.settle();
    EXPECT_FALSE(f.shows(kHostChangedNotice));
    // Without local choices the next revision raises nothing.
    f.view.revision = {1, 2};
    f.frame();
    EXPECT_FALSE(f.shows(kHostChangedNotice));
    // The click leaves macro 1 chosen but not applied, so the next revision discards it and raises
    // the notice, unlike the revision before, which found nothing to discard.
    f.click("host-automation-target:m:1");
    EXPECT_TRUE(f.state.pending.contains(HostTarget::macro(1)));
    f.view.revision = {1, 3};
    f.frame();
    f.frame();
    EXPECT_TRUE(f.shows(kHostChangedNotice));
    EXPECT_FALSE(f.state.pending.contains(HostTarget::macro(1)));
    // A toggle clears the notice.
    f.click("host-automation-target:m:1");
    EXPECT_FALSE(f.state.host_changed);
    EXPECT_FALSE(f.shows(kHostChangedNotice));
}

TEST(HostAutomationPanel, ExactlyTheLimitAllowsApplyOneMoreDisablesIt) {
    PanelFixture f(view_of(host_state(1100)));
    ASSERT_GT(f.view.rows.size(), kMaxExposedTargets + 1);
    f.settle();
    EXPECT_FALSE(f.enabled("host-automation-apply"));  // not dirty
    // Every slot of this document is vacant, so each chosen row needs a new ID: 1024 choices use
    // up the 1024 free ones exactly, and one more asks for 1025. Writing to pending directly is
    // enough, because frames keep it while the revision is unchanged.
    for (std::size_t i = 0; i < kMaxExposedTargets; ++i) f.state.pending.insert(f.view.rows[i].target);
    f.settle();
    EXPECT_TRUE(f.enabled("host-automation-apply"));
    EXPECT_TRUE(f.shows("New parameter IDs: 1024 required \u00b7 1024 available"));
    EXPECT_TRUE(f.shows("1024 selected"));
    f.state.pending.insert(f.view.rows[kMaxExposedTargets].target);
    f.settle();
    EXPECT_FALSE(f.enabled("host-automation-apply"));
    EXPECT_TRUE(f.enabled("host-automation-cancel"));
    EXPECT_TRUE(f.shows("New parameter IDs: 1025 required \u00b7 1024 available"));

    // Over the limit by the target count alone: every ID free is not enough
    // past 1024 targets.
    HostAutomationPanelState many;
    synchronise_host_automation(many, f.view);
    // The inclusive bound adds 1025 targets. With 5000 IDs on offer there is no shortage of IDs,
    // so the count alone is over the limit, and erasing one target brings it back to the 1024
    // still allowed.
    for (std::size_t i = 0; i <= kMaxExposedTargets; ++i) many.pending.insert(f.view.rows[i].target);
    HostExposureView roomy = f.view;
    roomy.unused_ids = 5000;
    EXPECT_TRUE(exposure_counts(many, roomy).over_limit);
    many.pending.erase(f.view.rows[0].target);
    EXPECT_FALSE(exposure_counts(many, roomy).over_limit);
}

TEST(HostAutomationPanel, OnlyPrivateTargetsNeedNewIds) {
    PanelFixture f(small_view());
    f.settle();
    EXPECT_TRUE(f.shows("New parameter IDs: 0 required \u00b7 1 available"));
    // Labels count from one, so slot 3 reads as Control 4 and slot 17 as Control 18.
    EXPECT_TRUE(f.shows("Exposed \u00b7 Control 4"));
    EXPECT_TRUE(f.shows("Hidden \u00b7 reserved Control 18"));
    EXPECT_TRUE(f.shows("Private \u00b7 no parameter ID"));
    f.click("host-automation-target:g:0");  // hidden, keeps slot 17
    EXPECT_TRUE(f.shows("New parameter IDs: 0 required \u00b7 1 available"));
    EXPECT_TRUE(f.enabled("host-automation-apply"));
    f.click("host-automation-target:m:1");  // private
    EXPECT_TRUE(f.shows("New parameter IDs: 1 required \u00b7 1 available"));
    EXPECT_TRUE(f.enabled("host-automation-apply"));
    // The text of a parameter target ends in its id's text, so the row is found by the node part.
    // This second private choice needs 2 IDs where 1 is free, and apply goes off.
    f.click(f.first_named("host-automation-target:p:3:"));
    EXPECT_TRUE(f.shows("New parameter IDs: 2 required \u00b7 1 available"));
    EXPECT_FALSE(f.enabled("host-automation-apply"));
}

TEST(HostAutomationPanel, PolicyAloneMakesThePanelDirtyAndHistoryWaitsForAClean) {
    HostExposureView view = small_view();
    view.can_undo = true;
    view.can_redo = true;
    PanelFixture f(view);
    f.settle();
    EXPECT_FALSE(f.enabled("host-automation-apply"));
    EXPECT_FALSE(f.enabled("host-automation-cancel"));
    EXPECT_TRUE(f.enabled("host-automation-undo"));
    EXPECT_TRUE(f.enabled("host-automation-redo"));
    // No target is ticked here: the policy alone differs from the document, which turns on apply
    // and cancel and holds back undo and redo until cancel makes the panel clean again.
    f.click("host-automation-new-targets-automatic");
    EXPECT_EQ(f.state.pending_policy, NewTargetPolicy::Automatic);
    EXPECT_TRUE(f.enabled("host-automation-apply"));
    EXPECT_TRUE(f.enabled("host-automation-cancel"));
    EXPECT_FALSE(f.enabled("host-automation-undo"));
    EXPECT_FALSE(f.enabled("host-automation-redo"));
    // Cancel goes back to the document's choice.
    f.click("host-automation-cancel");
    EXPECT_EQ(f.state.pending_policy, NewTargetPolicy::Manual);
    EXPECT_TRUE(f.enabled("host-automation-undo"));
    // Undo only queues a request. The view stays as it was, so redo is still enabled for the next
    // click.
    f.click("host-automation-undo");
    f.click("host-automation-redo");
    ASSERT_EQ(f.requests.size(), 2u);
    EXPECT_EQ(f.requests[0].kind, ExposureRequestKind::Undo);
    EXPECT_EQ(f.requests[1].kind, ExposureRequestKind::Redo);
    EXPECT_EQ(f.requests[1].revision, view.revision);
}

TEST(HostAutomationPanel, ApplyQueuesOneRequestInRowOrder) {
    HostExposureView view = small_view();
    view.unused_ids = 10;
    view.revision = {3, 8};
    PanelFixture f(view);
    f.settle();
    // Ticked in the opposite order to the rows'.
    f.click("host-automation-target:m:1");
    f.click("host-automation-target:g:0");
    f.click("host-automation-new-targets-automatic");
    f.click("host-automation-apply");
    ASSERT_EQ(f.requests.size(), 1u);
    const ExposureRequest& apply = f.requests[0];
    EXPECT_EQ(apply.kind, ExposureRequestKind::Apply);
    EXPECT_EQ(apply.revision, (SessionRevision{3, 8}));
    EXPECT_EQ(apply.policy, NewTargetPolicy::Automatic);
    // Apply carries the whole selection, not just what changed: macro 0 was exposed from the start
    // and is listed too. The order is that of the rows, whatever order they were ticked in, so the
    // request does not depend on how the set iterates.
    EXPECT_EQ(apply.targets,
              (std::vector<HostTarget>{HostTarget::macro(0), HostTarget::global(0), HostTarget::macro(1)}));
    // The next revision after applying shows no notice.
    f.view.revision = {3, 9};
    // The view is brought into line with the applied choices, policy included. Were one of these
    // left out, the new revision would differ from what is pending and raise the notice.
    f.view.rows[1].exposed_slot = 17;
    f.view.rows[2].exposed_slot = 20;
    f.view.policy = NewTargetPolicy::Automatic;
    f.frame();
    EXPECT_FALSE(f.state.host_changed);
}

TEST(HostAutomationPanel, ChipsAndSearchFilterTheList) {
    PanelFixture f(small_view());
    f.settle();
    // The module chip needs a selected node; with 3 selected further down, it narrows the list to
    // the one parameter of node 3.
    EXPECT_FALSE(f.enabled("host-automation-filter:module"));
    for (const char* chip : {"all", "global", "effects", "macros"}) {
        EXPECT_TRUE(f.enabled(std::string("host-automation-filter:") + chip)) << chip;
    }
    EXPECT_TRUE(f.shows("5 matching controls"));
    f.click("host-automation-filter:macros");
    EXPECT_EQ(f.state.chip, ControlScope::Macros);
    EXPECT_TRUE(f.shows("2 matching controls"));
    EXPECT_EQ(f.rows_registered(), 2u);

    f.selected = 3;
    f.frame();
    EXPECT_TRUE(f.enabled("host-automation-filter:module"));
    f.click("host-automation-filter:module");
    EXPECT_TRUE(f.shows("1 matching controls"));
    EXPECT_TRUE(f.shows("VCA gain"));

    // Search: any case of the label, or the target's description.
    f.state.chip = ControlScope::All;
    struct Case {
        const char* search;
        std::size_t matches;
    };
    // BRIGHT matches a label in another case. No label contains macro or 7, so those match through
    // the target's description: the two macros, and the gain of node 7. The chip is back at All,
    // as the module chip would hide most of these matches.
    for (const Case c : {Case{"BRIGHT", 1}, Case{"macro", 2}, Case{"7", 1}, Case{" gain", 2}, Case{"nothing", 0}}) {
        f.state.search = c.search;
        f.frame();
        EXPECT_TRUE(f.shows(std::to_string(c.matches) + " matching controls")) << c.search;
        EXPECT_EQ(f.rows_registered(), c.matches) << c.search;
    }
}

TEST(HostAutomationPanel, ListHeightAndOnlyVisibleRowsRegister) {
    std::vector<ExposureRow> rows;
    for (std::uint32_t i = 0; i < 2000; ++i)
        rows.push_back(row("Macro " + std::to_string(i), HostTarget::macro(i), {}, {}));
    HostExposureView view;
    view.rows = rows;
    view.unused_ids = 1024;
    PanelFixture f(view);
    struct Case {
        float panel;
        float list;
    };
    // A panel height of 900 leaves 630 for the list, while 300 and 0 both end at 96, so the list
    // keeps a least height even where the panel has no room.
    for (const Case c : {Case{900.0f, 630.0f}, Case{300.0f, 96.0f}, Case{0.0f, 96.0f}}) {
        f.height = c.panel;
        f.settle();
        const ElementRecord* targets = f.element("host-automation-targets");
        ASSERT_NE(targets, nullptr);
        EXPECT_FLOAT_EQ(targets->rect.height(), c.list) << c.panel;
        // With rows 48 high, the figure used after scrolling below, 630 / 48 gives 13 whole rows,
        // and one for a row cut by the edge makes 14; the comparison allows one beyond that. A
        // list that registered all 2000 rows would fail at once.
        const std::size_t on_screen = static_cast<std::size_t>(c.list / kRowHeight) + 1;
        EXPECT_LE(f.rows_registered(), on_screen + 1) << c.panel;
        EXPECT_GE(f.rows_registered(), 2u);
        ASSERT_NE(f.element("host-automation-list"), nullptr);
    }

    // Scrolled far down: still only the rows on screen, and they are the
    // later ones.
    f.height = 900.0f;
    f.settle();
    const gui::Pos2 inside = f.element("host-automation-targets")->rect.center();
    // Each frame moves the pointer over the list before the wheel event, so that the scroll goes
    // to it. Twenty times 40 lines takes the list well away from its first row.
    for (int i = 0; i < 20; ++i)
        f.frame({Harness::move(inside), gui::event::Wheel{{0.0f, -40.0f}, gui::MouseWheelUnit::Line, {}}});
    f.settle();
    EXPECT_LE(f.rows_registered(), 630 / 48 + 2u);
    EXPECT_EQ(f.element("host-automation-target:m:0"), nullptr);
    const ElementRecord& first =
        *std::find_if(f.elements.entries().begin(), f.elements.entries().end(),
                      [](const auto& e) { return e.name.starts_with("host-automation-target:"); });
    EXPECT_NE(first.name, "host-automation-target:m:0");

    // A row never comes out shorter than the list takes it to be.
    for (const ElementRecord& e : f.elements.entries()) {
        if (e.name.starts_with("host-automation-target:")) {
            EXPECT_FLOAT_EQ(e.rect.height(), kRowHeight) << e.name;
        }
    }
}

TEST(HostAutomationPanel, EditsLockedDisablesTheBodyButNotTheSummary) {
    HostExposureView view = small_view();
    view.can_undo = true;
    PanelFixture f(view);
    f.edits_locked = true;
    f.settle();
    EXPECT_TRUE(f.shows("1 exposed \u00b7 1 hidden \u00b7 0 retired"));
    EXPECT_TRUE(f.shows("1 unused parameter IDs"));
    ASSERT_NE(f.element("host-automation-panel"), nullptr);
    EXPECT_FALSE(f.enabled("host-automation-new-targets-automatic"));
    EXPECT_FALSE(f.enabled("host-automation-undo"));
    EXPECT_FALSE(f.enabled("host-automation-filter:all"));
    // The click still finds the row, since a locked panel goes on registering its rows, but the
    // press changes nothing.
    f.click("host-automation-target:m:1");
    EXPECT_FALSE(f.state.pending.contains(HostTarget::macro(1)));
}

TEST(HostAutomationPanel, InspectorTabsSelectAndTranslate) {
    Harness harness({400.0f, 200.0f});
    ulvar::kit::install_fonts(harness.ctx());
    InspectorTab tab = InspectorTab::Parameters;
    vale::workbench::NamedElementList elements;
    std::vector<std::string> texts;
    // Both lists are emptied in every frame, so the checks see only what the last one drew. The
    // elements are filled while run_frame draws, the texts from its output afterwards.
    const auto frame = [&](std::vector<gui::Event> events = {}) {
        elements.clear();
        const gui::FullOutput& out = harness.run_frame(std::move(events), [&](gui::Context& ctx) {
            gui::CentralPanel().show(
                ctx, [&](gui::Ui& ui) { draw_inspector_tabs(ui, PanelTexts::for_context(ctx), tab, &elements); });
        });
        texts.clear();
        for (const gui::ClippedShape& s : out.shapes) {
            if (const auto* t = std::get_if<gui::TextShape>(&s.shape.kind)) texts.push_back(t->galley->text);
        }
    };
    frame();
    EXPECT_EQ(texts, (std::vector<std::string>{"Parameters", "Host automation"}));
    const gui::Pos2 at = elements.find("workbench-inspector-tab:host-automation")->rect.center();
    // Press and release go in separate frames, as in HeadlessPanel::click, and the drawing
    // function writes the new tab into the local variable.
    frame({Harness::move(at), Harness::press(at)});
    frame({Harness::release(at)});
    EXPECT_EQ(tab, InspectorTab::HostAutomation);
    ASSERT_NE(elements.find("workbench-inspector-tab:parameters"), nullptr);
    vale::ui::set_interface_language(harness.ctx(), ulvar::kit::Language::ChineseSimplified);
    frame();
    frame();
    EXPECT_EQ(texts, (std::vector<std::string>{"\u53c2\u6570", "\u5bbf\u4e3b\u81ea\u52a8\u5316"}));
}

// Over the limit (two private targets ticked, one free ID) beside the
// host-changed notice, dark, as the CPU renderer draws them.
TEST(HostAutomationPanel, GoldenOverTheLimitAndHostChanged) {
    constexpr gui::Vec2 kScreen{420.0f, 720.0f};
    gui::testing::Drawing drawing{"host_automation_panel",
                                  orrin::testing::build_path(ORRIN_PLUGIN_GOLDENS),
                                  1.0f,
                                  gui::text_library_versions(),
                                  {}};
    for (const bool changed : {false, true}) {
        PanelFixture f(small_view(), kScreen);
        f.dark();
        f.height = 640.0f;
        f.settle();
        // Both targets are private and the small view has one free ID, so the panel needs two and
        // is over the limit.
        f.state.pending.insert(HostTarget::macro(1));
        f.state.pending.insert(f.view.rows[3].target);
        if (changed) {
            // The new revision discards the two choices, so this cell shows the notice over the
            // document's own selection instead of the over-limit count.
            f.view.revision = {1, 2};
            f.frame();
        }
        f.settle();
        EXPECT_EQ(f.shows(kHostChangedNotice), changed);
        drawing.cells.push_back(f.cell(kScreen));
    }
    EXPECT_EQ(raster::testing::check_raster(drawing), "");
}

}  // namespace
}  // namespace orrin::plugin::panels::host_automation
