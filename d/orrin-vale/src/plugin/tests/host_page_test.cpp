// The host workbench page's composition over recording parts and over the
// real status strip, workbench and import dialog, and the
// latency figures of the output-effect panels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_panel.hpp"
#include "orrin/plugin/view/host_page.hpp"
#include "orrin/plugin/view/host_page_parts.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"

namespace orrin::plugin::view {
namespace {

// Stands in for the drawn parts. The overrides append their names to calls, so that vector is the
// order in which the page ran them, and the two that receive an action list add a marker to show
// whose actions arrived.
struct RecordingParts final : HostPageParts<std::string> {
    // The returned flag is what the page should report as the frame's changed value.
    bool input_step() override {
        calls.push_back("input");
        return input_changes;
    }
    // Keeps the rate as it was passed, so a test can tell whether it was rounded before reaching
    // the status strip.
    void layout_with_status(std::optional<double> rate, std::vector<std::string>&) override {
        calls.push_back("layout");
        status_rate = rate;
    }
    void draw_placeholder() override { calls.push_back("placeholder"); }
    void draw_workbench(const HostWorkbenchContext& c, std::vector<std::string>& actions) override {
        calls.push_back("workbench");
        context = c;
        actions.push_back("workbench action");
    }
    void draw_import_panel(std::vector<std::string>& actions) override {
        calls.push_back("import");
        actions.push_back("import action");
    }

    bool input_changes = false;
    std::vector<std::string> calls;
    std::optional<double> status_rate;
    // Stays empty until draw_workbench runs, which is why the test asserts it before reading
    // through it.
    std::optional<HostWorkbenchContext> context;
};

TEST(HostPage, RatesRoundToNearestAndStayInTheHostRange) {
    // Results are whole numbers from 8000 to 384000, with 0 kept for a rate that is absent or not
    // a number. So 7999.4 would round to 7999 but is lifted to 8000, 44100.5 goes up to 44101, and
    // infinity stops at the upper bound. A rate of 0.0 is a present value and becomes 8000, not 0.
    const std::pair<std::optional<double>, std::uint32_t> cases[] = {
        {7999.6, 8000},    {7999.4, 8000},   {384000.4, 384000}, {1'000'000.0, 384000},
        {44100.5, 44101},  {48000.0, 48000}, {0.0, 8000},        {std::nullopt, 0},
        {std::nan(""), 0}, {-1e9, 8000},     {INFINITY, 384000},
    };
    for (const auto& [rate, expected] : cases) {
        // In a failure message -1 marks the absent rate, as an empty optional has no value to
        // print.
        EXPECT_EQ(host_page_sample_rate(rate), expected) << (rate ? *rate : -1.0);
    }
}

TEST(HostPage, ReadOnlyWhenBusyOrAStaleGestureWaits) {
    struct Case {
        const char* name;
        // A plain function pointer accepts these lambdas because they capture nothing; whatever a
        // row alters has to come in as a reference parameter.
        void (*change)(HostPageCoordinator&, bool& stale, bool& editable);
        bool read_only;
    };
    const Case cases[] = {
        {"editable and idle", [](HostPageCoordinator&, bool&, bool&) {}, false},
        {"not editable", [](HostPageCoordinator&, bool&, bool& e) { e = false; }, true},
        {"background task", [](HostPageCoordinator& c, bool&, bool&) { c.background_task = true; }, true},
        {"not idle", [](HostPageCoordinator& c, bool&, bool&) { c.not_idle = true; }, true},
        {"blocked", [](HostPageCoordinator& c, bool&, bool&) { c.blocked = true; }, true},
        {"unfinished admission", [](HostPageCoordinator& c, bool&, bool&) { c.unfinished_admission = true; }, true},
        {"stale unbound gesture", [](HostPageCoordinator&, bool& s, bool&) { s = true; }, true},
    };
    // Declared outside the loop so that it outlives the transactions begun from it; a row's
    // gesture dies with that row's unbound state.
    sound_design::EditSession edits =
        sound_design::EditSession::from_patch(synth::presets::warm_poly(), 1, 1 << 20).value();
    for (const Case& c : cases) {
        UnboundState unbound;
        UnboundContext context;
        // Built before the gesture exists, so the stale row holds only if the coordinator refers
        // to this unbound state and sees later changes to it.
        HostPageCoordinator coordinator{.unbound = unbound, .context = context};
        bool stale = false;
        bool editable = true;
        // Must run before the gesture is built, because stale is copied into it there.
        c.change(coordinator, stale, editable);
        // Even the idle row gets a gesture, so its expected false shows that a waiting gesture
        // alone does not lock the page; staleness does.
        unbound.gesture.emplace(UnboundGesture{
            edits.begin(kAuthoringBaseline), 1, 0, {}, UnboundKind::Macro, HostTarget::macro(0), std::nullopt, stale});
        HostEditorState editor{.has_session = true, .sample_rate = 48000.0, .editable = editable, .selection = {}};
        EXPECT_EQ(host_page_read_only(coordinator, editor), c.read_only) << c.name;
        // A gesture that is not stale leaves the page editable.
        if (!stale) {
            // Removing a gesture that is not stale must leave the answer as it was. The stale row
            // is left out, since its gesture is the sole reason it is read-only.
            unbound.gesture.reset();
            EXPECT_EQ(host_page_read_only(coordinator, editor), c.read_only) << c.name;
        }
    }
}

TEST(HostPage, TheFrameDrawsInOrderAndMergesActions) {
    UnboundState unbound;
    UnboundContext context;
    context.authoring_counter = 4;
    HostPageCoordinator coordinator{.unbound = unbound, .context = context};
    HostPanelState panels;
    // A differing title makes it visible that the page overwrites the panel's selection with the
    // editor's.
    panels.selection.title = "old";
    HostEditorState editor;
    editor.selection = {"Filter", std::nullopt, 0.25, {true, false, false, false, false, true}};
    editor.sample_rate = 96000.2;
    editor.editable = true;

    // Without an editor session: the placeholder, and no workbench.
    RecordingParts parts;
    parts.input_changes = true;
    FrameActions<std::string> frame;
    host_workbench_page(parts, coordinator, panels, editor, frame);
    EXPECT_EQ(parts.calls, (std::vector<std::string>{"input", "layout", "placeholder"}));
    EXPECT_TRUE(frame.changed);
    // The selection is carried over even though no workbench is drawn in this frame.
    EXPECT_EQ(panels.selection, editor.selection);
    // The status strip gets the unrounded rate, while the workbench context below gets 96000 from
    // the same 96000.2.
    EXPECT_EQ(parts.status_rate, 96000.2);
    EXPECT_TRUE(frame.actions.empty());

    // With one: the workbench with the host context, then an open import preview's panel.
    editor.has_session = true;
    coordinator.import_preview_open = true;
    RecordingParts drawn;
    FrameActions<std::string> next;
    host_workbench_page(drawn, coordinator, panels, editor, next);
    EXPECT_EQ(drawn.calls, (std::vector<std::string>{"input", "layout", "workbench", "import"}));
    EXPECT_FALSE(next.changed);
    // Both parts append to one list, so the actions keep the drawing order.
    EXPECT_EQ(next.actions, (std::vector<std::string>{"workbench action", "import action"}));
    ASSERT_TRUE(drawn.context);
    EXPECT_EQ(drawn.context->sample_rate, 96000u);
    EXPECT_FALSE(drawn.context->read_only);
    EXPECT_FALSE(drawn.context->editing);  // no coherent observation
    EXPECT_EQ(drawn.context->authoring_counter, 4u);
    EXPECT_EQ(drawn.context->selection_value, 0.25);
}

// The page over the real status strip, workbench and import dialog.
struct RealPage : plugin::testing::HeadlessPanel {
    // The callback captures this and is handed to the base before the members below are
    // constructed, so it must not run until construction has finished. It reads those members anew
    // in each frame, which lets a test change editor, import_open or unbound and see the effect at
    // the next settle().
    RealPage()
        : HeadlessPanel({1280.0f, 820.0f}, [this](ulvar::gui::Context& ctx, vale::workbench::NamedElementList& list) {
              ulvar::gui::CentralPanel().show(ctx, [&](ulvar::gui::Ui& ui) {
                  // Rebuilt per frame from fixed answers: can_undo is what lets the undo button be
                  // enabled, and the stamp 77 is expected back in the import dialog's action.
                  const HostPageSources sources{.edits = &edits,
                                                .status = "Edit the circuit",
                                                .can_undo = true,
                                                .can_redo = false,
                                                .exposure = std::nullopt,
                                                .import_stamp = 77,
                                                .import_candidate = nullptr,
                                                .import_preparing = false,
                                                .import_message = {},
                                                .import_summary = {}};
                  // The parts object lives for one frame; what has to last between frames is in
                  // memory, a member of the page.
                  WorkbenchPageParts parts(ui, memory, sources);
                  const HostPageCoordinator coordinator{
                      .import_preview_open = import_open, .unbound = unbound, .context = context};
                  host_workbench_page(parts, coordinator, panels, editor, frame);
              });
              // Runs after the page is drawn, when memory holds this frame's names. Their order is
              // kept, and tests compare positions in it.
              for (const auto& entry : memory.elements.entries()) list.append(entry);
          }) {
        // has_session is left alone here, so tests that want the workbench set it themselves.
        editor.sample_rate = 48000.0;
        editor.editable = true;
    }
    // The frame's actions of type T, from the alternative Part of a page action.
    template <class Part, class T>
    std::vector<T> asked() const {
        std::vector<T> found;
        for (const PageAction& action : frame.actions) {
            // Two variants are unwrapped in turn: first the page action must hold Part, then that
            // part must hold T. For an undo click these are WorkbenchRequest and UndoDesignEdit. A
            // mismatch at either level gives null and the action is skipped.
            if (const auto* part = std::get_if<Part>(&action)) {
                if (const auto* t = std::get_if<T>(part)) found.push_back(*t);
            }
        }
        return found;
    }

    // Declared ahead of unbound so that it is destroyed after it: members go in reverse order, and
    // a gesture in unbound holds a transaction begun from this session.
    sound_design::EditSession edits =
        sound_design::EditSession::from_patch(synth::presets::warm_poly(), 1, 1 << 20).value();
    UnboundState unbound;
    UnboundContext context;
    bool import_open = false;
    HostPanelState panels;
    HostEditorState editor;
    HostPageMemory memory;
    FrameActions<PageAction> frame;
};

using plugin::panels::frame::WorkbenchRequest;
using plugin::panels::sound_import::ImportAction;

TEST(HostPage, WithoutAnEditorSessionThePlaceholderIsDrawnUnderTheStatusStrip) {
    RealPage page;
    page.settle();
    EXPECT_NE(page.element("host-editor-status"), nullptr);
    EXPECT_NE(page.element(kPagePlaceholderId), nullptr);
    EXPECT_TRUE(page.shows(kPagePlaceholderText));
    EXPECT_EQ(page.element("workbench-undo"), nullptr);
    EXPECT_TRUE(page.named("host-factory:").empty());
    EXPECT_TRUE(page.frame.actions.empty());
    // Input reaching the frame is reported as a change.
    EXPECT_FALSE(page.frame.changed);
    // The placeholder yields no command, so the click can show up only as the changed flag, which
    // was false just before.
    page.click(kPagePlaceholderId);
    EXPECT_TRUE(page.frame.changed);
}

TEST(HostPage, TheRealWorkbenchDrawsWithTheHostContextAndItsRequestsBecomeFrameActions) {
    RealPage page;
    page.editor.has_session = true;
    page.settle();
    EXPECT_EQ(page.element(kPagePlaceholderId), nullptr);
    const auto entries = page.elements.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().name, "host-editor-status");  // the strip above the workbench
    // Asserted, not just expected, because the click below proves nothing on a disabled button.
    ASSERT_TRUE(page.enabled("workbench-undo"));
    page.click("workbench-undo");
    EXPECT_EQ((page.asked<WorkbenchRequest, plugin::panels::frame::requests::UndoDesignEdit>().size()), 1u);

    // A stale unbound gesture waiting: the editable editor's workbench is read-only.
    page.unbound.gesture.emplace(UnboundGesture{.transaction = page.edits.begin(kAuthoringBaseline),
                                                .session = 1,
                                                .authoring_marker = 0,
                                                .revisions = {},
                                                .kind = UnboundKind::Macro,
                                                .target = HostTarget::macro(0),
                                                .last_value = std::nullopt,
                                                .stale = true,
                                                .connection = 0,
                                                .session_number = 0,
                                                .finished = false});
    // Another draw is needed before the button reflects the new gesture.
    page.settle();
    EXPECT_FALSE(page.enabled("workbench-undo"));
    // Drops the undo request left from the first click, so the empty list below speaks for the
    // second click alone.
    page.frame.actions.clear();
    page.click("workbench-undo");
    EXPECT_TRUE(page.frame.actions.empty());
}

TEST(HostPage, AnOpenImportPreviewDrawsTheRealImportDialogAfterTheWorkbench) {
    RealPage page;
    page.editor.has_session = true;
    page.import_open = true;
    page.settle();
    ASSERT_FALSE(page.named("host-factory:").empty());
    // The dialog's elements follow the workbench's.
    const auto entries = page.elements.entries();
    // Gives the index of a name in drawing order, or entries.size() when it is absent.
    const auto position = [&](std::string_view name) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name) return i;
        }
        return entries.size();
    };
    EXPECT_LT(position("workbench-undo"), position("host-factory:init"));
    // Needed beside the comparison above, which would also pass if the factory entry were missing,
    // as its position would then be entries.size().
    EXPECT_LT(position("host-factory:init"), entries.size());
    page.click("host-factory:init");
    const auto chosen = page.asked<ImportAction, plugin::panels::sound_import::import_action::ChooseFactory>();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front().kind, 0u);
    EXPECT_EQ(chosen.front().stamp, 77u);  // the import's stamp carried back

    // Without a session the import dialog still follows the placeholder.
    RealPage bare;
    // has_session stays false on this new page, so the dialog is shown to depend on the open
    // preview and not on a session.
    bare.import_open = true;
    bare.settle();
    EXPECT_NE(bare.element(kPagePlaceholderId), nullptr);
    EXPECT_FALSE(bare.named("host-factory:").empty());
}

}  // namespace
}  // namespace orrin::plugin::view
