// The view's UI pass over the real coordinator, processor and controller: the
// host page with the real workbench, its requests applied after the frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "hosted_pair.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/port.hpp"
#include "orrin/plugin/view/coordinator/watch.hpp"
#include "orrin/plugin/view/panels/host_panels.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/fonts.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "watching_view.hpp"

namespace orrin::plugin::coordinator {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;

std::size_t undo_entries(ViewCoordinator& c) { return c.session ? c.session->edits().undo_history().size() : 0u; }

struct PagePass {
    explicit PagePass(std::uint64_t view = 1) : port(std::make_shared<CoordinatorPort>(controller, view)) {
        pair.connect();
        ulvar::kit::install_fonts(harness.ctx());
    }
    void frame(std::vector<gui::Event> events = {}) {
        out = &harness.run_frame(std::move(events), [&](gui::Context& ctx) { port->ui(ctx); });
    }
    // Whether some text painted in the last frame holds `part`.
    bool painted(std::string_view part) const { return painted_count(part) > 0; }
    std::size_t painted_count(std::string_view part) const {
        std::size_t count = 0;
        for (const gui::ClippedShape& clipped : out->shapes) {
            const auto* text = std::get_if<gui::TextShape>(&clipped.shape.kind);
            if (text != nullptr && text->galley->text.find(part) != std::string::npos) ++count;
        }
        return count;
    }
    bool shown(std::string_view name) const { return port->page_elements().find(name) != nullptr; }
    // Press and release on a page element, then a frame more.
    bool click(std::string_view name) {
        const auto* element = port->page_elements().find(name);
        if (element == nullptr) return false;
        const gui::Pos2 at = element->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frame();
        return true;
    }
    bool until(const std::function<bool(ViewCoordinator&)>& done) {
        for (int i = 0; i < 60; ++i) {
            bool met = false;
            owner->inspect([&](std::optional<ViewCoordinator>& c) { met = c && done(*c); });
            if (met) return true;
            EXPECT_TRUE(port->tick());
            port->frame_done();
        }
        return false;
    }

    editor_fixture::HostedPair pair;
    std::shared_ptr<controller::ControllerShared> controller =
        controller::controller_shared(reinterpret_cast<vst::IEditController*>(pair.edit));
    std::shared_ptr<CoordinatorPort> port;
    std::shared_ptr<EditorOwner> owner = editor_owner(*controller);
    Harness harness{{1280.0f, 820.0f}};
    const gui::FullOutput* out = nullptr;
};

TEST(CoordinatorPage, TheUiPassDrawsTheRealWorkbenchAndItsUndoReachesTheProcessor) {
    PagePass p;
    const view::panels::PanelTexts english = view::panels::PanelTexts::for_language(0);
    // Before the first snapshot: the placeholder under the status strip,
    // which has no rate yet.
    p.frame();
    EXPECT_TRUE(p.shown("host-editor-status"));
    EXPECT_TRUE(p.shown(view::kPagePlaceholderId));
    EXPECT_FALSE(p.shown("workbench-undo"));
    EXPECT_TRUE(p.painted(view::panels::host_rate_text(english, std::nullopt)));
    p.pair.processor.start(256);

    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
    namespace sd = sound_design;
    ASSERT_TRUE(
        p.port->apply(HistoryCommand{command::SoundEdits{"Rename", {sd::SoundEdit{sd::edits::Rename{"Undone"}}}}}));
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return undo_entries(c) == 1 && !c.busy(); }));
    EXPECT_EQ(p.pair.processor.owner().state().patch.name, "Undone");

    p.frame();
    p.frame();
    EXPECT_FALSE(p.shown(view::kPagePlaceholderId));
    // The rate the processor was set up with, from its snapshot.
    EXPECT_TRUE(p.painted(view::panels::host_rate_text(english, 48000.0)));
    ASSERT_TRUE(p.shown("workbench-undo"));
    // The workbench's undo request becomes the coordinator's undo after the frame.
    ASSERT_TRUE(p.click("workbench-undo"));
    EXPECT_TRUE(p.until([](ViewCoordinator& c) { return undo_entries(c) == 0 && !c.busy(); }));
    EXPECT_NE(p.pair.processor.owner().state().patch.name, "Undone");
}

TEST(CoordinatorPage, TheStripsHostActionsMenuReloadsTheHostStateAndResetsLocalHistory) {
    PagePass p;
    p.pair.processor.start(256);
    p.frame();
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
    namespace sd = sound_design;
    ASSERT_TRUE(
        p.port->apply(HistoryCommand{command::SoundEdits{"Rename", {sd::SoundEdit{sd::edits::Rename{"Kept"}}}}}));
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return undo_entries(c) == 1 && !c.busy(); }));
    // What the coordinator last took from the host's render diagnostics.
    p.owner->inspect([](std::optional<ViewCoordinator>& c) { c->diagnostics.emplace(); });
    p.frame();

    // A secondary click on the strip opens the menu; a primary one does not.
    const auto* strip = p.port->page_elements().find("host-editor-status");
    ASSERT_NE(strip, nullptr);
    const gui::Pos2 at = strip->interact_rect.center();
    p.frame({Harness::move(at), Harness::press(at)});
    p.frame({Harness::release(at)});
    p.frame();
    EXPECT_FALSE(p.shown("host-reload"));
    p.frame({Harness::press(at, gui::PointerButton::Secondary)});
    p.frame({Harness::release(at, gui::PointerButton::Secondary)});
    p.frame();
    ASSERT_TRUE(p.shown("host-reload"));
    EXPECT_TRUE(p.painted("Reload"));
    // Below the actions, the head of the render diagnostics the host last answered.
    EXPECT_TRUE(p.painted("Last host poll"));

    // With no poll in flight, so that the reload is not refused as busy (the
    // frames below run no tick).
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return !c.in_flight && !c.busy(); }));
    // The popup takes the pointer once it hovers there.
    const gui::Pos2 reload = p.port->page_elements().find("host-reload")->interact_rect.center();
    p.frame({Harness::move(reload)});
    p.frame({Harness::press(reload)});
    p.frame({Harness::release(reload)});
    p.frame();
    EXPECT_FALSE(p.shown("host-reload"));
    // The host's sound stays as it is; only the local history goes.
    std::string status;
    ASSERT_TRUE(p.until([&](ViewCoordinator& c) {
        status = c.status;
        return c.status == kReloaded && !c.busy();
    })) << status;
    std::size_t entries = 1;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) { entries = undo_entries(*c); });
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(p.pair.processor.owner().state().patch.name, "Kept");
}

TEST(CoordinatorPageConcurrent, AFactorySoundPickedInTheDialogShowsItsTargetsAndItsApplyReachesTheProcessor) {
    PagePass p;
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    p.owner->inspect([](std::optional<ViewCoordinator>& c) { ASSERT_TRUE(import::open_import_action(*c)); });
    // A file that cannot be read: its reason heads the dialog, which stays open.
    p.owner->inspect([](std::optional<ViewCoordinator>& c) {
        ASSERT_TRUE(
            import::handle_import_action(*c, panels::sound_import::import_action::OpenPath{
                                                 "/nonexistent/orrin/sound.bnpreset", c->import_state.generation}));
    });
    std::string refused;
    for (int i = 0; i < 200 && refused.empty(); ++i) {
        (void)p.until([&](ViewCoordinator& c) {
            refused = c.import_state.message;
            return !refused.empty();
        });
        if (refused.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(refused.empty());
    // The dialog's sheet settles over a few frames.
    for (int i = 0; i < 10; ++i) p.frame();
    EXPECT_TRUE(p.painted(refused)) << refused;
    const std::string factory = "host-factory:" + std::string(panels::sound_import::factory_sound_rows()[3].id);
    ASSERT_TRUE(p.click(factory));
    // The worker prepares in real time between the ticks.
    std::size_t targets = 0;
    std::string message;
    bool prepared = false;
    for (int i = 0; i < 200 && !prepared; ++i) {
        prepared = p.until([&](ViewCoordinator& c) {
            if (c.import_state.candidate) targets = c.import_state.candidate->rows.size();
            message = c.import_state.message;
            return c.import_state.candidate.has_value() || !message.empty();
        });
        if (!prepared) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(prepared);
    ASSERT_EQ(message, "");
    ASSERT_GT(targets, 0u);

    // The dialog shows the prepared candidate's targets, and its Apply carries
    // the generation the coordinator takes.
    for (int i = 0; i < 10; ++i) p.frame();
    // The candidate's body in its two sections; the automation choices start
    // closed while they need no attention, and open on their toggle.
    EXPECT_TRUE(p.shown("host-import-preview-toggle"));
    ASSERT_TRUE(p.shown("host-import-automation-toggle"));
    EXPECT_FALSE(p.painted(" editable controls"));
    ASSERT_TRUE(p.click("host-import-automation-toggle"));
    for (int i = 0; i < 5; ++i) p.frame();
    EXPECT_TRUE(p.painted(std::to_string(targets) + " editable controls"));
    import::ExposureCounts counts;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) { counts = c->import_state.candidate->counts; });
    EXPECT_TRUE(p.painted(std::to_string(counts.exposed) + " exposed · " + std::to_string(counts.hidden) +
                          " hidden · " + std::to_string(counts.retired) + " retired"));
    EXPECT_TRUE(p.painted(std::to_string(counts.unused_ids) + " unused parameter IDs"));
    ASSERT_TRUE(p.click("host-import-apply"));
    p.owner->inspect([](std::optional<ViewCoordinator>& c) { EXPECT_EQ(c->status, import::kPreparingForHost); });
    const std::string expected =
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(3), std::nullopt).name;
    EXPECT_TRUE(p.until([&](ViewCoordinator& c) {
        return !c.uncertain && !c.pending && p.pair.processor.owner().state().patch.name == expected;
    }));
}

TEST(CoordinatorPage, TheLiveSignalWindowIsThisViewsWatchPaneAndShowsTheRegistrysLiveState) {
    PagePass p(8);
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    // Seven panes of other views watch one selection; this view is the
    // controller's eighth and watches while its window is open.
    std::vector<std::shared_ptr<editor_fixture::WatchingView>> others;
    for (std::uint64_t n = 1; n <= 7; ++n) {
        others.push_back(std::make_shared<editor_fixture::WatchingView>(n));
        ASSERT_TRUE(controller::register_view(*p.controller, others.back()));
    }
    auto own = std::make_shared<editor_fixture::WatchingView>(8);
    own->watching_ = false;
    ASSERT_TRUE(controller::register_view(*p.controller, own));
    p.port->bind_watching([&](bool watching) { own->watching_ = watching; });
    view::panels::WatchSelection chosen;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        chosen.source = watch::kHostedWatchSource;
        chosen.taps[0] = {view::panels::WatchTap::Kind::Output, c->session->document().state().patch.nodes[0].id.value,
                          0, 0};
        for (std::uint64_t n = 1; n <= 7; ++n)
            ASSERT_TRUE(watch::toggle_watch(*c, *p.controller, n, view::panels::WatchRequest{chosen}));
    });
    p.frame();
    EXPECT_FALSE(p.port->status_values().watch.registered);

    // The window opens on another track: the pane's request is refused, in
    // the status strip and in the window, and the registry stays as it was.
    p.port->page_workbench().live_signals.open = true;
    p.port->page_workbench().live_signals.live.track = 1;
    p.port->page_workbench().live_signals.user_changed = true;  // the user's own choice
    p.frame();
    p.frame();
    EXPECT_EQ(p.painted_count(view::panels::kOneSynthesisTrack), 2u);
    EXPECT_FALSE(p.port->status_values().watch.registered);
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        EXPECT_EQ(c->watch.clients, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(c->watch.selection, chosen);
    });

    // On the hosted track its request registers this view's pane as the eighth.
    // Back to following the panes: the window takes their selection over.
    p.port->page_workbench().live_signals.live.track = 0;
    p.port->page_workbench().live_signals.user_changed = false;
    p.port->page_workbench().live_signals.host_marker.reset();
    std::string reason;
    bool answered = false;
    for (int i = 0; i < 40 && !answered; ++i) {
        ASSERT_TRUE(p.port->tick());
        p.frame();
        p.port->frame_done();
        p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
            reason = c->live_signals.text;
            answered = c->live_signals.snapshot.has_value() || !reason.empty();
        });
    }
    EXPECT_TRUE(own->watching_);
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        EXPECT_EQ(c->watch.clients, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        // The first pane decided; this one did not force its own.
        EXPECT_EQ(c->watch.selection, chosen);
    });
    // The window took over what the panes watch: the first module's first output.
    const vale::workbench::SignalSelection& taken = p.port->page_workbench().live_signals.live;
    EXPECT_FALSE(taken.parameter_mode());
    EXPECT_EQ(taken.module, chosen.taps[0].node);
    EXPECT_EQ(taken.outputs, (std::optional<std::vector<std::uint8_t>>{{0}}));
    // The window shows the coordinator's live-signal state: the processor
    // serves the panes' source, so no reason, and the window waits for a
    // block of that source (no block was rendered).
    ASSERT_TRUE(answered);
    EXPECT_EQ(reason, "");
    p.frame();
    EXPECT_TRUE(p.port->status_values().watch.registered);
    EXPECT_EQ(p.port->status_values().watch_text, reason);
    EXPECT_TRUE(p.painted(vale::views::kAwaitingBlockText));
    EXPECT_FALSE(p.painted("observation extension requires its cold owner"));
    // What the pane shows is in this view's fingerprint, so the view redraws.
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        const std::uint64_t shown = c->fingerprint(8);
        c->live_signals.text = "Live signal source has stopped";
        EXPECT_NE(c->fingerprint(8), shown);
        c->live_signals.text = reason;
    });

    // Closing the window (its close sends one last request): the view stops
    // watching and the refresh lets the pane go.
    p.port->page_workbench().live_signals.open = false;
    p.port->page_workbench().live_signals_marked = true;
    p.frame();
    EXPECT_FALSE(own->watching_);
    ASSERT_TRUE(p.port->tick());
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        EXPECT_EQ(c->watch.clients, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
    });
}

// A parameter watched in this view's window: once a note plays, the kept
// snapshots' packets become the window's value rows and plot.
TEST(CoordinatorPage, AWatchedParameterOfAPlayingNoteIsPaintedAsItsValueRowsAndPlot) {
    PagePass p;
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    auto own = std::make_shared<editor_fixture::WatchingView>(1);
    own->watching_ = false;
    ASSERT_TRUE(controller::register_view(*p.controller, own));
    p.port->bind_watching([&](bool watching) { own->watching_ = watching; });
    // The envelope's sustain, as its stored value.
    const synth::ParameterId sustain(synth::ParameterCode::Sustain);
    std::optional<double> stored;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        for (const synth::NodeSpec& node : c->session->document().state().patch.nodes)
            if (node.id.value == 5 && node.parameters.get(sustain)) stored = node.parameters.get(sustain)->widened();
    });
    ASSERT_TRUE(stored);
    p.frame();  // the page's first pass for this document starts its panels over
    ASSERT_TRUE(vale::views::watch_parameter(p.port->page_workbench().live_signals, 5, sustain));

    // The pane registers and decides the selection; the processor's answer
    // is kept, and without a rendered block the window waits for one.
    // Each tick is followed by a frame, whose request keeps the pane watching.
    const auto kept = [&](std::size_t packets) {
        for (int i = 0; i < 60; ++i) {
            bool met = false;
            p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
                met = c->live_signals.snapshot && c->live_signals.history && c->live_signals.history->size() >= packets;
            });
            if (met) return true;
            p.frame();
            EXPECT_TRUE(p.port->tick());
            p.port->frame_done();
        }
        return false;
    };
    ASSERT_TRUE(kept(0));
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        EXPECT_EQ(c->watch.clients, (std::vector<std::uint64_t>{1}));
        EXPECT_EQ(c->live_signals.text, "");
    });
    p.frame();
    EXPECT_TRUE(p.painted(vale::views::kAwaitingBlockText));
    EXPECT_FALSE(p.painted("Effective "));

    // A held note over 20 blocks of 256 frames: about ten packets.
    processor_testing::Output out(256);
    testing::ScriptedEventList on({testing::note_on(0, 0, 60, 0.8f)});
    ASSERT_EQ(p.pair.processor.run(out, &on), testing::host::kResultOk);
    for (int block = 0; block < 20; ++block) ASSERT_EQ(p.pair.processor.run(out), testing::host::kResultOk);
    ASSERT_TRUE(kept(4));
    p.frame();
    EXPECT_FALSE(p.painted(vale::views::kAwaitingBlockText));
    EXPECT_TRUE(p.painted("48000 Hz"));
    EXPECT_TRUE(p.painted("note 60"));
    // The value rows: the held envelope's sustain is its stored value.
    const std::string value = vale::workbench::format_compact_number(*stored, true);
    EXPECT_TRUE(p.painted("Effective " + value));
    EXPECT_TRUE(p.painted("Base " + value + "  Target " + value));
    // The plot: one dot per kept packet, and its caption.
    std::size_t dots = 0;
    for (const gui::ClippedShape& clipped : p.out->shapes) {
        const auto* circle = std::get_if<gui::CircleShape>(&clipped.shape.kind);
        if (circle != nullptr && circle->fill == vale::views::kPlotDotColor) ++dots;
    }
    std::size_t packets = 0;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) { packets = c->live_signals.history->size(); });
    EXPECT_EQ(dots, packets);
    EXPECT_TRUE(p.painted(value + " \u2026 " + value + " \u00b7 "));
}

TEST(CoordinatorPage, TheShownSoundCarriesTheHostsValuesAndIsRebuiltOnlyWhenOneDiffers) {
    PagePass p;
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    p.frame();
    ASSERT_TRUE(p.port->shown_sound());
    const std::uint64_t built = p.port->shown_rebuilds();
    p.frame();
    EXPECT_EQ(p.port->shown_rebuilds(), built);

    // A host edit of a bound macro slot reaches the shown copy, not the session.
    std::optional<std::uint32_t> slot;
    std::uint32_t macro = 0;
    {
        auto model = p.controller->model.lock();
        for (std::uint32_t s = 0; s < (*model)->edited.size() && !slot; ++s) {
            const synth_host::LiveBinding* binding = (*model)->bank.binding(s);
            if (binding == nullptr || binding->target().kind() != synth_host::HostTargetKind::Macro) continue;
            slot = s;
            macro = binding->target().macro_id();
        }
    }
    ASSERT_TRUE(slot);
    const double before = p.pair.edit->getParamNormalized(*slot);
    ASSERT_EQ(p.pair.edit->setParamNormalized(*slot, before < 0.5 ? 0.875 : 0.125), editor_fixture::host::kResultOk);
    p.frame();
    EXPECT_EQ(p.port->shown_rebuilds(), built + 1);
    const auto macro_value = [&](const synth::Patch& patch) {
        const auto it = std::ranges::find_if(patch.macros, [&](const synth::MacroSpec& m) { return m.id == macro; });
        return it == patch.macros.end() ? std::optional<synth::MappingValue>() : std::optional(it->value);
    };
    std::optional<synth::MappingValue> session_value;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        session_value = macro_value(c->session->edits().current().patch()->document);
    });
    ASSERT_TRUE(session_value);
    EXPECT_NE(macro_value(p.port->shown_sound()->patch), session_value);
    p.frame();
    EXPECT_EQ(p.port->shown_rebuilds(), built + 1);
}

TEST(CoordinatorPage, AMacroFaderDragInThePageIsOneHostGestureOnTheMacrosSlot) {
    PagePass p;
    testing::RecordingHandler handler;
    ASSERT_EQ(p.pair.edit->setComponentHandler(&handler), editor_fixture::host::kResultOk);
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    p.frame();
    p.frame();
    const vale::workbench::ElementRecord* fader = nullptr;
    for (const vale::workbench::ElementRecord& e : p.port->page_elements().entries())
        if (e.name.starts_with("sound-macro:") && fader == nullptr) fader = &e;
    ASSERT_NE(fader, nullptr);
    const gui::Pos2 at = fader->interact_rect.center();
    // The strip's begin, values and end leave the frames as panel actions;
    // the macro is bound to a host slot, so they become one host gesture.
    handler.calls.clear();
    p.frame({Harness::move(at), Harness::press(at)});
    for (int step = 1; step <= 4; ++step) p.frame({Harness::move({at.x + 12.0f * static_cast<float>(step), at.y})});
    p.frame({Harness::release({at.x + 48.0f, at.y})});
    p.frame();
    using Kind = testing::HandlerCall::Kind;
    std::vector<testing::HandlerCall> edits;
    for (const testing::HandlerCall& call : handler.calls)
        if (call.kind == Kind::begin_edit || call.kind == Kind::perform_edit || call.kind == Kind::end_edit)
            edits.push_back(call);
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, Kind::begin_edit);
    EXPECT_EQ(edits.back().kind, Kind::end_edit);
    for (std::size_t k = 0; k < edits.size(); ++k) {
        EXPECT_EQ(edits[k].id, edits.front().id);
        if (k > 0 && k + 1 < edits.size()) {
            EXPECT_EQ(edits[k].kind, Kind::perform_edit);
        }
    }
    EXPECT_EQ((*p.port->host_gestures().lock())->size(), 0u);
}

}  // namespace
}  // namespace orrin::plugin::coordinator
