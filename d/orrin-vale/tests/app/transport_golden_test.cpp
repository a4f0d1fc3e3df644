// The transport toolbar wide and compact, the docked piano with two held keys
// and the MIDI window refusing its MPE split, in the dark and the light theme,
// drawn by the reference renderer against golden PNGs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../workbench/golden_capture.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;

struct Recorded {
    std::vector<AppAction> actions;
    workbench::NamedElementList elements;
    TransportOutput out() { return {actions, elements}; }
};

std::string checked(const std::string& name, bool dark, gui::Vec2 size, FunctionRef<void(gui::Ui&)> body) {
    return gui::testing::check_reference(
        vale::testing::themed_drawing(name, orrin::testing::build_path(ORRIN_VALE_APP_GOLDENS), size, dark, 4, body));
}

TEST(TransportGolden, ToolbarPianoAndMidiWindowInBothThemes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ToolbarContent content{
            .sound_header = [](gui::Ui& ui) { gui::label(ui, "Filter bank"); },
            .unsaved = true,
            .choose_sound = [](gui::Ui& ui,
                               bool short_form) { gui::button(ui, short_form ? "Sound" : "Choose sound"); }};
        {
            // Wide, with audio running: no choose button, the green dot.
            Recorded r;
            service::PlaybackSnapshot running;
            running.audio_running = true;
            const auto body = [&](gui::Ui& ui) { transport_toolbar(ui, running, content, r.out()); };
            EXPECT_EQ(checked("transport_toolbar_wide", dark, {1440.0f, 48.0f}, body), "");
        }
        {
            // Compact, with a start pending: the choose button and the amber dot.
            Recorded r;
            service::PlaybackSnapshot pending;
            pending.audio_opening = true;
            const auto body = [&](gui::Ui& ui) { transport_toolbar(ui, pending, content, r.out()); };
            EXPECT_EQ(checked("transport_toolbar_compact", dark, {1000.0f, 48.0f}, body), "");
        }
        {
            Recorded r;
            PianoDockState piano;
            piano.computer_keys = {60, 64};
            const auto body = [&](gui::Ui& ui) { piano_dock(ui, piano, r.out()); };
            EXPECT_EQ(checked("piano_dock_held", dark, {1200.0f, 120.0f}, body), "");
        }
        {
            Recorded r;
            service::PlaybackSnapshot snapshot;
            service::MidiInputStatus status;
            MidiWindowState midi;
            midi.mode = 2;
            midi.lower = 8;
            midi.upper = 7;
            bool open = true;
            const auto body = [&](gui::Ui& ui) { midi_input_window(ui, snapshot, status, midi, open, r.out()); };
            EXPECT_EQ(checked("midi_window_mpe_refused", dark, {560.0f, 620.0f}, body), "");
        }
    }
}

}  // namespace
}  // namespace orrin::vale::app
