/*
 * Runs one pass of the application window. The first pass of a frame collects session events and
 * finished jobs and then fills the committed view; later passes draw from that same view. Drawing
 * does not carry out most requests itself but records them as actions, which are applied after the
 * layout once the frame state hands them back. The saved key events are handled after the actions,
 * so keys meet the state the actions left. Much of the work reports through state.status, where a
 * later message replaces an earlier one.
 */
#include "orrin/vale/frame/frame_update.hpp"
#include "orrin/vale/views/library/library_window.hpp"
#include "orrin/vale/views/panels/sources/window.hpp"
#include "orrin/vale/views/panels/tuning/window.hpp"
#include "orrin/vale/views/variations/variations_window.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/window_frame.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/performance.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/state/variations.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/ui/chrome.hpp"
#include "orrin/vale/views/automation/editing/window.hpp"
#include "orrin/vale/views/panels/performances/panel.hpp"
#include "orrin/vale/views/panels/preferences/preference_sheets.hpp"
#include "orrin/vale/views/panels/sound/sound_view.hpp"
#include "orrin/vale/views/toolbar/title_bar.hpp"
#include "orrin/vale/views/toolbar/transport.hpp"
#include "orrin/vale/workbench/panels/macro_strip.hpp"
#include "orrin/vale/workbench/titlebar.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;

namespace {

const gui::Id kStatusBarId = gui::id_of("orrin-vale-statusbar");
constexpr std::string_view kPlayHint =
    "Play from the computer keyboard: Z S X D C V … for the lower octave, Q 2 W 3 E … for the upper; "
    "[ and ] change the octave.";
constexpr std::int8_t kLowestOctave = kPianoLowestShift;
constexpr std::int8_t kHighestOctave = kPianoHighestShift;

// Actions of these two kinds do not by themselves ask for another repaint after they are applied;
// see the wake flag in frame_update.
bool observation_only(const AppAction& action) {
    return std::holds_alternative<actions::SetObservationTarget>(action) ||
           std::holds_alternative<actions::UpdateObservedStatus>(action);
}

// Takes at most one event per call. It holds either an error text or a recorded project; a project
// that cannot be adopted is reported with the same wording as an error from the session.
void take_session_event(AppState& state) {
    auto event = state.session().take_event();
    if (!event) return;
    if (const auto* error = std::get_if<std::string>(&*event)) {
        state.status = "Recording could not be saved: " + *error;
        return;
    }
    const auto& project = std::get<std::shared_ptr<const synth::PerformanceProject>>(*event);
    if (auto adopted = service::adopt_recorded_performance(state.performance, *project); !adopted) {
        state.status = "Recording could not be saved: " + adopted.error();
        return;
    }
    state.status = "Recording finished; save the performance to keep it";
}

// The status a finished performance task leaves; none while nothing finished.
struct TaskStatus {
    // Refers to the caller's optional, so the text outlives the temporary visitor. An optional
    // left empty tells the caller to keep the status already shown.
    std::optional<std::string>& status;
    void operator()(const service::task_event::Opened& e) { status = "Opened performance " + e.path; }
    void operator()(const service::task_event::Saved& e) { status = "Saved performance " + e.path; }
    void operator()(const service::task_event::WavExported& e) { status = "Exported performance " + e.path; }
    void operator()(const service::task_event::ProjectExported& e) {
        status = "Exported compiled performance " + e.path;
    }
    // An edit that did not advance the performance is reported as unchanged, without its label.
    void operator()(const service::task_event::AppliedLocally& e) {
        status = e.advanced ? e.label + " applied" : std::string("Performance unchanged");
    }
    void operator()(const service::task_event::Confirmed& e) {
        status = e.label + " applied; buffered audio plays first";
    }
    void operator()(const service::task_event::Message& e) { status = e.text; }
    void operator()(const service::task_event::Nothing&) {}
};

// An applied edit ends the curve draft it came from; a failure is also the
// editor's notice.
void reload_automation_editor(AppState& state, const service::PerformanceTaskEvent& event) {
    if (std::holds_alternative<service::task_event::AppliedLocally>(event) ||
        std::holds_alternative<service::task_event::Confirmed>(event)) {
        views::reload_after_document_change(state.automation, service::performance_view(state.performance));
    } else if (const auto* failed = std::get_if<service::task_event::Message>(&event)) {
        state.automation.error = failed->text;
    }
}

// Runs before the view is filled, so a status set here shows in the same frame. The steps go in
// order, and a finished export can replace the message of a performance task.
void take_job_results(AppState& state) {
    // 7. The performance task slot.
    std::optional<std::string> status;
    const service::PerformanceTaskEvent event = service::poll_performance_task(state.performance, state.session());
    std::visit(TaskStatus{status}, event);
    if (status) state.status = std::move(*status);
    reload_automation_editor(state, event);
    // 8. The pending performance transition, once nothing holds it back.
    run_ready_performance_transition(state);
    // 9. The background job: design preparation, source import, library
    // operation or variation generation.
    apply_variation_replay(state);
    // 10. The preview export.
    if (state.preview_job && state.preview_job->is_finished()) {
        // join is reached only for a job that reports itself finished. The reset then drops the
        // job that was moved from, and preview_running in the view turns false.
        auto written = std::move(*state.preview_job).join();
        state.preview_job.reset();
        state.status = written ? "Exported " + *written : std::move(written.error());
    }
}

// Lets go of the notes held by the computer keyboard. The set is emptied before anything is sent,
// and the first send that returns false ends the loop.
void release_held(AppState& state) {
    const std::set<std::uint8_t> held = std::exchange(state.panels.piano.computer_keys, {});
    for (const std::uint8_t note : held) {
        if (!send_note(state, note, note, true)) break;
    }
}

// Decides whether a key event may start a note or change the octave. Open dialogs, pending
// questions, key repeats, modifier chords and a focused widget all rule it out. It is false for a
// release as well, so the release path in handle_key must not depend on it.
bool playable(const AppState& state, const FrameView& view, const gui::Context& ctx, const gui::event::KeyEvent& key) {
    const ToolWindows& w = state.windows;
    if (w.settings_open || w.about_open || w.document_open) return false;
    if (state.panels.sound_metadata.save_modal_open) return false;
    if (view.close_guard || view.pending_open) return false;
    if (!key.pressed || key.repeat) return false;
    if (key.modifiers.alt || key.modifiers.ctrl || key.modifiers.command || key.modifiers.mac_cmd) return false;
    return !ctx.focused().has_value();
}

// Does nothing while audio runs or is opening, so a chord pressed in one frame asks for a single
// start.
void start_audio_for_note(AppState& state, const service::PlaybackSnapshot& snapshot) {
    if (snapshot.audio_running || snapshot.audio_opening) return;
    state.session().start_audio(design_publication(state.edit), state.edit.revision(), false);
}

// Handles one key: brackets move the octave, keys of the piano table play or release a note, and
// other keys are ignored. Presses obey playable; releases skip it, so a note still ends when a
// dialog has opened while its key was down.
void handle_key(AppState& state, FrameView& view, const gui::Context& ctx, const gui::event::KeyEvent& key) {
    // Audio that is opening while live input is off is treated as stopping, and new presses are
    // dropped until that is over.
    const bool stopping = view.snapshot.audio_opening && !state.session().shared().live_input.load();
    const bool play = playable(state, view, ctx, key);
    if (key.key == gui::Key::OpenBracket || key.key == gui::Key::CloseBracket) {
        if (!play || stopping) return;
        const int step = key.key == gui::Key::OpenBracket ? -1 : 1;
        const auto octave = static_cast<std::int8_t>(
            std::clamp(state.panels.piano.octave_shift + step, int{kLowestOctave}, int{kHighestOctave}));
        // At either end of the range the clamp gives back the same octave, and held notes go on
        // sounding.
        if (octave == state.panels.piano.octave_shift) return;
        // The held notes were computed with the old octave, so they are released before the shift
        // changes.
        release_held(state);
        state.panels.piano.octave_shift = octave;
        return;
    }
    const auto table_note = piano_key_note(key.key);
    if (!table_note) return;
    // The octave moves the table note by 12 per step and the result is clamped to the MIDI range:
    // with a shift of 1, the Z key's 60 becomes 72.
    const auto note = static_cast<std::uint8_t>(std::clamp(12 * state.panels.piano.octave_shift + *table_note, 0, 127));
    if (key.pressed) {
        if (!play || stopping) return;
        start_audio_for_note(state, view.snapshot);
        // Starting makes the next press of this frame see audio starting.
        view.snapshot.audio_opening = view.snapshot.audio_opening || !view.snapshot.audio_running;
        // A note already in the set is not sent again; this matters when the clamp maps two keys
        // to the same note.
        if (state.panels.piano.computer_keys.insert(note).second) send_note(state, note, note, false);
        return;
    }
    // A release lets go of the note at the current octave and at octave 0
    // (the octave may have changed while the key was held).
    for (const std::uint8_t held : std::array{note, *table_note}) {
        // Only a note still in the set gets a release. With no octave shift both candidates are
        // equal, and the second erase finds nothing.
        if (state.panels.piano.computer_keys.erase(held) > 0) send_note(state, held, held, true);
    }
}

// Plays the key and focus events that install_view saved, in the order they arrived. They are
// moved out of the view first because handle_key changes the view during the loop. The view ends
// up with an empty list, so another call in the same frame would not play them twice.
void handle_keyboard(AppState& state, FrameView& view, const gui::Context& ctx) {
    std::vector<gui::Event> events = std::move(view.events);
    view.events.clear();
    for (const gui::Event& event : events) {
        if (const auto* focus = std::get_if<gui::event::WindowFocused>(&event)) {
            // Key releases may not reach a window without focus, so losing it silences all notes
            // and forgets the held keys. Gaining focus needs no action.
            if (!focus->focused) {
                state.session().send_command(synth::command::Note{0, synth::note_command::AllNotesOff{}});
                state.panels.piano.computer_keys.clear();
            }
            continue;
        }
        if (const auto* key = std::get_if<gui::event::KeyEvent>(&event)) handle_key(state, view, ctx, *key);
    }
    // Keep the storage for the next frame.
    events.clear();
    view.events = std::move(events);
}

// A start this frame's actions or keys asked for is watched until audio runs.
void watch_audio_start(AppState& state, std::uint64_t generation_before) {
    // The generation is compared with the one read before the actions ran. An unchanged number
    // means there was no new start or stop, and an earlier watch goes on.
    const service::SessionShared& shared = state.session().shared();
    const std::uint64_t generation = shared.start_generation.load();
    if (generation == generation_before) return;
    // Any new generation ends the earlier watch, even when no new one follows.
    state.audio_start.reset();
    if (!shared.live_input.load()) return;  // a stop or a performance replay
    // Whether this start is for a recording is noted now, because the failure message depends on
    // it and is written later.
    state.audio_start = AppState::AudioStart{generation, state.session().state().recording.has_value()};
}

// A watched start that ended without audio (the device could not be opened)
// leaves the session's reason in the status line, where a failed click is
// reported; a stop or another start since ends the watch silently.
void take_audio_start_failure(AppState& state, const service::PlaybackSnapshot& snapshot) {
    // While audio is still opening the outcome is unknown, so the watch is kept for a later frame.
    if (!state.audio_start || snapshot.audio_opening) return;
    // The exchange ends the watch as soon as there is an outcome, so a failure is reported at most
    // once.
    const AppState::AudioStart start = *std::exchange(state.audio_start, std::nullopt);
    if (snapshot.audio_running || state.session().shared().start_generation.load() != start.generation) return;
    // The text of a plain stopped snapshot gives no reason for a failure, so the status line is
    // left alone.
    if (snapshot.status_text == service::PlaybackSnapshot::stopped().status_text) return;
    state.status = (start.recording ? "Recording could not start: " : "Audio could not start: ") + snapshot.status_text;
}

bool pointer_pressed(const gui::Context& ctx) {
    return ctx.input([](const gui::InputState& input) {
        return std::ranges::any_of(input.events, [](const gui::Event& e) {
            const auto* press = std::get_if<gui::event::PointerButtonEvent>(&e);
            return press != nullptr && press->pressed;
        });
    });
}

// Copies what the layout needs into the view, so all passes of a frame draw the same values. A
// status set by an action later in the pass therefore shows only when the view is next filled.
void install_view(AppState& state, gui::Context& ctx, FrameView& view) {
    view.snapshot = state.session().state();
    view.observation = state.session().observe();
    view.midi = state.session().observe_state();
    view.status_text = state.status;
    engine_text_into(view.engine_text, ctx, view.snapshot);
    view.close_guard = state.close_guard;
    view.pending_open = state.pending_open.has_value();
    view.session_active = state.session().is_active();
    view.preview_running = state.preview_job.has_value();
    view.events.clear();
    ctx.input([&](const gui::InputState& input) {
        for (const gui::Event& e : input.events) {
            // Only key and focus events are saved. They stay in one list because their order
            // matters: a focus loss between two presses silences the first but not the second.
            if (std::holds_alternative<gui::event::KeyEvent>(e) ||
                std::holds_alternative<gui::event::WindowFocused>(e)) {
                view.events.push_back(e);
            }
        }
    });
}

}  // namespace

std::optional<std::uint8_t> piano_key_note(gui::Key key) {
    using K = gui::Key;
    static constexpr std::array<K, 25> kKeys{K::Z,    K::S, K::X,    K::D, K::C,    K::V, K::G,    K::B, K::H,
                                             K::N,    K::J, K::M,    K::Q, K::Num2, K::W, K::Num3, K::E, K::R,
                                             K::Num5, K::T, K::Num6, K::Y, K::Num7, K::U, K::I};
    const auto* found = std::ranges::find(kKeys, key);
    if (found == kKeys.end()) return std::nullopt;
    return static_cast<std::uint8_t>(60 + (found - kKeys.begin()));
}

// Writes into the caller's string so that its storage can be reused from frame to frame. The text
// is emptied while no audio runs, and status_bar takes an empty text to mean that there is no
// engine part to show.
void engine_text_into(std::string& out, gui::Context& ctx, const service::PlaybackSnapshot& snapshot) {
    if (!snapshot.audio_running) {
        out.clear();
        return;
    }
    const std::string voices = std::to_string(snapshot.active_voices);
    const std::string rate = std::to_string(snapshot.sample_rate);
    const ulvar::kit::MessageArg args[]{{"voices", voices}, {"rate", rate}};
    ulvar::kit::catalog_format::format_message_into(out, ui::app_text(ctx, kEngineText), args);
}

gui::InnerResponse<gui::Rect> status_bar(gui::Context& ctx, std::string_view status, std::string_view engine) {
    return gui::BottomPanel(kStatusBarId).show(ctx, [&](gui::Ui& ui) {
        ui::main_status_bar(ui, status, engine.empty() ? std::nullopt : std::optional<std::string_view>(engine));
        // The inner rectangle covers what was drawn in the bar; root_layout records it as the
        // message, apart from the rectangle of the whole panel.
        return ui.min_rect();
    });
}

namespace {
// The title bar across the top of the window: brand, menus, window buttons.
void title_bar(gui::Context& ctx, const FrameView& view, AppState& state, std::vector<AppAction>& actions) {
    // The menu context holds references and pointers into the state and the action list, so it is
    // built anew on each pass and used only during this call.
    const SoundMetadataForm& form = state.panels.sound_metadata;
    workbench::GraphPanelState& graph = state.panels.sound_view.graph;
    MenuContext menu{view,
                     state,
                     actions,
                     state.elements,
                     {form.dirty, form.selection.has_value(), form.selection_kind != 0},
                     &graph.canvas,
                     &graph.effects_focus};
    gui::Response brand;
    gui::Response panel;
    // window_titlebar is handed this function and supplies the bar's details. The brand and panel
    // responses are filled through pointers, so they can be recorded only after that call.
    const auto content = [&](gui::Ui& ui, const workbench::TitlebarContent& bar) {
        TitleBarInputs inputs{.custom_frame = bar.show_controls,
                              .labels = ulvar::kit::window_control_labels(ulvar::kit::active_kit_language(ctx)),
                              .menu = &menu,
                              .brand_response = &brand,
                              .close_requested = &bar.close};
        title_bar_drag_area(ui, inputs);
    };
    const bool close = workbench::window_titlebar(ctx, ulvar::kit::style_metrics(ctx), true, content, &panel);
    state.elements.record(workbench::kWindowTitlebarId, panel);
    state.elements.record("titlebar-brand", brand);
    // The close button only records a request. It takes the same route through the actions as a
    // close asked for by the window system.
    if (close) actions.emplace_back(actions::RequestClose{});
}
}  // namespace

// Draws the whole window for one pass. The title and status bars come before the central panel
// because that panel takes the space they leave. Element records are cleared first and then filled
// again while drawing, so they describe this pass only.
void root_layout(gui::Context& ctx, const FrameView& view, AppState& state, std::vector<AppAction>& actions) {
    state.elements.clear();
    title_bar(ctx, view, state, actions);
    // Whole-text lookup: a status the catalog does not hold shows as it is.
    const auto bar = status_bar(ctx, ui::app_text(ctx, view.status_text), view.engine_text);
    state.elements.record_rect("status-message", kStatusBarId, bar.inner);
    state.elements.record_rect("status-panel", kStatusBarId, bar.response.rect);
    gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
        // The workbench takes the whole rest of the window as one region.
        const gui::Response bench = workbench::bounded_viewport(ui, "workbench", ui.available_rect(), [&](gui::Ui& w) {
            gui::label(w, ui::app_text(ctx, kPlayHint));
            // When central_content is set, it replaces the sound view; the windows drawn below
            // appear either way.
            if (state.central_content) {
                state.central_content(w, actions);
            } else {
                app_sound_view(w, view, state, actions);
            }
        });
        state.elements.record("workbench", bench);
        preference_sheets(ctx, state, actions, true);
        // The Perform menu's clock window: tempo, position, pause and return to zero.
        tempo_clock_window(ui, view.snapshot, std::nullopt, state.panels.clock, state.windows.clock_open,
                           {actions, state.elements});
        // The Perform menu's MIDI window: routing, ports and the connection.
        midi_input_window(ui, view.snapshot, view.midi, state.panels.midi, state.windows.midi_open,
                          {actions, state.elements});
    });
    // The Perform menu's flag opens the performances window; its close button clears the window's own flag.
    if (std::exchange(state.windows.performances_open, false)) state.performances_window.window_open = true;
    // A transition waiting for the performance asks to keep it.
    state.performances_window.keep_request = state.pending_performance.has_value();
    // The tool windows of performances; the view is built only while one shows.
    if (state.automation.window_open || state.performances_window.window_open ||
        state.performances_window.keep_request) {
        // One performance view serves both calls below, so they show the same performance.
        const service::PerformanceView performance = service::performance_view(state.performance);
        views::automation_window_frame(ctx, state.automation, {view.snapshot, performance}, actions, state.elements);
        views::keep_performance_dialog(ctx, state.performances_window,
                                       {view.snapshot, performance, view.session_active}, state.automation, actions,
                                       state.elements);
    }
    // The library window, with the save-sound modal drawn first.
    variations_window(ctx, state, actions);
    user_sound_library_window(ctx, state, actions);
    // The tuning and source banks windows: the Design menu's flag opens one (as for the variations window), its
    // close button clears the window's own flag.
    const bool preparing = state.background_job.has_value() && state.background_job_kind == "design";
    // The exchange reads and clears the menu's request in one step. If the request stayed set, a
    // window closed by its own button would open again on the next pass.
    if (std::exchange(state.windows.tuning_open, false)) state.panels.tuning.open = true;
    views::tuning_window(ctx, state.edit, preparing, state.panels.tuning, {actions, state.elements});
    if (std::exchange(state.windows.sources_open, false)) state.panels.sources.open = true;
    views::sources_window(ctx, state.edit, preparing, state.panels.sources, {actions, state.elements});
    ulvar::kit::window_frame_interaction(ctx);
    ulvar::kit::paint_root_hairline(ctx);
}

// The order here matters. Results are collected before the view is filled, the view before the
// layout reads it, and the layout comes before its actions are applied. Only the block for the
// first pass is limited to once per frame; appearance, layout and the handover of actions run on
// each pass.
void frame_update(AppState& state, gui::Context& ctx, bool close_requested) {
    // 1. Preferences, on every pass.
    apply_appearance_and_language(ctx, appearance_and_language(state));
    // 2. A finished job or the engine wakes this context.
    state.engine.repaint->set(&ctx);
    // The wake callback is installed only when take_listener asks for it, not on each pass.
    if (state.engine.repaint->take_listener()) {
        state.session().shared().wake->install(repaint_wake_callback(state.engine.repaint));
    }

    const bool first_pass = state.frame.begin_pass(ctx);
    if (first_pass) {
        ++state.frame_count;
        // Counts frames with a pointer press, not presses: two in one frame raise it by one. The
        // number is handed to take_actions below.
        if (pointer_pressed(ctx)) ++state.gesture_counter;
        // 5. The start-up request, once.
        StartupRequest startup = std::exchange(state.startup, std::monostate{});
        // The exchange left an empty request behind, so later frames match neither branch.
        if (auto* open = std::get_if<startup::OpenSound>(&startup)) {
            request_open_sound(state, std::move(*open));
        } else if (auto* performance = std::get_if<startup::OpenPerformance>(&startup)) {
            // A returned text means that the file was refused, and it becomes the status.
            if (auto refused = open_performance_file(state, std::move(performance->path))) {
                state.status = std::move(*refused);
            }
        }
        take_session_event(state);
        take_job_results(state);
        // Uses a fresh snapshot, since the view still holds that of the previous frame.
        take_audio_start_failure(state, state.session().state());
        // A close request joins the actions and is dropped while closing is already under way.
        if (close_requested && !state.closing) state.frame.push_action(actions::RequestClose{});
        // 12. The frame's view.
        // The view of the last frame is refilled, so its storage is reused.
        if (!state.frame.committed_view()) state.frame.committed_view().emplace();
        // Comes last in the block, so the view includes the effects of the start-up request, the
        // session event and the finished jobs.
        install_view(state, ctx, *state.frame.committed_view());
    }
    // A later pass does not fill the view, so it depends on one from an earlier pass.
    check(state.frame.committed_view().has_value(), "logical-frame view installed");
    FrameView& view = *state.frame.committed_view();
    // Set before the layout, so widgets drawn in this pass read the value that matches the view.
    workbench::set_audio_live_flag(ctx, view.snapshot.audio_running);

    std::vector<AppAction>& recorded = state.frame.recording();
    root_layout(ctx, view, state, recorded);
    state.frame.push_actions(recorded);
    bool wake = false;
    // A null result means that the actions are not due in this pass; keyboard events then wait in
    // the view as well.
    if (std::vector<AppAction>* taken = state.frame.take_actions(ctx, state.gesture_counter)) {
        // Read before any action or key is handled, so that watch_audio_start can tell whether one
        // of them started or stopped audio.
        const std::uint64_t generation = state.session().shared().start_generation.load();
        for (AppAction& action : *taken) {
            // The action's kind is tested before the next line moves the action away. One action
            // that is more than an observation is enough to ask for a repaint.
            wake = wake || !observation_only(action);
            apply_action(state, std::move(action), ctx);
        }
        // apply_action receives the whole state, so the view is checked and fetched again before
        // the keys use it.
        check(state.frame.committed_view().has_value(), "committed logical-frame view");
        handle_keyboard(state, *state.frame.committed_view(), ctx);
        watch_audio_start(state, generation);
    }
    // The layout was drawn before the actions ran, so another pass is needed to show their
    // effects.
    if (wake) ctx.request_repaint();
}

}  // namespace orrin::vale::app
