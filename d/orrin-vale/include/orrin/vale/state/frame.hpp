// The actions of one displayed frame. The GUI may lay a frame out in several
// passes and drop all but the last; the actions every pass records are
// gathered here, each once, and handed over once, on a pass the GUI keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/service/playback/session/session.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/vale/state/action.hpp"

namespace orrin::vale::app {

// What the frame update hands the menus, panels and views: copies of the
// engine's records and of the frame's input, taken once per logical frame so
// the UI reads them without locks.
struct FrameView {
    std::string status_text;
    std::string engine_text;  // "" while audio is stopped
    service::PlaybackSnapshot snapshot;
    // The live signals' observation and the MIDI input state.
    service::SessionObservation observation;
    service::MidiInputStatus midi;
    std::vector<ulvar::gui::Event> events;  // key presses, releases and focus changes
    bool close_guard = false;
    bool pending_open = false;
    bool session_active = false;
    bool preview_running = false;  // a preview export job exists
};

class LogicalFrame {
public:
    // Starts a pass; a new logical frame begins on the frame's first pass or
    // when no view was committed. Returns whether one began.
    bool begin_pass(const ulvar::gui::Context& ctx);
    // Dropped after the take of this logical frame, and when an equal action
    // is pending.
    void push_action(AppAction action);
    // Moves each recorded action in and leaves `recorded` empty with its storage.
    void push_actions(std::vector<AppAction>& recorded);
    // An empty list for a pass to record its actions into before
    // `push_actions`, with the storage of the lists before.
    std::vector<AppAction>& recording() noexcept;
    // The pending actions, once per logical frame and never on a pass the GUI
    // will drop (null then): gesture-merged commits get `stamp` as their merge
    // key, then a stable sort by priority. The list is the frame's, kept for
    // its storage until the next take.
    std::vector<AppAction>* take_actions(const ulvar::gui::Context& ctx, std::uint64_t stamp);

    std::optional<FrameView>& committed_view() noexcept { return committed_view_; }
    const std::vector<AppAction>& pending() const noexcept { return pending_; }
    std::uint64_t logical_frames() const noexcept { return logical_frames_; }
    std::uint64_t passes() const noexcept { return passes_; }
    std::uint64_t takes() const noexcept { return takes_; }
    std::uint64_t total_taken() const noexcept { return total_taken_; }
    bool taken() const noexcept { return taken_; }

private:
    std::optional<FrameView> committed_view_;
    std::vector<AppAction> pending_;
    std::vector<AppAction> recorded_;
    std::vector<AppAction> taken_list_;
    std::uint64_t logical_frames_ = 0;
    std::uint64_t passes_ = 0;
    std::uint64_t takes_ = 0;
    std::uint64_t total_taken_ = 0;
    bool taken_ = false;
};

}  // namespace orrin::vale::app
