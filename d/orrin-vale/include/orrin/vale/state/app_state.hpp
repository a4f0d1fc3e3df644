// The standalone application's state: the one object the window shell owns
// for the life of the window. Every frame builds the UI from it and applies
// the actions the UI recorded to it; nothing else changes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/service/performance/jobs.hpp"
#include "orrin/service/performance/library_jobs.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/performance/tasks.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/service/signals/history.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/variation/generation/candidates.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/ulvar/shell/file_dialog.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/state/automation_editor_state.hpp"
#include "orrin/vale/state/frame.hpp"
#include "orrin/vale/state/performance.hpp"
#include "orrin/vale/state/preferences.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"
#include "orrin/vale/state/sound_view_state.hpp"
#include "orrin/vale/state/variation_form.hpp"
#include "orrin/vale/state/window_states.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/mseg_editor/editor.hpp"
#include "orrin/vale/workbench/panels/voice_performance.hpp"
#include "orrin/vale/workbench/sequencer_editor/grid.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kStartStatus = "Start audio to play and edit your sound live.";
inline constexpr std::uint64_t kHistoryDepth = 64;
inline constexpr std::uint64_t kHistoryBudget = 134'217'728;
inline constexpr std::uint8_t kStartSound = 4;  // "Filter bank"

// What the editor was asked to open by its command line; taken once.
namespace startup {
struct OpenSound {
    std::string path;
    std::optional<std::string> library;
    friend bool operator==(const OpenSound&, const OpenSound&) = default;
};
struct OpenPerformance {
    std::string path;
    friend bool operator==(const OpenPerformance&, const OpenPerformance&) = default;
};
}  // namespace startup
using StartupRequest = std::variant<std::monostate, startup::OpenSound, startup::OpenPerformance>;

// The GUI context that the engine's and the jobs' wake-ups repaint. Their
// listener lives as long as the engine, longer than any window, so it reaches
// a context only through this record, which the state clears when it goes.
class RepaintTarget {
public:
    void set(ulvar::gui::Context* ctx) noexcept {
        const std::lock_guard lock(mutex_);
        ctx_ = ctx;
    }
    void repaint() const {
        const std::lock_guard lock(mutex_);
        if (ctx_ != nullptr) ctx_->request_repaint();
    }
    // True the first time only: the listener takes its callback once.
    bool take_listener() noexcept { return !listening_.exchange(true); }

private:
    mutable std::mutex mutex_;
    ulvar::gui::Context* ctx_ = nullptr;
    std::atomic<bool> listening_{false};
};

// An already started engine: its session, the background job starter and the
// allocation history every design of the session is compiled against. States
// built over one service share all three.
struct EngineService {
    std::shared_ptr<service::PlaybackSession> session;
    std::shared_ptr<service::JobStarter> job_starter;
    sound_design::AllocationHistoryHandle history;
    std::shared_ptr<RepaintTarget> repaint = std::make_shared<RepaintTarget>();

    // Over a session already running (or headless).
    static EngineService over(std::shared_ptr<service::PlaybackSession> session);
};

// Pending text and number edits of the fields, keyed by the field's id; a
// generation bump tells every open field its half-typed text is gone.
struct PendingFieldEdits {
    std::unordered_map<std::uint64_t, std::string> texts;
    std::unordered_map<std::uint64_t, double> numbers;
    std::uint64_t generation = 0;
};

// The states of the side panels and the sound editor; their issues add the
// members they read.
struct PanelStates {
    PendingFieldEdits editor;
    // The sequencer editor's preview, staged values and baseline.
    workbench::SequencerEditorState sequencer;
    // The envelope editor's selected segment, drag and baseline.
    workbench::MsegEditorState mseg;
    // The library window's metadata form and the variations window's inputs.
    SoundMetadataForm sound_metadata;
    VariationForm variations;
    // The playback controls: the clock window, the docked piano, the MIDI window.
    ClockWindowState clock;
    PianoDockState piano;
    MidiWindowState midi;
    // The live signals window and the history of the frames it plots.
    views::LiveSignalsState live_signals;
    service::SignalHistory signal_history;
    views::SignalsObservation signals_view;  // refilled each frame, its storage kept
    // The sound browser rail's search text and category.
    SoundRailState rail;
    // The voice & performance window's voice envelope and performance sections.
    workbench::VoicePerformancePanels voice_performance;
    // The tuning and source banks windows.
    views::TuningWindowState tuning;
    views::SourcesWindowState sources;
    // The sound view's selection and the states of the panels it hosts.
    SoundViewPanels sound_view;
};

// A restored variation recipe: the bound transaction that may regenerate its
// batch and the variation form as it stood after the restore.
struct VariationReplay {
    sound_design::BoundTransaction bound;
    VariationFormSnapshot form;
};

struct ToolWindows {
    bool settings_open = false;
    bool about_open = false;
    bool document_open = false;
    // The tool windows the Design, Perform and View menus show.
    bool connections_open = false;
    bool sources_open = false;
    bool tuning_open = false;
    bool modulations_open = false;
    bool variations_open = false;
    bool voice_performance_open = false;
    bool clock_open = false;
    bool performances_open = false;
    bool midi_open = false;
    bool signals_open = false;
};

// Clears the engine's repaint target when the state goes: the window's
// context is destroyed after the state it shows.
class RepaintLink {
public:
    explicit RepaintLink(std::shared_ptr<RepaintTarget> target) : target_(std::move(target)) {}
    RepaintLink(RepaintLink&&) noexcept = default;
    RepaintLink& operator=(RepaintLink&&) noexcept = default;
    ~RepaintLink() {
        if (target_) target_->set(nullptr);
    }

private:
    std::shared_ptr<RepaintTarget> target_;
};

struct AppState {
    AppState(EngineService service, sound_design::EditSession session)
        : engine(std::move(service)), edit(std::move(session)), repaint_link(engine.repaint) {}

    // Engine.
    EngineService engine;
    // The computer keyboard's octave and held notes are the docked piano's:
    // panels.piano.octave_shift and panels.piano.computer_keys.
    // Design.
    sound_design::EditSession edit;
    // The module selected in the workbench, checked against the design by the content pass.
    std::optional<std::uint32_t> selected_module;
    std::string document_text;
    std::uint64_t gesture_counter = 0;
    // The sound header's rename key: advanced when its name field loses focus.
    std::uint64_t rename_counter = 0;
    // Advanced whenever the design is replaced, so that panels rebuild what
    // they derived from the previous one.
    std::uint64_t design_refreshes = 0;
    // Performance: the open performance and its one task slot.
    service::PerformanceState performance;
    // A request that waits until the performance is saved or discarded.
    std::optional<PendingPerformanceTransition> pending_performance;
    // The automation editor's curve, quantum and tempo drafts.
    views::AutomationEditorState automation;
    // The "Performances" window and its "Keep your performance" request.
    views::PerformancesWindowFlags performances_window;
    // Jobs: the running preview export.
    std::optional<service::JobHandle<std::string>> preview_job;
    // The design edit or source import being prepared: one at a time.
    std::optional<service::JobHandle<service::PreparationOutcome>> background_job;
    // The kind of the job in `background_job` ("design", "library", ...).
    std::string_view background_job_kind;
    // The metadata a queued capture or metadata save writes.
    std::optional<sound_design::Metadata> queued_metadata;
    // The digest of the current design a queued capture saves: once it is in
    // the library, that design counts as saved.
    std::optional<synth::Digest> queued_capture;
    // Library: the open sound library's folder, identity and listing.
    infra::LibraryHandle library;
    // Variations: the generated batch, a restored recipe's replay, and the
    // form snapshots the completions compare with.
    std::optional<sound_design::VariationBatch> variation_batch;
    std::optional<VariationReplay> variation_replay;
    std::optional<VariationFormSnapshot> expected_generation_form;
    std::optional<VariationFormSnapshot> expected_restore_form;
    // Files.
    StartupRequest startup;
    std::optional<startup::OpenSound> pending_open;
    // The file the design is bound to (none for a new sound).
    service::SoundFileState sound_file;
    // The desktop's file dialogs; tests put scripted answers in their place.
    std::shared_ptr<ulvar::shell::FileDialogs> file_dialogs = std::make_shared<ulvar::shell::PortalFileDialogs>();
    // Window.
    ToolWindows windows;
    std::uint32_t preview_rate = 48000;
    bool close_guard = false;
    bool closing = false;
    // Status.
    std::string status{kStartStatus};
    // The audio start this application asked for and has not seen running
    // yet: the session's start generation, and whether it records.
    struct AudioStart {
        std::uint64_t generation = 0;
        bool recording = false;
    };
    std::optional<AudioStart> audio_start;
    // Preferences.
    ulvar::kit::ThemeOptions theme_options{true, false, ulvar::kit::Appearance::Dark, ulvar::kit::Accent::Teal};
    ulvar::kit::Language language = ulvar::kit::Language::English;
    // What the last read or write of the stored preferences found.
    LoadedPreferences loaded_preferences;
    SettingsOutcome settings_outcome = SettingsOutcome::InAgreement;
    // Mirrors `loaded_preferences.replace`, the one flag the save reads.
    bool replace_unreadable = false;
    // Forms.
    PendingFieldEdits fields;
    PanelStates panels;
    // Frame.
    LogicalFrame frame;
    std::uint64_t frame_count = 0;
    workbench::NamedElementList elements;
    // Set by the frame update when the shell should close the window.
    bool close_window = false;
    // What the central area shows and records until the sound editor's layout
    // lands there; tests record their actions through it.
    std::function<void(ulvar::gui::Ui&, std::vector<AppAction>&)> central_content;

    RepaintLink repaint_link;

    service::PlaybackSession& session() const { return *engine.session; }
    PreferenceFields preference_fields() {
        return {theme_options, language, loaded_preferences, settings_outcome, status};
    }
};

// A playback session of its own over the application's synthesis budget.
AppState app_state_default();
AppState app_state_with_engine(EngineService engine);
// Stops the process when the start sound does not open (it always compiles).
AppState app_state_new(EngineService engine);

// The current design as the engine takes it.
service::DesignPublication design_publication(const sound_design::EditSession& edit);
service::DesignPublication document_publication(const sound_design::SoundDocument& document);

// Empties both tables of pending field edits (the application's and the
// editor's), releasing their storage, and bumps both generations.
void clear_pending_edits(AppState& state);

// Appearance in the low 32 bits, language byte in the high 32; applied to the
// context on every call, also when nothing changed.
std::uint64_t appearance_and_language(const AppState& state);
void apply_appearance_and_language(ulvar::gui::Context& ctx, std::uint64_t packed);

// At start-up, unless the library has a folder: creates the folder (with its
// parents, owner-only) and opens and lists it as the library. Silent.
void set_default_library_folder(AppState& state, const std::filesystem::path& folder);

// One note command to the engine, velocity 0.8; false when the command
// channel was full (the engine then releases every note, and so do we).
bool send_note(AppState& state, std::uint64_t voice, std::uint8_t note, bool released);

// The factory sound's display name; "" outside 0..=27.
std::string_view factory_sound_name(std::uint8_t index);

// Applies one action (consumed).
void apply_action(AppState& state, AppAction action, ulvar::gui::Context& ctx);

}  // namespace orrin::vale::app
