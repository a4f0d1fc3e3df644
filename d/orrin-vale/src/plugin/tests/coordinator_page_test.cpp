// The view's UI pass over the real coordinator, processor and controller: the
// host page with the real workbench, its requests applied after the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "hosted_pair.hpp"
#include "orrin/plugin/controller/signals.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/diagnostics/presentation.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/port.hpp"
#include "orrin/plugin/view/coordinator/watch.hpp"
#include "orrin/plugin/view/panels/host_panels.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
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

template <class T>
std::string refusal_text(const T& r) {
    return r ? std::string("(success)") : std::string(r.error());
}

std::size_t undo_entries(ViewCoordinator& c) { return c.session ? c.session->edits().undo_history().size() : 0u; }

struct PagePass {
    explicit PagePass(std::uint64_t view = 1, gui::Vec2 screen = {1280.0f, 820.0f})
        : port(std::make_shared<CoordinatorPort>(controller, view)), harness(screen) {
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
    // The painted texts that start inside `area`, with their rectangles.
    std::vector<std::pair<std::string, gui::Rect>> texts_in(gui::Rect area) const {
        std::vector<std::pair<std::string, gui::Rect>> found;
        for (const gui::ClippedShape& clipped : out->shapes) {
            const auto* text = std::get_if<gui::TextShape>(&clipped.shape.kind);
            if (text == nullptr || !area.contains(text->pos)) continue;
            const gui::Rect at{text->pos,
                               {text->pos.x + text->galley->rect.width(), text->pos.y + text->galley->rect.height()}};
            found.emplace_back(text->galley->text, at);
        }
        return found;
    }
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
    Harness harness;
    const gui::FullOutput* out = nullptr;
};

// A registered view of number 1 whose Watch pane is this view's live-signal
// window: it watches while the window is open.
std::shared_ptr<editor_fixture::WatchingView> window_pane(PagePass& p) {
    auto own = std::make_shared<editor_fixture::WatchingView>(1);
    own->watching_ = false;
    EXPECT_TRUE(controller::register_view(*p.controller, own));
    p.port->bind_watching([own](bool watching) { own->watching_ = watching; });
    return own;
}

std::size_t undo_entries_of(PagePass& p) {
    std::size_t n = 0;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) { n = c ? undo_entries(*c) : 0u; });
    return n;
}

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
        // The stored live-signal snapshot is of the hosted sound's design; a
        // change of its dropped count alone is drawn again too.
        ASSERT_TRUE(c->live_snapshot.design);
        EXPECT_EQ(c->live_snapshot.design->document_digest(), c->session->edits().current().digest());
        c->live_snapshot.dropped += 1;
        EXPECT_NE(c->fingerprint(8), shown);
        c->live_snapshot.dropped -= 1;
        EXPECT_EQ(c->fingerprint(8), shown);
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
    const auto own = window_pane(p);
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

// A watched parameter removed while a note plays: until the processor
// confirms that it observes nothing, the window says it waits for the host
// to stop; then the observation is off. Closing the window after watching
// again stops the processor's observation the same way.
TEST(CoordinatorPage, AClearedLiveSignalRequestIsStoppingUntilTheProcessorConfirms) {
    using Kind = observation::LiveSignalStatus::Kind;
    constexpr std::string_view kStopText = "Waiting for the host to stop observations.";
    PagePass p;
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    const auto own = window_pane(p);
    const synth::ParameterId sustain(synth::ParameterCode::Sustain);
    p.frame();
    ASSERT_TRUE(vale::views::watch_parameter(p.port->page_workbench().live_signals, 5, sustain));
    processor_testing::Output out(256);
    testing::ScriptedEventList on({testing::note_on(0, 0, 60, 0.8f)});
    ASSERT_EQ(p.pair.processor.run(out, &on), testing::host::kResultOk);
    // Frames and ticks, a block rendered before each tick, until the frame's
    // live-signal status is `kind`; every status met on the way is kept.
    std::vector<Kind> met;
    bool stop_sent = false;
    const auto settle = [&](Kind kind) {
        met.clear();
        for (int i = 0; i < 60; ++i) {
            p.frame();
            met.push_back(p.port->status_values().live.kind());
            if (met.back() == kind) return true;
            EXPECT_EQ(p.pair.processor.run(out), testing::host::kResultOk);
            EXPECT_TRUE(p.port->tick());
            p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
                stop_sent =
                    stop_sent || (c->live_signals.ticket && c->live_snapshot.query && !c->watch.selection.source);
            });
            p.port->frame_done();
        }
        return false;
    };
    ASSERT_TRUE(settle(Kind::Live));
    EXPECT_TRUE(p.painted("note 60"));

    // The window's Remove leaves nothing requested: the frame after the click
    // already waits for the host, and keeps waiting while the stop is on its
    // way, until the processor's answer names no probe.
    std::string remove;
    for (const auto& element : p.port->page_elements().entries())
        if (element.name.starts_with("signals-remove:")) remove = element.name;
    ASSERT_FALSE(remove.empty());
    ASSERT_TRUE(p.click(remove));
    EXPECT_EQ(p.port->status_values().live.kind(), Kind::Stopping);
    EXPECT_TRUE(p.painted(kStopText));
    ASSERT_TRUE(settle(Kind::Off));
    EXPECT_TRUE(stop_sent) << "the stop was never outstanding";
    met.pop_back();
    for (const Kind k : met) EXPECT_EQ(k, Kind::Stopping);
    EXPECT_FALSE(p.painted(kStopText));
    EXPECT_TRUE(p.painted(vale::views::kNoSlotsText));
    EXPECT_FALSE(p.pair.processor.owner().observation_snapshot().selection);

    // Watched again, then the window closes: nobody watches, and the
    // processor is asked to stop until it confirms; the controller is idle.
    ASSERT_TRUE(vale::views::watch_parameter(p.port->page_workbench().live_signals, 5, sustain));
    ASSERT_TRUE(settle(Kind::Live));
    EXPECT_TRUE(p.pair.processor.owner().observation_snapshot().selection);
    p.port->page_workbench().live_signals.open = false;
    p.port->page_workbench().live_signals_marked = true;
    ASSERT_TRUE(settle(Kind::Off));
    EXPECT_FALSE(own->watching_);
    for (int i = 0; i < 10 && !controller::observation_idle(*p.controller); ++i) {
        ASSERT_TRUE(p.port->tick());
        p.port->frame_done();
    }
    EXPECT_TRUE(controller::observation_idle(*p.controller));
    EXPECT_FALSE(p.pair.processor.owner().observation_snapshot().selection);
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
    const std::vector<testing::HandlerCall> edits = editor_fixture::gesture_calls(handler);
    ASSERT_FALSE(edits.empty());
    editor_fixture::expect_one_gesture(edits, edits.front().id);
    EXPECT_EQ((*p.port->host_gestures().lock())->size(), 0u);
}

// The first control slot bound to a module parameter of the controller's
// sound, with that parameter.
struct BoundParameter {
    std::uint32_t slot = 0;
    synth::ParameterKey key;
};
std::optional<BoundParameter> bound_parameter(controller::ControllerShared& shared) {
    auto model = shared.model.lock();
    for (std::uint32_t s = 0; s < (*model)->edited.size(); ++s) {
        const synth_host::LiveBinding* binding = (*model)->bank.binding(s);
        if (binding != nullptr && binding->target().kind() == synth_host::HostTargetKind::Parameter)
            return BoundParameter{s, binding->target().parameter_key()};
    }
    return std::nullopt;
}

// Shows the inspector's page of `module` from the next frame on.
void select_module(PagePass& p, std::uint32_t module) {
    panels::frame::WorkbenchState& w = p.port->page_workbench();
    w.selection_present = true;
    w.selected_module = module;
}

std::string row_element(std::string_view prefix, const synth::ParameterKey& key) {
    return std::string(prefix) + ":" + std::to_string(key.node.value) + ":" + std::string(key.parameter.text().view());
}

// A drag of a module's host-bound slider in the inspector is one host
// gesture on the parameter's slot: the values go to the host, which reads
// back the last one, and the document is not edited.
TEST(CoordinatorPage, AnInspectorDragOfAHostBoundParameterIsOneHostGestureOnItsSlot) {
    PagePass p;
    testing::RecordingHandler handler;
    ASSERT_EQ(p.pair.edit->setComponentHandler(&handler), editor_fixture::host::kResultOk);
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && c.observation && !c.busy(); }));
    const auto bound = bound_parameter(*p.controller);
    ASSERT_TRUE(bound);
    select_module(p, bound->key.node.value);
    p.frame();
    p.frame();
    const auto* slider = p.port->page_elements().find(row_element("slider", bound->key));
    ASSERT_NE(slider, nullptr);
    const gui::Pos2 from{slider->interact_rect.min.x + 6.0f, slider->interact_rect.center().y};
    const float step = slider->interact_rect.width() / 8.0f;
    handler.calls.clear();
    p.frame({Harness::move(from), Harness::press(from)});
    for (int k = 1; k <= 4; ++k) p.frame({Harness::move({from.x + step * static_cast<float>(k), from.y})});
    p.frame({Harness::release({from.x + step * 4.0f, from.y})});
    p.frame();
    for (const testing::HandlerCall& call : handler.calls)
        EXPECT_NE(call.kind, testing::HandlerCall::Kind::restart) << "no document edit reached the host";
    const std::vector<testing::HandlerCall> edits = editor_fixture::gesture_calls(handler);
    ASSERT_NO_FATAL_FAILURE(editor_fixture::expect_one_gesture(edits, bound->slot));
    EXPECT_EQ(p.pair.edit->getParamNormalized(bound->slot), edits[edits.size() - 2].value);
    // The host's value as the row shows it fits the row's field.
    const auto* field = p.port->page_elements().find(row_element("parameter", bound->key));
    ASSERT_NE(field, nullptr);
    const auto texts = p.texts_in(field->rect);
    ASSERT_FALSE(texts.empty());
    for (const auto& [text, at] : texts) EXPECT_LE(at.max.x, field->rect.max.x + 0.5f) << text;
    EXPECT_EQ((*p.port->host_gestures().lock())->size(), 0u);
    EXPECT_EQ(undo_entries_of(p), 0u);
}

// The inspector lists every parameter of the selected module at the
// editor's default size in one list that fills the pane: a filter's rows
// (below the host automation tabs the editor shows with the host's document)
// lie wholly inside the list's viewport. The filter, since an oscillator's
// numerics choices above its list leave room for fewer of its rows.
TEST(CoordinatorPage, TheInspectorShowsEveryRowOfTheSelectedModuleAtTheDefaultSize) {
    PagePass p(1, {1024.0f, 720.0f});
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
    std::optional<std::uint32_t> filter;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        for (const synth::NodeSpec& n : c->session->edits().current().patch()->document.nodes)
            if (!filter && n.kind.code() == synth::NodeKindCode::Filter) filter = n.id.value;
    });
    ASSERT_TRUE(filter);
    {
        const std::uint32_t module = *filter;
        p.frame();
        ASSERT_TRUE(p.click("graph-node:" + std::to_string(module)));
        p.frame();
        EXPECT_TRUE(p.shown("workbench-inspector-tab:host-automation"));
        const auto* viewport = p.port->page_elements().find("module-parameters-viewport");
        const auto* pane = p.port->page_elements().find("workbench-inspector");
        ASSERT_NE(viewport, nullptr);
        ASSERT_NE(pane, nullptr);
        EXPECT_GE(viewport->rect.max.y, pane->rect.max.y - 0.5f);
        std::size_t rows = 0;
        const std::string prefix = "parameter-numerics:" + std::to_string(module) + ":";
        for (const vale::workbench::ElementRecord& e : p.port->page_elements().entries()) {
            if (!e.name.starts_with(prefix)) continue;
            ++rows;
            EXPECT_GE(e.rect.min.y, viewport->rect.min.y - 0.5f) << e.name;
            EXPECT_LE(e.rect.max.y, viewport->rect.max.y + 0.5f) << e.name;
        }
        std::size_t expected = 0;
        p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
            for (const synth::NodeSpec& n : c->session->edits().current().patch()->document.nodes)
                if (n.id.value == module)
                    expected = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(n.kind)).size();
        });
        EXPECT_GE(expected, 3u);
        EXPECT_EQ(rows, expected);
    }
}

// The monitor's scope shows the processor's output: stopped before any block
// ran, the captured block's traces and peak while a note plays.
TEST(CoordinatorPage, TheScopeShowsTheProcessorsOutputWhileANotePlays) {
    PagePass p;
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
    p.frame();
    EXPECT_TRUE(p.painted("Audio stopped"));
    EXPECT_FALSE(p.painted("Peak "));

    testing::ScriptedEventList note({testing::note_on(0, 0, 57, 0.9f, 1)});
    processor_testing::Output out(256);
    ASSERT_EQ(p.pair.processor.run(out, &note), editor_fixture::host::kResultOk);
    testing::ScriptedEventList none;
    const auto playing = [&](ViewCoordinator& c) {
        // The render diagnostics, which carry the scope, are polled every 33 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 4; ++i) (void)p.pair.processor.run(out, &none);
        return c.diagnostics && c.diagnostics->output_scope && c.diagnostics->output_scope->frame;
    };
    ASSERT_TRUE(p.until(playing));
    double peak = 0.0;
    p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
        const pcm::CaptureBlock& block = *c->diagnostics->output_scope->frame;
        for (std::size_t i = 0; i < std::size(block.left); ++i)
            peak = std::max({peak, std::fabs(double(block.left[i])), std::fabs(double(block.right[i]))});
    });
    ASSERT_GT(peak, 0.0);
    p.frame();
    EXPECT_FALSE(p.painted("Audio stopped"));
    EXPECT_FALSE(p.painted("Waiting for audio"));
    EXPECT_TRUE(p.painted("Peak "));
    // Both channels' traces: segments of the left and right trace colours.
    std::size_t left = 0, right = 0;
    for (const gui::ClippedShape& clipped : p.out->shapes) {
        const auto* segment = std::get_if<gui::LineSegmentShape>(&clipped.shape.kind);
        if (segment == nullptr) continue;
        if (segment->stroke.color == gui::Color32{83, 201, 208, 255}) ++left;
        if (segment->stroke.color == gui::Color32{154, 122, 74, 179}) ++right;
    }
    EXPECT_GT(left, 100u);
    EXPECT_GT(right, 100u);
}

// The page shows the render diagnostics section under the status strip
// while the host reports something about rendering, and nothing otherwise.
TEST(CoordinatorPage, ThePageShowsTheRenderDiagnosticsSectionWhileTheHostReportsOne) {
    PagePass p;
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
    ed::CollectedRenderDiagnostics stopped;
    stopped.health = {.ordinal = 3, .active = true, .dropped = 0, .exhausted = false};
    ed::CollectedRenderDiagnostics recovered;
    recovered.health = {.ordinal = 3, .active = false, .dropped = 0, .exhausted = false};
    const struct {
        std::optional<ed::CollectedRenderDiagnostics> held;
        bool unavailable;
        std::string_view text;  // empty: no section
    } rows[] = {
        {ed::CollectedRenderDiagnostics{}, false, ""},
        {stopped, false, "Rendering stopped \u00b7 current receipt unavailable"},
        {recovered, false, "Source rendering recovered"},
        {recovered, true, "Host render diagnostics unavailable; showing the last observation."},
        {std::nullopt, true, "Host render diagnostics unavailable"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
            c->diagnostics = row.held;
            c->diagnostics_unavailable = row.unavailable;
        });
        p.frame();
        EXPECT_EQ(p.shown(diagnostics::kRenderDiagnosticsElement), row.held && !row.text.empty());
        if (!row.text.empty()) {
            EXPECT_TRUE(p.painted(row.text));
        } else {
            EXPECT_FALSE(p.painted("Render events"));
        }
    }
}

// An edit made while another is on its way is refused for being busy; the
// status line says so only while the editor is busy.
TEST(CoordinatorPage, ABusyRefusalLeavesTheStatusLineOnceNothingIsOutstanding) {
    PagePass p;
    p.pair.processor.start(256);
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
    namespace sd = sound_design;
    const auto rename = [](std::string name) {
        return HistoryCommand{command::SoundEdits{"Rename", {sd::SoundEdit{sd::edits::Rename{std::move(name)}}}}};
    };
    ASSERT_TRUE(p.port->apply(rename("First")));
    EXPECT_EQ(refusal_text(p.port->apply(rename("Second"))), kBusy);
    p.frame();
    EXPECT_TRUE(p.painted(kBusy));
    ASSERT_TRUE(p.until([](ViewCoordinator& c) { return undo_entries(c) == 1 && !c.busy(); }));
    (void)p.port->tick();
    p.frame();
    EXPECT_FALSE(p.painted(kBusy));
}

// The processor refuses an admission sent for an edit: the refusal's text,
// the class's own, is the status line's.
TEST(CoordinatorPage, AnAdmissionTheProcessorRefusesShowsItsRefusalInTheStatusLine) {
    const struct {
        ed::FailureKind kind;
        std::string_view text;
    } rows[] = {
        {ed::FailureKind::Rejected, "host admission rejected: processor rejected editor request"},
        {ed::FailureKind::Invalid, "host admission rejected: processor rejected invalid editor request"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        PagePass p;
        p.pair.processor.start(256);
        ASSERT_TRUE(p.until([](ViewCoordinator& c) { return c.session && !c.busy(); }));
        namespace sd = sound_design;
        ASSERT_TRUE(p.port->apply(
            HistoryCommand{command::SoundEdits{"Rename", {sd::SoundEdit{sd::edits::Rename{"Refused"}}}}}));
        ASSERT_TRUE(
            p.until([](ViewCoordinator& c) { return c.in_flight && c.in_flight->kind == RequestKind::Transfer; }));
        // The processor's answer to the transfer, as its refusal of this class.
        std::optional<std::string> refusal;
        p.owner->inspect([&](std::optional<ViewCoordinator>& c) {
            const InFlightRequest request = *c->in_flight;
            c->in_flight.reset();
            auto answered = c->apply_answer(*p.controller, request, ed::failure_of(row.kind));
            if (!answered) refusal = answered.error();
        });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal, row.text);
        // As the view does with a failed tick.
        p.port->set_status(*refusal);
        p.frame();
        EXPECT_TRUE(p.painted(row.text));
        EXPECT_EQ(undo_entries_of(p), 0u);
    }
}

}  // namespace
}  // namespace orrin::plugin::coordinator
