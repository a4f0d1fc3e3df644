/*
 * Drives the clock window, the transport toolbar, the piano dock and the MIDI window in a headless
 * harness, then checks the actions they post, the state they edit and the text they expose.
 * ViewFixture runs a test's draw function frame by frame and keeps the last frame's elements and
 * accessibility nodes for lookups. Posted actions pile up until take() empties the list. Nothing
 * applies them by itself, so tests change the snapshot by hand. The last two tests run a real
 * session instead: apply_action passes a request on, and the engine worker acts when the test
 * calls step().
 */
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_state_fixtures.hpp"
#include "fake_audio_device.hpp"
#include "orrin/service/playback/engine/native.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/state/app_state.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using Actions = std::vector<AppAction>;

// One view drawn into a 1440 x 900 window, frame by frame.
struct ViewFixture {
    Harness h{{1440, 900}};
    Actions actions;
    workbench::NamedElementList elements;
    kit::Language language = kit::Language::English;
    float width = 1440.0f;
    // Must be set before the first frame. The tests' functions capture their locals by reference,
    // so a changed snapshot shows in the next frame.
    std::function<void(gui::Ui&, TransportOutput)> draw;
    // Null until the first frame. The node lookups below read through it, so a frame has to run
    // before them.
    const gui::FullOutput* out = nullptr;

    // Draws once with the given events. Theme and language are set on each call, and the element
    // list is emptied first, so lookups see just what this frame recorded.
    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            ui::set_interface_language(ctx, language);
            elements.clear();
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {width, 900}});
            draw(root, TransportOutput{actions, elements});
        });
        return *out;
    }
    // A missing name adds a failure but does not stop the test: the caller gets an empty record
    // and goes on. The reference points into the element list, which the next frame clears, so use
    // it before drawing again.
    const workbench::ElementRecord& element(std::string_view name) {
        const auto* e = elements.find(name);
        if (e == nullptr) ADD_FAILURE() << "no element " << name;
        static const workbench::ElementRecord none{};
        return e ? *e : none;
    }
    // Press and release go into separate frames, as a real click would. The third frame has no
    // events and draws the state the click left, so a check straight after it sees the result.
    void click_at(gui::Pos2 at) {
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frame();
    }
    void click(std::string_view name) { click_at(element(name).interact_rect.center()); }
    // A missing node adds a failure as well as returning false. Otherwise an expectation that a
    // control is locked would pass when the control is not there.
    bool enabled(std::string_view name) {
        const gui::AccessNode* node = gui::testing::access_node(*out, element(name).id);
        if (node == nullptr) ADD_FAILURE() << "no node for " << name;
        return node != nullptr && node->enabled;
    }
    // Gives an empty string when there is no node, so a comparison with the expected name fails by
    // itself.
    std::string node_name(std::string_view name) {
        const gui::AccessNode* node = gui::testing::access_node(*out, element(name).id);
        return node ? node->name : std::string{};
    }
    // Compares whole names or values, not parts of them, so a test must give the complete line.
    bool shows(std::string_view text) const {
        for (const gui::AccessNode& n : out->platform.accessibility) {
            if (n.name == text || n.value == text) return true;
        }
        return false;
    }
    // Hands over the actions posted so far and leaves an empty list, so the next check sees just
    // what came after.
    Actions take() { return std::exchange(actions, {}); }
};

// ---- Clock ----

service::PlaybackSnapshot clock_snapshot(bool playing) {
    service::PlaybackSnapshot s;
    // Position 4.5 and tempo 90 differ from the 0 and 140 the test asks for, so an action that
    // echoed the current time would be noticed.
    s.musical.time = service::MusicalTime{4.5, 90.0, playing};
    return s;
}

TEST(ClockWindow, EachButtonChangesOnlyItsPartAndTheTempoCommitsAlone) {
    ViewFixture f;
    service::PlaybackSnapshot snapshot = clock_snapshot(true);
    ClockWindowState clock;
    bool open = true;
    f.draw = [&](gui::Ui& ui, TransportOutput out) {
        tempo_clock_window(ui, snapshot, std::nullopt, clock, open, out);
    };
    f.frame();
    f.frame();
    EXPECT_TRUE(f.shows("Clock settings for the next audio session"));
    EXPECT_EQ(f.node_name("clock-playing"), "Pause clock");
    f.click("clock-zero");
    // The fields are position, tempo and playing. Going to zero leaves the tempo empty and repeats
    // the current playing state, so a running clock keeps running.
    EXPECT_EQ(f.take(), (Actions{a::SetMusicalTime{{0.0, std::nullopt, true}}}));
    f.click("clock-playing");
    EXPECT_EQ(f.take(), (Actions{a::SetMusicalTime{{std::nullopt, std::nullopt, false}}}));

    // The pause action above was not applied to anything, so the paused state is put into the
    // snapshot by hand.
    snapshot = clock_snapshot(false);
    f.frame();
    EXPECT_EQ(f.node_name("clock-playing"), "Resume clock");
    f.click("clock-zero");
    EXPECT_EQ(f.take(), (Actions{a::SetMusicalTime{{0.0, std::nullopt, false}}}));

    // A typed tempo commits when the field lets go, with the current playing state only.
    const gui::Pos2 at = f.element("clock-tempo").interact_rect.center();
    // Press and release put the focus in the tempo field before the text is typed.
    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::release(at)});
    f.frame({Harness::text("140")});
    f.frame({Harness::key(gui::Key::Enter)});
    f.frame();
    f.frame();
    // One action for the whole entry: typing "140" must not have posted a tempo for each digit,
    // and the position stays empty.
    EXPECT_EQ(f.take(), (Actions{a::SetMusicalTime{{std::nullopt, 140.0, false}}}));
}

TEST(ClockWindow, ControlsLockWhileReplayStartOrChangeIsPending) {
    // Each pass sets a single flag, so each of the three is shown to lock the controls by itself.
    for (const int situation : {0, 1, 2}) {
        SCOPED_TRACE(situation);
        ViewFixture f;
        service::PlaybackSnapshot snapshot = clock_snapshot(true);
        if (situation == 0) snapshot.performance_replay = true;
        if (situation == 1) snapshot.audio_opening = true;
        if (situation == 2) snapshot.musical.awaiting = true;
        snapshot.musical.message = "invalid musical time: tempo must be finite and in (0, 1000000] BPM";
        ClockWindowState clock;
        bool open = true;
        f.draw = [&](gui::Ui& ui, TransportOutput out) {
            tempo_clock_window(ui, snapshot, std::nullopt, clock, open, out);
        };
        f.frame();
        f.frame();
        EXPECT_FALSE(f.enabled("clock-zero"));
        EXPECT_FALSE(f.enabled("clock-playing"));
        // The click is tried as well, since a control reported as disabled could still post its
        // action.
        f.click("clock-zero");
        EXPECT_TRUE(f.take().empty());
        // The two notices belong to situations 0 and 2, and comparing with the condition also
        // checks that they are absent in the others. The session's message is shown in all three.
        EXPECT_EQ(f.shows("Replay follows its saved clock changes."), situation == 0);
        EXPECT_EQ(f.shows("Applying clock change…"), situation == 2);
        EXPECT_TRUE(f.shows(*snapshot.musical.message));
    }
}

TEST(ClockWindow, TheObservationLineHasFiveDecimalsAndTheShortestPosition) {
    ViewFixture f;
    std::string line;
    // Nothing is drawn. The text is made inside a frame because it needs the context that carries
    // the language.
    f.draw = [&](gui::Ui& ui, TransportOutput) {
        line = clock_observation_text(ui.ctx(), ClockObservation{120.0, 2.5, false});
    };
    f.frame();
    EXPECT_EQ(line, "120.00000 BPM · Paused · 2.5 quarter notes");
}

// ---- Toolbar ----

TEST(TransportToolbar, TheChooseButtonFollowsTheWidthAndTheToggleItsPhase) {
    // The widths sit on both sides of each limit: 1320 hides the button and 1319 shows its long
    // form, 780 keeps the long form and 779 takes the short one.
    const struct {
        float width;
        std::optional<bool> choose;  // none: not shown; else short form
    } cases[] = {{1440.0f, std::nullopt}, {1320.0f, std::nullopt}, {1319.0f, false}, {780.0f, false}, {779.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ViewFixture f;
        f.width = c.width;
        service::PlaybackSnapshot snapshot;
        // Set just when the toolbar calls choose_sound, so an empty value afterwards means the
        // button was left out.
        std::optional<bool> choose;
        ToolbarContent content{.sound_header = [](gui::Ui& ui) { gui::label(ui, "Filter bank"); },
                               .choose_sound = [&](gui::Ui&, bool short_form) { choose = short_form; }};
        f.draw = [&](gui::Ui& ui, TransportOutput out) { transport_toolbar(ui, snapshot, content, out); };
        f.frame();
        EXPECT_EQ(choose, c.choose);
        EXPECT_NE(f.elements.find("transport-toolbar"), nullptr);
    }
    ViewFixture f;
    service::PlaybackSnapshot snapshot;
    // The content is empty here, so the toolbar also has to work without a header or a choose
    // callback.
    f.draw = [&](gui::Ui& ui, TransportOutput out) { transport_toolbar(ui, snapshot, {}, out); };
    f.frame();
    EXPECT_EQ(audio_toggle_phase(snapshot), AudioToggle::Stopped);
    EXPECT_EQ(f.node_name("audio-toggle"), "Start audio");
    f.click("audio-toggle");
    EXPECT_EQ(f.take(), (Actions{a::StartAudio{}}));
    snapshot.audio_opening = true;
    f.frame();
    EXPECT_EQ(audio_toggle_phase(snapshot), AudioToggle::Pending);
    EXPECT_EQ(f.node_name("audio-toggle"), "Stop audio");
    f.click("audio-toggle");
    // While a start is pending the button already offers to stop, so the user can call off an
    // opening that takes long.
    EXPECT_EQ(f.take(), (Actions{a::StopAudio{}}));
    snapshot.audio_opening = false;
    snapshot.audio_running = true;
    EXPECT_EQ(audio_toggle_phase(snapshot), AudioToggle::Running);
}

TEST(TransportToolbar, TheHoverListsStatusFiguresAndTheBufferFlooredAtZero) {
    service::PlaybackSnapshot s;
    s.status_text = "Audio running";
    EXPECT_EQ(output_buffer_line(s), std::nullopt);
    s.output_stats = service::OutputStats{};
    // The first two counters are frames written and played: 960 - 480 = 480 frames, which is 10.0
    // ms at the snapshot's 48000 Hz. The third is the missed count.
    s.output_stats->counters = {960, 480, 0, 0, 0, 0};
    EXPECT_EQ(output_buffer_line(s), "Output buffer 10.0 ms · missed 0 frames");
    // Here the difference would be 480 - 960, below zero. The line shows 0.0 ms instead of a
    // negative or wrapped number.
    s.output_stats->counters = {480, 960, 7, 0, 0, 0};
    EXPECT_EQ(output_buffer_line(s), "Output buffer 0.0 ms · missed 7 frames");

    ViewFixture f;
    std::vector<std::string> lines;
    f.draw = [&](gui::Ui& ui, TransportOutput) { lines = audio_toggle_hover(ui.ctx(), s); };
    f.frame();
    // The output counters are already set, yet the hover holds one line, because the figures wait
    // for running audio.
    EXPECT_EQ(lines, std::vector<std::string>{"Audio running"});
    s.audio_running = true;
    s.active_voices = 3;
    s.engine_figures = service::EngineFigures{120, 340, false};
    f.frame();
    // An assertion rather than an expectation, since the lines below are read by index.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Audio running");
    EXPECT_EQ(lines[1],
              "Keep audio running while editing modules, connections and output effects. Changes apply automatically.");
    EXPECT_EQ(lines[2], "48000 Hz · 3 / 8 voices");
    EXPECT_EQ(lines[3], "Render block 120 / 340 µs");
    EXPECT_EQ(lines[4], "Output buffer 0.0 ms · missed 7 frames");
}

TEST(TransportToolbar, TheEditorsToolbarTakesTheWindowShortcuts) {
    testing::HeadlessApp app;
    AppState state = app.state();
    FrameView view;
    ViewFixture f;
    f.draw = [&](gui::Ui& ui, TransportOutput out) { transport_toolbar(ui, view, state, {}, out); };
    f.frame();
    // The shortcut is taken by the toolbar's draw call, without focus on a widget. Saving comes
    // out as an action for the caller to apply.
    f.frame({Harness::key(gui::Key::S, gui::Modifiers::ctrl_key())});
    EXPECT_EQ(f.take(), (Actions{a::SaveSound{}}));
    f.frame({Harness::key(gui::Key::Comma, gui::Modifiers::ctrl_key())});
    // This shortcut changes the window state during the draw itself, as the test applies no
    // action.
    EXPECT_TRUE(state.windows.settings_open);
}

// ---- Piano ----

TEST(PianoDock, TheRangeLettersAndNamesFollowTheShift) {
    // One step of the shift moves the range by an octave, so 2 steps take C2 to C4. The span of
    // five octaves stays the same.
    EXPECT_EQ(octave_range_text(0), "C2–C7");
    EXPECT_EQ(octave_range_text(2), "C4–C9");
    EXPECT_EQ(octave_range_text(-2), "C0–C5");
    // At shift 0 the letters run from key 60 to key 84. Keys 59 and 85 lie just outside and have
    // none.
    EXPECT_EQ(computer_key_letter(60, piano_base_key(0)), "Z");
    EXPECT_EQ(computer_key_letter(84, piano_base_key(0)), "I");
    EXPECT_EQ(computer_key_letter(85, piano_base_key(0)), "");
    EXPECT_EQ(computer_key_letter(59, piano_base_key(0)), "");
    // At shift 1 the letters start 12 keys higher, so Z moves from 60 to 72 and key 60 loses its
    // letter.
    EXPECT_EQ(computer_key_letter(72, piano_base_key(1)), "Z");
    EXPECT_EQ(computer_key_letter(60, piano_base_key(1)), "");
    // The octave number is the key divided by 12, less one: 60 gives 4 and 0 gives -1. Key 61, a
    // black key, has no label.
    EXPECT_EQ(note_name_label(60), "C4");
    EXPECT_EQ(note_name_label(0), "C-1");
    EXPECT_EQ(note_name_label(61), "");
    // The first key is 36 at shift 0 and moves by 12 per step: 36 - 24 = 12 and 36 + 24 = 60.
    EXPECT_EQ(piano_first_key(-2), 12);
    EXPECT_EQ(piano_first_key(2), 60);
}

// The centre of a white key's lower part at shift 0 (36 white keys across).
gui::Pos2 white_key_centre(const gui::Rect& keys, int white_index) {
    // Five octaves with seven white keys plus the closing C make 36. The point lies 12 above the
    // lower edge, where the black keys do not reach.
    const float w = keys.width() / 36.0f;
    return {keys.min.x + (static_cast<float>(white_index) + 0.5f) * w, keys.max.y - 12.0f};
}

TEST(PianoDock, PointerKeysPlayInOrderAndAShiftReleasesTheHeldKeyFirst) {
    ViewFixture f;
    PianoDockState piano;
    f.draw = [&](gui::Ui& ui, TransportOutput out) { piano_dock(ui, piano, out); };
    f.frame();
    ASSERT_NE(f.elements.find("piano-keyboard"), nullptr);
    // Copied by value, so the rectangle stays usable after later frames clear the element list.
    const gui::Rect keys = f.element("piano-keys").rect;
    // E4 (64): the 17th white key from C2.
    const gui::Pos2 e4 = white_key_centre(keys, 16);
    // C4 is 14 white keys above C2 and E4 two more, which gives index 16. The further frame with
    // the key still held must not post the press again.
    f.frame({Harness::move(e4), Harness::press(e4)});
    f.frame();
    EXPECT_EQ(f.take(), (Actions{a::PianoKey{64, true}}));
    EXPECT_EQ(piano.pointer_key, 64);
    // Gliding to F4 releases E4 and then presses F4.
    const gui::Pos2 f4 = white_key_centre(keys, 17);
    f.frame({Harness::move(f4)});
    EXPECT_EQ(f.take(), (Actions{a::PianoKey{64, false}, a::PianoKey{65, true}}));
    f.frame({Harness::release(f4)});
    f.frame();
    EXPECT_EQ(f.take(), (Actions{a::PianoKey{65, false}}));
    EXPECT_EQ(piano.pointer_key, std::nullopt);

    // At shift 1 the same place plays an octave higher.
    f.click("piano-octave-up");
    EXPECT_EQ(piano.octave_shift, 1);
    // Drops what the octave button's click may have posted, so the next check sees the key alone.
    f.take();
    f.click_at(e4);
    // The same pixel gave 64 at shift 0 and gives 64 + 12 = 76 now.
    EXPECT_EQ(f.take(), (Actions{a::PianoKey{76, true}, a::PianoKey{76, false}}));
}

TEST(PianoDock, TheShiftStopsAtBothEndsAndReleasesAHeldKeyOnlyWhenItChanges) {
    for (const std::int8_t end : {std::int8_t{2}, std::int8_t{-2}}) {
        SCOPED_TRACE(int{end});
        ViewFixture f;
        PianoDockState piano;
        piano.octave_shift = end;
        f.draw = [&](gui::Ui& ui, TransportOutput out) { piano_dock(ui, piano, out); };
        f.frame();
        // Asks for a step beyond the limit. The shift must stay where it is, and no key action may
        // be posted.
        f.click(end > 0 ? "piano-octave-up" : "piano-octave-down");
        EXPECT_EQ(piano.octave_shift, end);
        EXPECT_TRUE(f.take().empty());
        // The other button still works.
        f.click(end > 0 ? "piano-octave-down" : "piano-octave-up");
        EXPECT_EQ(piano.octave_shift, end > 0 ? 1 : -1);
    }
    // The shift the "[" and "]" keys make while the pointer holds a key.
    PianoDockState piano;
    piano.octave_shift = 2;
    // The held key is set directly, so shift_octave can be checked without pointer events.
    piano.pointer_key = 70;
    Actions actions;
    // The shift is already at its upper limit, so nothing changes and the held key must keep
    // sounding.
    shift_octave(piano, 1, actions);
    EXPECT_EQ(piano.pointer_key, 70);
    EXPECT_TRUE(actions.empty());
    shift_octave(piano, -1, actions);
    EXPECT_EQ(piano.octave_shift, 1);
    EXPECT_EQ(piano.pointer_key, std::nullopt);
    // The release names key 70, the one that was pressed. Releasing by the shifted range would
    // leave the old note hanging.
    EXPECT_EQ(actions, (Actions{a::PianoKey{70, false}}));

    // An out-of-range shift is clamped by the dock's frame.
    ViewFixture f;
    // Set past the limit by hand, as a loaded or mistaken value might be. One drawn frame brings 5
    // back to 2.
    piano.octave_shift = 5;
    f.draw = [&](gui::Ui& ui, TransportOutput out) { piano_dock(ui, piano, out); };
    f.frame();
    EXPECT_EQ(piano.octave_shift, 2);
}

// The toolbar (running audio, a header) over the dock (three keys held), as
// drawn every frame: once the galleys and the held looks settle, a frame
// allocates nothing, and it still records the same elements.
TEST(PianoDock, ASettledFrameWithTheToolbarAllocatesNothing) {
    ViewFixture f;
    service::PlaybackSnapshot snapshot;
    snapshot.audio_running = true;
    PianoDockState piano;
    piano.computer_keys = {60, 64, 67};
    ToolbarContent content;
    content.sound_header = [](gui::Ui& ui) { gui::label(ui, "Filter bank"); };
    std::uint64_t allocations = 0;
    f.draw = [&](gui::Ui& ui, TransportOutput out) {
        // The heap count is taken around the two view calls and on this thread, so allocations by
        // the harness or the fixture outside them are not included.
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        // Clearing keeps the vector's capacity, so emptying it here does not itself cause a new
        // allocation in the next frame.
        f.actions.clear();
        transport_toolbar(ui, snapshot, content, out);
        piano_dock(ui, piano, out);
        allocations += orrin::testing::thread_heap_counts().allocations - before;
    };
    for (int i = 0; i < 4; ++i) f.frame();  // the held keys' motion and the galleys settle
    const std::size_t recorded = f.elements.size();
    // Forgets the settling frames, which may allocate, so the sum covers the ten frames that
    // follow.
    allocations = 0;
    for (int i = 0; i < 10; ++i) f.frame();
    EXPECT_EQ(allocations, 0u);
    // An equal element count guards against a frame that allocates nothing because it draws
    // nothing.
    EXPECT_EQ(f.elements.size(), recorded);
    EXPECT_NE(f.elements.find("transport-toolbar"), nullptr);
    EXPECT_NE(f.elements.find("piano-octave-down"), nullptr);
}

// ---- MIDI ----

struct MidiFixture : ViewFixture {
    service::PlaybackSnapshot snapshot;
    service::MidiInputStatus status;
    MidiWindowState midi;
    bool open = true;
    // The draw function holds this object's address, so a MidiFixture must stay where it was made
    // and not be copied or moved.
    MidiFixture() {
        draw = [this](gui::Ui& ui, TransportOutput o) { midi_input_window(ui, snapshot, status, midi, open, o); };
    }
    // Runs two frames, so that the checks read a layout that had a frame to settle.
    void settle() {
        frame();
        frame();
    }
};

TEST(MidiWindow, RunningAudioLocksOnlyTheRoutingGroup) {
    MidiFixture f;
    f.snapshot.audio_running = true;
    // Mode 2 is the MPE split, chosen so that the lower and upper fields looked up below are
    // drawn.
    f.midi.mode = 2;
    f.settle();
    for (const char* id : {"midi-mode:0", "midi-mode:1", "midi-mode:2", "midi-lower", "midi-upper", "midi-apply"}) {
        EXPECT_FALSE(f.enabled(id)) << id;
    }
    // Ports can still be listed and picked while audio runs, since the lock covers the routing
    // controls alone.
    EXPECT_TRUE(f.enabled("midi-refresh"));
    EXPECT_TRUE(f.enabled("midi-port"));
    f.click("midi-refresh");
    EXPECT_EQ(f.take(), (Actions{a::MidiPortRequest{service::midi_request::Refresh{}}}));
}

TEST(MidiWindow, TheEditedRoutingIsCheckedBeforeItCanApply) {
    const struct {
        std::uint8_t lower, upper;
        bool accepted;
    } cases[] = {{8, 7, false}, {15, 0, true}, {0, 15, true}, {0, 0, true}, {7, 7, true}, {15, 15, false}};
    // MPE gives each zone in use a master channel of its own out of 16. One zone can therefore
    // have 15 members, but two zones share 14: 7 + 7 fits, while 8 + 7 = 15 does not.
    for (const auto& c : cases) {
        // Converted to int because an 8-bit value would be streamed as a character.
        SCOPED_TRACE(::testing::Message() << int{c.lower} << "/" << int{c.upper});
        MidiFixture f;
        f.midi.mode = 2;
        f.midi.lower = c.lower;
        f.midi.upper = c.upper;
        f.settle();
        EXPECT_EQ(f.enabled("midi-apply"), c.accepted);
        const std::string refusal =
            "invalid MPE member counts: lower " + std::to_string(c.lower) + ", upper " + std::to_string(c.upper);
        EXPECT_EQ(f.shows(refusal), !c.accepted);
        // Clicked in the refused cases too, where the list must stay empty.
        f.click("midi-apply");
        if (c.accepted) {
            EXPECT_EQ(f.take(), (Actions{a::ApplyMidiRouting{{2, c.lower, c.upper}}}));
        } else {
            EXPECT_TRUE(f.take().empty());
        }
    }
    MidiFixture f;
    f.midi.mode = 1;
    // The window counts channels from 1 and the routing from 0, so 16 is applied as 15.
    f.midi.channel = 16;
    f.settle();
    f.click("midi-apply");
    EXPECT_EQ(f.take(), (Actions{a::ApplyMidiRouting{{1, 15, 0}}}));
    // A stored channel 0 stays 0 rather than wrapping.
    MidiWindowState zero;
    zero.mode = 1;
    // Taking one away from an unsigned 8-bit 0 would give 255, which is no channel.
    zero.channel = 0;
    EXPECT_EQ(edited_midi_routing(zero), (service::MidiRouting{1, 0, 0}));
}

TEST(MidiWindow, TheAppliedRoutingReadsInItsDebugForm) {
    EXPECT_EQ(midi_routing_text({0, 0, 0}), "Disabled");
    EXPECT_EQ(midi_routing_text({1, 0, 0}), "Channel(0)");
    EXPECT_EQ(midi_routing_text({2, 15, 0}), "Mpe { lower: 15, upper: 0 }");
    MidiFixture f;
    // The applied line shows the routing's own zero-based number, so the last channel reads 15
    // here and not 16.
    f.status.routing = {1, 15, 0};
    f.settle();
    EXPECT_TRUE(f.shows("Applied: Channel(15)"));
}

TEST(MidiWindow, ConnectNeedsEveryConditionAndDisconnectAConnection) {
    // The byte 0xff cannot occur in valid UTF-8. Port names come from other programs, so the
    // window has to take such a name as it is.
    const service::MidiPortInfo port{"128:0", "Keys \xff port"};
    // The first row meets the conditions, and each later row breaks one of them, so a failure
    // points to a single condition.
    const struct {
        const char* what;
        bool running, replay;
        std::uint8_t routing;
        bool listed;
        const char* selected;
        bool enabled;
    } cases[] = {
        {"all hold", true, false, 1, true, "128:0", true},
        {"audio stopped", false, false, 1, true, "128:0", false},
        {"replay", true, true, 1, true, "128:0", false},
        {"routing disabled", true, false, 0, true, "128:0", false},
        {"no ports", true, false, 1, false, "128:0", false},
        {"vanished selection", true, false, 1, true, "128:1", false},
        {"prefix only", true, false, 1, true, "128", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MidiFixture f;
        f.snapshot.audio_running = c.running;
        f.snapshot.performance_replay = c.replay;
        f.status.routing = {c.routing, 0, 0};
        if (c.listed) f.status.ports = {port};
        f.midi.selected_port = c.selected;
        f.settle();
        EXPECT_EQ(f.enabled("midi-connect"), c.enabled);
        EXPECT_FALSE(f.enabled("midi-disconnect"));
        // The selection must equal the whole identifier. "128" is a prefix of "128:0" and still
        // counts as no selection, so the prompt to choose a port is shown.
        const bool selection_listed = c.listed && std::string_view{c.selected} == port.id;
        EXPECT_EQ(f.shows(std::string{"Choose a MIDI port"}), !selection_listed);
        f.click("midi-connect");
        if (c.enabled) {
            EXPECT_EQ(f.take(), (Actions{a::MidiPortRequest{service::midi_request::Connect{"128:0"}}}));
        } else {
            EXPECT_TRUE(f.take().empty());
        }
        // No case sets a connected port, so a line claiming a connection would be wrong even where
        // Connect is enabled.
        for (const gui::AccessNode& n : f.out->platform.accessibility) EXPECT_FALSE(n.name.starts_with("Connected: "));
    }
    // Audio is left stopped in this fixture, and Disconnect is still enabled: a connected port is
    // enough for it.
    MidiFixture f;
    f.status.connected_port = port;
    // Held in microseconds and shown in milliseconds, so 1234 reads as 1.234 ms.
    f.status.delivery_delay_us = 1234;
    f.status.releasing = true;
    f.status.status_text = "MIDI connected to 128:0";
    f.settle();
    EXPECT_TRUE(f.enabled("midi-disconnect"));
    EXPECT_TRUE(f.shows("Connected: Keys \xff port"));
    EXPECT_TRUE(f.shows("MIDI scheduling delay: 1.234 ms"));
    EXPECT_TRUE(f.shows("Releasing previous input before reconnection"));
    EXPECT_TRUE(f.shows("MIDI connected to 128:0"));
    f.click("midi-disconnect");
    EXPECT_EQ(f.take(), (Actions{a::MidiPortRequest{service::midi_request::Disconnect{}}}));
}

TEST(MidiWindow, PortEntriesAreNamedByTheirIdentifierAndChoosingOneSelectsIt) {
    MidiFixture f;
    // Identifiers may hold further colons or be empty. The element name is a fixed prefix plus the
    // whole identifier, so the empty one gives "midi-port:".
    f.status.ports = {{"14:0", "Midi Through"}, {"128:0:x", "Ports with : in them"}, {"", "Unnamed"}};
    f.settle();
    f.click("midi-port");
    // Gives the opened list a further frame before its entries are looked up.
    f.frame();
    ASSERT_NE(f.elements.find("midi-port:14:0"), nullptr);
    ASSERT_NE(f.elements.find("midi-port:"), nullptr);
    f.click("midi-port:128:0:x");
    EXPECT_EQ(f.midi.selected_port, "128:0:x");
    f.frame();
    // The chooser now shows the port's name, although the state stores its identifier.
    EXPECT_TRUE(f.shows("Ports with : in them"));
}

TEST(MidiWindow, TheModeIdsAreTheSameInChinese) {
    MidiFixture f;
    // The labels change with the language but the element names must not, since lookups by name
    // depend on them.
    f.language = kit::Language::ChineseSimplified;
    f.settle();
    for (const char* id : {"midi-mode:0", "midi-mode:1", "midi-mode:2"}) EXPECT_NE(f.elements.find(id), nullptr) << id;
    f.click("midi-mode:1");
    EXPECT_EQ(f.midi.mode, 1);
    f.frame();
    // The channel field belongs to mode 1, so finding it shows that the click changed the window
    // and not just the number.
    EXPECT_NE(f.elements.find("midi-channel"), nullptr);
}

// ---- The real session ----

// The toolbar and the MIDI window over a real session: its engine worker on
// ALSA's null PCM and the system's sequencer (absent on CI).
TEST(TransportSessionConcurrent, OnAlsasNullPcmTheToggleShowsThePendingStartAndThenTheOutcome) {
    // Declared before the session and the worker, so the null device is in place while they exist
    // and is released after them.
    const service::testing::NullDefaultPcm null_pcm("orrin-vale-toolbar-alsa");
    auto [built, receivers] =
        service::PlaybackSession::build(std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits));
    // Shared because the app state and the worker both use the session, one to send requests and
    // the other to carry them out.
    auto session = std::make_shared<service::PlaybackSession>(std::move(built));
    service::LiveOutputOptions options;
    options.worker.realtime = std::make_shared<service::testing::NoRealtime>();
    service::EngineWorker worker(session->shared_handle(), std::move(receivers),
                                 service::native_worker_services(service::native_live_opener(options)));
    AppState state = app_state_with_engine(EngineService::over(session));

    ViewFixture f;
    // A copy, so the toolbar keeps showing the old state until the test takes a new snapshot.
    service::PlaybackSnapshot snapshot = session->snapshot();
    f.draw = [&](gui::Ui& ui, TransportOutput out) { transport_toolbar(ui, snapshot, {}, out); };
    f.frame();
    ASSERT_EQ(f.node_name("audio-toggle"), "Start audio");
    f.click("audio-toggle");
    Actions recorded = f.take();
    ASSERT_EQ(recorded, (Actions{a::StartAudio{}}));
    apply_action(state, std::move(recorded[0]), f.h.ctx());
    snapshot = session->snapshot();
    // The worker has not stepped yet, so the pending phase comes from the request itself. The
    // button can change at once instead of waiting for the device.
    EXPECT_EQ(audio_toggle_phase(snapshot), AudioToggle::Pending);
    f.frame();
    EXPECT_EQ(f.node_name("audio-toggle"), "Stop audio");

    // The null PCM takes samples without a playback clock, so the watch ends
    // the audio; the toolbar shows each state the session publishes.
    worker.step();
    bool ran = false;
    // Stops when the audio ends, or after 5000 passes with a 2 ms pause, about ten seconds, so a
    // stuck worker fails the test instead of hanging it.
    for (int i = 0; i < 5000 && worker.live(); ++i) {
        snapshot = session->snapshot();
        // Remembered once seen, because the running phase is over by the time the loop ends.
        ran = ran || audio_toggle_phase(snapshot) == AudioToggle::Running;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        worker.step();
    }
    EXPECT_FALSE(worker.live());
    EXPECT_TRUE(ran);
    snapshot = session->snapshot();
    EXPECT_EQ(audio_toggle_phase(snapshot), AudioToggle::Stopped);
    EXPECT_EQ(snapshot.status_text, "audio output device is consuming samples without a playback clock");
    f.frame();
    EXPECT_EQ(f.node_name("audio-toggle"), "Start audio");
    const std::vector<std::string> hover = audio_toggle_hover(f.h.ctx(), snapshot);
    ASSERT_FALSE(hover.empty());
    // The reason for the stop leads the hover text, so the user can read it on the button after
    // the audio has ended.
    EXPECT_EQ(hover.front(), snapshot.status_text);

    // The toolbar checks above have run by now. With a sequencer the refresh would not be refused,
    // so just the rest is skipped.
    if (std::filesystem::exists("/dev/snd/seq")) {
        GTEST_SKIP() << "/dev/snd/seq exists; the refusal without a sequencer is not seen here";
    }
    // Without a sequencer a refresh leaves the engine's status text, shown as is.
    MidiWindowState midi;
    bool open = true;
    service::MidiInputStatus status;
    f.draw = [&](gui::Ui& ui, TransportOutput out) { midi_input_window(ui, snapshot, status, midi, open, out); };
    f.frame();
    f.click("midi-refresh");
    recorded = f.take();
    ASSERT_EQ(recorded, (Actions{a::MidiPortRequest{service::midi_request::Refresh{}}}));
    apply_action(state, std::move(recorded[0]), f.h.ctx());
    // The worker handles the posted refresh in this step. Reading the status before it would give
    // the old text.
    worker.step();
    status = session->shared().midi_status.copy();
    ASSERT_FALSE(status.status_text.empty());
    EXPECT_TRUE(status.ports.empty());
    f.frame();
    f.frame();
    EXPECT_TRUE(f.shows(status.status_text)) << status.status_text;
}

// Where the system has a sequencer, a second client's port is listed under its
// "client:port" identifier and Connect asks for it.
TEST(TransportSessionConcurrent, ASecondSequencerClientsPortIsListedAndConnectAsksForIt) {
    // Checked before opening, so a machine without a sequencer reports a skip rather than a
    // failure.
    if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer here: /dev/snd/seq is missing";
    snd_seq_t* source = nullptr;
    ASSERT_GE(snd_seq_open(&source, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    snd_seq_set_client_name(source, "orrin-vale toolbar test keys");
    // The read and subscribe capabilities let other clients connect to this port as a source,
    // which an input port in the list has to allow.
    const int port = snd_seq_create_simple_port(source, "keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);
    // The system assigns the client number, so the identifier is built at run time and cannot be
    // fixed in the test.
    const std::string id = std::to_string(snd_seq_client_id(source)) + ":" + std::to_string(port);

    // A device whose callbacks nobody runs keeps the audio up for the test.
    service::LiveOutputOptions options;
    options.worker.host = std::make_shared<service::testing::FakeHost>(48000);
    options.worker.realtime = std::make_shared<service::testing::NoRealtime>();
    auto [built, receivers] =
        service::PlaybackSession::build(std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits));
    auto session = std::make_shared<service::PlaybackSession>(std::move(built));
    *session->shared().midi_routing.lock() = service::MidiRouting{1, 0, 0};
    service::EngineWorker worker(session->shared_handle(), std::move(receivers), service::native_services(options));
    AppState state = app_state_with_engine(EngineService::over(session));
    ViewFixture f;
    apply_action(state, a::StartAudio{}, f.h.ctx());
    worker.step();
    // Connect needs running audio, so the test stops here if the start did not succeed.
    ASSERT_TRUE(worker.live()) << session->snapshot().status_text;
    apply_action(state, a::MidiPortRequest{service::midi_request::Refresh{}}, f.h.ctx());
    service::MidiInputStatus status;
    // Looks for the port up to 500 times with a 2 ms pause, about one second, since the list is
    // filled by the worker's steps and not by the request.
    for (int i = 0; i < 500 && listed_port(status, id) == nullptr; ++i) {
        worker.step();
        status = session->shared().midi_status.copy();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(listed_port(status, id), nullptr) << status.status_text;

    // Taken after the worker went live, so the window sees running audio.
    service::PlaybackSnapshot snapshot = session->snapshot();
    MidiWindowState midi;
    bool open = true;
    f.draw = [&](gui::Ui& ui, TransportOutput out) { midi_input_window(ui, snapshot, status, midi, open, out); };
    f.frame();
    f.frame();
    f.click("midi-port");
    ASSERT_NE(f.elements.find("midi-port:" + id), nullptr);
    f.click("midi-port:" + id);
    EXPECT_EQ(midi.selected_port, id);
    // The conditions of the table test are met here by a real session: live audio, a channel
    // routing, no replay, and a listed port that is selected.
    EXPECT_TRUE(f.enabled("midi-connect"));
    // Clears what opening and choosing may have posted, so the last check sees the Connect action
    // alone.
    f.take();
    f.click("midi-connect");
    EXPECT_EQ(f.take(), (Actions{a::MidiPortRequest{service::midi_request::Connect{id}}}));

    // Kept until the checks are done, because the port must exist while it is listed. It is
    // deleted before its client handle is closed.
    snd_seq_delete_simple_port(source, port);
    snd_seq_close(source);
}

}  // namespace
}  // namespace orrin::vale::app
