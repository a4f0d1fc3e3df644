/*
 * Tests the live signals window from its parts up to the whole. Plain functions come first: the
 * choice between a frame and a message, the text lines, and the rules that keep a selection within
 * its catalog and within eight entries. The window tests then draw the panel through a fixture
 * whose members are the inputs: a test changes the observation or the state, draws frames, and
 * reads back the named elements, the painted texts and the probe slots that the panel returned.
 * Those slots matter for the order of steps, since a sample is shown only when its observation
 * carries the slots of the current selection, so tests draw first and then copy the slots into the
 * observation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using synth::NodeKind;

// Searches two kinds whose outputs grow with their count and returns the first with exactly this
// many, so the tests need not know how count and outputs relate. The range is checked before
// outputs() is asked. Empty when no count up to 32 fits.
std::optional<NodeKind> kind_with_outputs(std::size_t outputs) {
    for (std::uint8_t count = 1; count <= 32; ++count) {
        for (const NodeKind kind : {NodeKind::sample_hold_bank(count), NodeKind::trigger_delay(count)}) {
            if (kind.count_in_range() && kind.outputs().size() == outputs) return kind;
        }
    }
    return std::nullopt;
}

// `row` is not checked and must be below the number of parameters of the kind.
synth::ParameterId parameter_of(const NodeKind& kind, std::size_t row) {
    return synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(kind))[row].parameter;
}

const NodeKind kOscillator = NodeKind::oscillator(synth::OscillatorWaveform{});

// Slots for ports 0 to count - 1, made by the same function that turns a selection into slots, so
// they compare equal to those of a matching selection.
ProbeSlots output_slots(std::uint32_t module, std::size_t count) {
    SignalSelection selection;
    selection.has_module = true;
    selection.module = module;
    selection.outputs.emplace();
    for (std::size_t i = 0; i < count; ++i) selection.outputs->push_back(static_cast<std::uint8_t>(i));
    return *workbench::selection_slots(selection, true);
}

// Fills the first value alone; without a value the frame exists but holds no sample.
SignalFrame frame_at(std::uint64_t position, std::optional<double> value) {
    SignalFrame frame;
    frame.position = position;
    frame.sample_rate = 48000;
    if (value) {
        SignalValue v;
        v.value = *value;
        frame.values[0] = v;
    }
    return frame;
}

// ---- The display's decision order ----

TEST(LiveSignalsDisplay, DecisionTable) {
    const ProbeSlots slots = output_slots(1, 2);
    // The same module with one output more, which is enough to make it another selection.
    const ProbeSlots other = output_slots(1, 3);
    using S = ObservationStatus;
    struct Row {
        const char* what;
        bool has_slots;
        SignalsStatus status;
        bool belongs;
        bool frozen;    // a frozen copy with a frame
        bool catalog;   // the selection and the observation have a catalog
        bool complete;  // the saved source is complete
        bool host;
        std::string text;  // "" for the frame display
    };
    // Many rows hold several conditions at once, and these fix which one wins. No slots beats a
    // ready frame, but a host that is stopping beats no slots; a stopped source beats a selection
    // that does not match; a refusal keeps its own text even without a catalog; and a frozen frame
    // beats the stopped source.
    const std::vector<Row> rows{
        {"no slots", false, {S::FrameReady, {}}, true, false, true, false, false, std::string(kNoSlotsText)},
        {"no slots, the host stopping",
         false,
         {S::AwaitingHostStop, {}},
         true,
         false,
         true,
         false,
         true,
         "Waiting for the host to stop observations."},
        {"stopped", true, {S::Stopped, {}}, false, false, false, false, false, std::string(kStoppedText)},
        {"stopped in a host", true, {S::Stopped, {}}, false, false, false, false, true, std::string(kHostStoppedText)},
        {"stopped with catalog in a host",
         true,
         {S::Stopped, {}},
         true,
         false,
         true,
         false,
         true,
         std::string(kHostStoppedText)},
        {"host unavailable",
         true,
         {S::HostUnavailable, {}},
         true,
         false,
         true,
         false,
         true,
         std::string(kHostUnavailableText)},
        {"host unavailable, its text",
         true,
         {S::HostUnavailable, "Host says no"},
         false,
         false,
         false,
         false,
         true,
         "Host says no"},
        {"off", true, {S::Off, {}}, true, false, true, false, false, "Observation is off."},
        {"awaiting design",
         true,
         {S::AwaitingDesign, {}},
         true,
         false,
         true,
         false,
         false,
         "Waiting for the design to be accepted by the audio engine."},
        {"awaiting block",
         true,
         {S::AwaitingBlock, {}},
         true,
         false,
         true,
         false,
         false,
         std::string(kAwaitingBlockText)},
        {"awaiting host stop",
         true,
         {S::AwaitingHostStop, {}},
         true,
         false,
         true,
         false,
         true,
         "Waiting for the host to stop observations."},
        {"refused", true, {S::Refused, "graph changed"}, true, false, true, false, false, "graph changed"},
        {"refused, no catalog",
         true,
         {S::Refused, "source stopped"},
         true,
         false,
         false,
         false,
         false,
         "source stopped"},
        {"no catalog, awaiting", true, {S::Off, {}}, true, false, false, false, false, std::string(kAwaitingBlockText)},
        {"no catalog, complete", true, {S::Off, {}}, true, false, false, true, false, std::string(kSourceCompleteText)},
        {"frame", true, {S::FrameReady, {}}, true, false, true, false, false, ""},
        {"frozen over stopped", true, {S::Stopped, {}}, true, true, true, false, false, ""},
        {"another selection",
         true,
         {S::FrameReady, {}},
         false,
         false,
         true,
         false,
         false,
         std::string(kAwaitingSelectionText)},
        {"another selection, complete",
         true,
         {S::FrameReady, {}},
         false,
         false,
         true,
         true,
         false,
         std::string(kSourceCompleteText)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SignalsObservation observation;
        observation.status = row.status;
        observation.slots = row.belongs ? slots : other;
        if (row.catalog) observation.catalog = 7;
        // Only a ready status brings a frame, so in the other rows a shown frame can come from the
        // frozen copy alone.
        if (row.status.kind == S::FrameReady) observation.frame = frame_at(10, 0.5);
        // Made for each row but passed on just where the row asks for it. It takes over the slots
        // and catalog, so it belongs to the same selection as the observation.
        SignalsObservation frozen = observation;
        frozen.status = {S::FrameReady, {}};
        frozen.frame = frame_at(10, 0.5);
        const std::optional<ProbeSlots> selected = row.has_slots ? std::optional(slots) : std::nullopt;
        const SignalsDisplay display = live_signals_display(
            {selected, observation, row.frozen ? &frozen : nullptr, observation.catalog, row.complete, row.host});
        EXPECT_EQ(display.text, row.text);
        // Exactly one of the two is given: a message or a frame.
        EXPECT_EQ(display.shown != nullptr, row.text.empty());
        if (row.frozen) {
            // Compares addresses: the display points at the caller's copy, which therefore has to
            // live as long as the display is used.
            EXPECT_EQ(display.shown, &frozen);
        }
    }
}

// ---- Texts ----

TEST(LiveSignalsTexts, SourceLabelAndFrameLines) {
    // The note's identity is optional and its absence is spelled out as None, so the label keeps
    // the same parts in both cases.
    EXPECT_EQ(voice_source_label(2, 69, 2060, 3), "Slot 2 · note 69 · identity Some(NoteId(2060)) · activation 3");
    EXPECT_EQ(voice_source_label(0, 60, std::nullopt, 1), "Slot 0 · note 60 · identity None · activation 1");
    SignalFrame frame;
    frame.slot = 2;
    frame.note = 69;
    frame.note_id = 7;
    frame.activation = 3;
    std::string line = "stale";  // the kept text is replaced
    frame_voice_line_into(line, frame);
    EXPECT_EQ(line, "Slot 2 · note 69 · identity Some(NoteId(7)) · activation 3 · dropped 0");
    // The releasing part appears only when set, between the activation and the dropped count; that
    // count is printed even at zero.
    frame.releasing = true;
    frame.dropped = 4;
    frame_voice_line_into(line, frame);
    EXPECT_EQ(line, "Slot 2 · note 69 · identity Some(NoteId(7)) · activation 3 · releasing · dropped 4");
    frame.sample_rate = 48000;
    frame.oversampling = 4;
    frame.position = 512;
    frame.generation = 2;
    frame_heading_into(line, frame);
    // The rate is printed as stored, not multiplied by the oversampling, which stands beside it as
    // X4.
    EXPECT_EQ(line, "48000 Hz · X4 · source frame 512 · generation 2");
}

// ---- Selection ----

TEST(LiveSignalsSelection, WatchingTogglesAndANinthIsRefusedWithTheNotice) {
    LiveSignalsState state;
    const synth::ParameterId p = parameter_of(kOscillator, 0);
    // The result tells whether the request was carried out, so removing returns true just like
    // adding; a refusal at the limit returns false.
    EXPECT_TRUE(watch_parameter(state, 1, p));
    EXPECT_TRUE(state.open);
    EXPECT_TRUE(is_watched(state, 1, p));
    // Watching also sets the filter to the parameter's name and opens the window.
    EXPECT_EQ(state.live.filter, p.text().view());
    EXPECT_TRUE(watch_parameter(state, 1, p));  // twice: removed
    EXPECT_FALSE(is_watched(state, 1, p));
    // The list is empty again after the toggle, so ids 1 to 8 fill it exactly.
    for (std::uint32_t id = 1; id <= 8; ++id) EXPECT_TRUE(watch_parameter(state, id, p));
    // A copy, to show that the refused ninth leaves the list and its order unchanged.
    const auto before = state.live.watched;
    EXPECT_FALSE(watch_parameter(state, 9, p));
    EXPECT_EQ(state.live.watched, before);
    EXPECT_EQ(state.notice, "Eight parameters are watched. Remove one before adding another.");
    EXPECT_FALSE(is_watched(state, 9, p));
}

TEST(LiveSignalsSelection, HostSelectionsAreCheckedAndCappedAtEight) {
    SignalCatalog catalog{3, {}};
    for (std::uint32_t id = 1; id <= 12; ++id) catalog.modules.push_back({id, kOscillator});
    const auto ten = kind_with_outputs(10);
    ASSERT_TRUE(ten);
    catalog.modules.push_back({20, *ten});

    HostSelection host;
    host.mode = SignalSelection::kWatchedParameters;
    host.track = 1;
    host.voice.kind = workbench::VoiceChoice::Kind::Slot;
    host.voice.slot = 5;
    // Placed first on purpose: were it counted towards the eight before being dropped, just seven
    // entries would remain.
    host.watched.push_back({99, parameter_of(kOscillator, 0)});  // unknown module: dropped
    for (std::uint32_t id = 1; id <= 12; ++id) host.watched.push_back({id, parameter_of(kOscillator, 0)});
    SignalSelection selection;
    take_host_selection(selection, host, catalog);
    ASSERT_EQ(selection.watched.size(), 8u);
    // The first eight valid entries are kept in the host's order, so modules 9 to 12 fall away.
    EXPECT_EQ(selection.watched.front().module, 1u);
    EXPECT_EQ(selection.watched.back().module, 8u);
    EXPECT_EQ(selection.filter, parameter_of(kOscillator, 0).text().view());
    EXPECT_EQ(selection.track, 1);
    EXPECT_EQ(selection.voice, host.voice);

    // Outputs: ports the kind lacks are dropped, at most eight kept, sorted.
    host.mode = SignalSelection::kModuleOutputs;
    host.module = 20;
    // Given in falling order to show the order of steps: 40 is dropped, the first eight of the
    // rest are 9 down to 2, and these are then sorted. Sorting before the cut would keep 0 to 7
    // instead.
    host.outputs = {40, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    take_host_selection(selection, host, catalog);
    EXPECT_EQ(selection.outputs, (std::vector<std::uint8_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    // An unknown module clears the selection instead of picking another, and without a module
    // there are no slots to observe.
    host.module = 77;
    take_host_selection(selection, host, catalog);
    EXPECT_FALSE(selection.has_module);
    EXPECT_FALSE(workbench::selection_slots(selection, true));
}

TEST(LiveSignalsSelection, AModuleTheCatalogLacksGivesWayToItsFirst) {
    const auto ten = kind_with_outputs(10);
    ASSERT_TRUE(ten);
    SignalCatalog catalog{1, {{4, *ten}, {6, kOscillator}}};
    SignalSelection selection;
    selection.has_module = true;
    // Not in the catalog. Its ports mean nothing for another module, so they are replaced by the
    // first eight of module 4's ten, not carried over.
    selection.module = 9;
    selection.outputs = std::vector<std::uint8_t>{1};
    correct_selection(selection, catalog);
    EXPECT_EQ(selection.module, 4u);
    EXPECT_EQ(selection.outputs, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // This module is in the catalog, so the selection stays and loses just the ports that the kind
    // lacks.
    selection.module = 6;
    selection.outputs = std::vector<std::uint8_t>{0, 2, 5, 9, 40};
    // Worked out from the kind, so the test does not depend on how many outputs an oscillator has.
    std::vector<std::uint8_t> kept;
    for (const std::uint8_t port : *selection.outputs) {
        if (port < kOscillator.outputs().size()) kept.push_back(port);
    }
    // Makes sure that at least one port had to go; otherwise the comparison below would hold
    // without any correction.
    ASSERT_LT(kept.size(), 5u);
    correct_selection(selection, catalog);
    EXPECT_EQ(selection.module, 6u);
    EXPECT_EQ(selection.outputs, kept);
}

// ---- The window ----

class LiveSignalsWindow : public ::testing::Test {
protected:
    LiveSignalsWindow() {
        const auto ten = kind_with_outputs(10);
        // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(ten);
        catalog = {5, {{1, kOscillator}, {3, *ten}}};
        state.open = true;
    }

    // Built from the members at each call, so what a test changes takes effect in the next frame.
    LiveSignalsContext context() {
        return {observation, design,       catalog, selected, {{0.0f, 0.0f}, {1280.0f, 820.0f}},
                11,          saved_source, in_host, false,    nullptr};
    }

    // Leaves the elements and slots of this frame in the members and returns the harness's output
    // by reference; use it before the next frame is drawn.
    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        const LiveSignalsContext c = context();
        return harness.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            slots = live_signals_panel(ctx, c, state, elements);
        });
    }

    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }

    // Press and release go in separate frames, and a third shows the result. True means that the
    // element was found, not that it reacted: a disabled box gives true as well.
    bool click(std::string_view name) {
        const workbench::ElementRecord* found = elements.find(name);
        if (!found) return false;
        const gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frame();
        return true;
    }

    // Whether a control is enabled is read from the accessibility tree, so this draws a frame of
    // its own and replaces `elements` and `slots`. An element that is not found counts as not
    // enabled.
    bool enabled(std::string_view name) {
        const workbench::ElementRecord* found = elements.find(name);
        if (!found) return false;
        const gui::AccessNode* node = gui::testing::access_node(harness.run_frame([&](gui::Context& ctx) {
            elements.clear();
            slots = live_signals_panel(ctx, context(), state, elements);
        }),
                                                                found->id);
        return node != nullptr && node->enabled;
    }

    // One entry for each painted text shape, so a search finds a line only if it was painted as a
    // text of its own with exactly that content.
    std::vector<std::string> painted_texts(const gui::FullOutput& out) {
        std::vector<std::string> texts;
        for (const gui::ClippedShape& shape : out.shapes) {
            if (const auto* text = std::get_if<gui::TextShape>(&shape.shape.kind)) texts.push_back(text->galley->text);
        }
        return texts;
    }

    Harness harness;
    synth::Patch design;
    SignalCatalog catalog;
    SignalsObservation observation;
    std::optional<std::uint32_t> selected;
    LiveSignalsState state;
    workbench::NamedElementList elements;
    // What the panel returned last; empty when the window is closed or nothing is selected.
    std::optional<ProbeSlots> slots;
    bool saved_source = false;
    // On by default, so a stopped source is expected to show the host's wording.
    bool in_host = true;
};

TEST_F(LiveSignalsWindow, EightTickedOutputsDisableTheOtherBoxes) {
    state.live.has_module = true;
    state.live.module = 3;
    state.live.outputs = std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7};
    settle();
    ASSERT_NE(elements.find("signals-panel"), nullptr);
    EXPECT_TRUE(enabled("signals-port:0"));
    EXPECT_TRUE(enabled("signals-port:7"));
    EXPECT_FALSE(enabled("signals-port:8"));
    EXPECT_FALSE(enabled("signals-port:9"));
    // The click finds the box, so it reports true, but the box is disabled and the selection must
    // stay at eight.
    ASSERT_TRUE(click("signals-port:9"));
    EXPECT_EQ(state.live.outputs->size(), 8u);
    ASSERT_TRUE(click("signals-port:2"));
    EXPECT_EQ(state.live.outputs, (std::vector<std::uint8_t>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(enabled("signals-port:9"));
    // Unticking port 2 left room for one more. Port 9 joins the sorted list at its end and so
    // takes the eighth slot.
    ASSERT_TRUE(click("signals-port:9"));
    EXPECT_EQ(state.live.outputs, (std::vector<std::uint8_t>{0, 1, 3, 4, 5, 6, 7, 9}));
    ASSERT_TRUE(slots);
    EXPECT_EQ(slots->slots[7].port, 9);
}

TEST_F(LiveSignalsWindow, ASavedSourceShowsAndSelectsTheFirstModule) {
    saved_source = true;
    in_host = false;
    observation.saved = SavedSource{{SavedTrack{4, catalog}}, ReplayProgress{10, 20, 8, 20, 0, true}};
    settle();
    // The choice lands in the saved selection, since the window was told that the source is a
    // saved one.
    EXPECT_TRUE(state.saved.has_module);
    EXPECT_EQ(state.saved.module, 1u);
    EXPECT_EQ(state.saved.outputs, first_outputs(kOscillator));
    ASSERT_NE(elements.find("signals-module"), nullptr);
    const auto texts = painted_texts(frame());
    EXPECT_NE(std::ranges::find(texts, "Saved performance · source 10 / 20 · output 8 / 20 frames"), texts.end());
    EXPECT_NE(std::ranges::find(texts, "Missing output frames: 0 · source complete"), texts.end());
    EXPECT_NE(std::ranges::find(texts, "Module #1"), texts.end());

    // The drop-down chooses another module, with its first eight ports.
    ASSERT_TRUE(click("signals-module"));
    ASSERT_TRUE(click("signals-node:3"));
    EXPECT_EQ(state.saved.module, 3u);
    EXPECT_EQ(state.saved.outputs, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A design identity change resets the saved-source selection.
    harness.run_frame([&](gui::Context& ctx) {
        elements.clear();
        // Drawn without frame(), because context() gives the same design identity each time. The
        // reset drops module 3, and the selection falls back to the first module.
        LiveSignalsContext c = context();
        c.design_identity = 12;
        live_signals_panel(ctx, c, state, elements);
    });
    EXPECT_EQ(state.saved.module, 1u);
}

TEST_F(LiveSignalsWindow, TheFrameAndItsVoiceLineArePaintedAsTextsOfTheirOwn) {
    state.live.has_module = true;
    state.live.module = 1;
    state.live.outputs = std::vector<std::uint8_t>{0};
    settle();
    ASSERT_TRUE(slots);
    // No data yet: nothing to freeze, nor while samples flow for another selection.
    EXPECT_FALSE(enabled("signals-freeze"));
    observation.status = {ObservationStatus::FrameReady, {}};
    // Slots of module 3 while module 1 is selected: a frame is ready, but it belongs to another
    // selection, so there is still nothing to freeze.
    observation.slots = output_slots(3, 1);
    observation.catalog = catalog.identity;
    observation.frame = frame_at(10, 0.5);
    EXPECT_FALSE(enabled("signals-freeze"));
    // The slots the panel asked for, which makes the observation belong to the selection shown.
    observation.slots = slots;
    SignalFrame f = frame_at(480, 0.5);
    f.slot = 2;
    f.note = 69;
    f.note_id = 7;
    f.activation = 3;
    observation.frame = f;
    // Two samples 480 frames apart at 48000 Hz give the 10.0 ms of the plot's caption, and their
    // values give its range from 0.25 to 0.5.
    observation.history = {frame_at(0, 0.25), f};
    settle();
    const auto texts = painted_texts(frame());
    EXPECT_NE(std::ranges::find(texts, "48000 Hz · X1 · source frame 480 · generation 0"), texts.end());
    EXPECT_NE(std::ranges::find(texts, "Slot 2 · note 69 · identity Some(NoteId(7)) · activation 3 · dropped 0"),
              texts.end());
    EXPECT_NE(std::ranges::find(texts, "Output 0.5"), texts.end());
    EXPECT_NE(std::ranges::find(texts, "0.25 … 0.5 · 10.0 ms"), texts.end());

    // Frozen: a stopped source keeps the frozen frame on screen.
    EXPECT_TRUE(enabled("signals-freeze"));
    ASSERT_TRUE(click("signals-freeze"));
    ASSERT_TRUE(state.frozen);
    observation.status = {ObservationStatus::Stopped, {}};
    // With the live frame gone, the value can come from the frozen copy alone.
    observation.frame.reset();
    const auto frozen = painted_texts(frame());
    EXPECT_NE(std::ranges::find(frozen, "Output 0.5"), frozen.end());
    ASSERT_TRUE(click("signals-freeze"));
    EXPECT_FALSE(state.frozen);
    // Once released, the window falls back to the live observation, which is stopped and has no
    // frame.
    const auto stopped = painted_texts(frame());
    EXPECT_NE(std::ranges::find(stopped, std::string(kHostStoppedText)), stopped.end());
    ASSERT_TRUE(click("signals-close"));
    EXPECT_FALSE(state.open);
    EXPECT_FALSE(slots);
}

// Freeze holds through new frames of the same generation; a frame of a new
// generation (a saved replacement, whose design identity stays the replay's)
// releases it.
TEST_F(LiveSignalsWindow, ANewGenerationReleasesFreeze) {
    state.live.has_module = true;
    state.live.module = 1;
    state.live.outputs = std::vector<std::uint8_t>{0};
    settle();
    observation.status = {ObservationStatus::FrameReady, {}};
    // Taken from the panel after the first frames, since without matching slots there would be
    // nothing to freeze.
    observation.slots = slots;
    observation.catalog = catalog.identity;
    observation.frame = frame_at(480, 0.5);
    settle();
    ASSERT_TRUE(click("signals-freeze"));
    ASSERT_TRUE(state.frozen);
    // A later position but still generation 0, so the freeze must hold.
    observation.frame = frame_at(960, 0.25);
    frame();
    EXPECT_TRUE(state.frozen);
    SignalFrame next = frame_at(1440, 0.75);
    // The generation differs from the frozen frame's, and a single drawn frame is enough to let
    // go.
    next.generation = 1;
    observation.frame = next;
    frame();
    EXPECT_FALSE(state.frozen);
}

}  // namespace
}  // namespace orrin::vale::views
