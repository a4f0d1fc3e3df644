// The live signals window: it chooses up to eight module outputs of one
// module, or up to eight watched parameters, and shows what the engine (or a
// saved performance replayed as the source, or a plug-in host) observed of
// them: the latest values and a small plot of their recent history. It only
// chooses; the front end hands the returned slots to its engine and fills
// the observation record it reads every frame. Both front ends show it, so
// it knows no engine service: the records here are the window's own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"
#include "orrin/vale/workbench/signals/selection.hpp"

namespace orrin::vale::views {

using workbench::ProbeSlots;
using workbench::SignalSelection;
using workbench::WatchedParameter;

inline constexpr std::size_t kSignalHistoryFrames = 256;
inline constexpr std::string_view kNoSlotsText = "Select a module output or watch a parameter.";
inline constexpr std::string_view kStoppedText = "Audio is stopped. Start audio and play a note to observe it.";
inline constexpr std::string_view kHostStoppedText =
    "Host audio has not completed a block. Play a note in the host to observe it.";
inline constexpr std::string_view kSourceCompleteText = "Source is complete; restart replay to sample this selection.";
inline constexpr std::string_view kAwaitingBlockText = "Waiting for a completed source block.";
inline constexpr std::string_view kAwaitingSelectionText = "Waiting for this selection and design.";
inline constexpr std::string_view kHostUnavailableText = "Live signals are unavailable from this host.";
inline constexpr ulvar::gui::Color32 kPlotDotColor = workbench::kSignalDotColor;

// ---- What the window reads ----

enum class ObservationStatus : std::uint8_t {
    Stopped,
    Off,
    AwaitingDesign,
    AwaitingBlock,
    FrameReady,
    Refused,           // `text` is the refusal's own text
    HostUnavailable,   // `text` is the host's text, when it gave one
    AwaitingHostStop,  // only inside a plug-in host
};

struct SignalsStatus {
    ObservationStatus kind = ObservationStatus::Off;
    std::optional<std::string> text;
    friend bool operator==(const SignalsStatus&, const SignalsStatus&) = default;
};

// One slot's value; a watched parameter may carry its base and target.
struct SignalValue {
    double value = 0.0;
    bool binary64 = true;
    std::optional<double> base;
    std::optional<double> target;
    // The processor's binary32 adapter produced the tapped value: its
    // 1-based input number and the snapshot it took.
    std::optional<std::uint32_t> processor_input;
    std::optional<float> processor_snapshot;
    friend bool operator==(const SignalValue&, const SignalValue&) = default;
};

// One observed source block end of one voice.
struct SignalFrame {
    std::uint64_t position = 0;  // the source frame
    std::uint32_t sample_rate = 0;
    std::uint8_t oversampling = 1;  // 1, 2 or 4
    std::uint64_t generation = 0;
    std::uint8_t slot = 0;
    std::uint8_t note = 0;
    std::optional<std::uint64_t> note_id;
    std::uint64_t activation = 0;
    bool releasing = false;
    std::uint64_t dropped = 0;
    std::array<std::optional<SignalValue>, workbench::kMaxSignals> values{};
    friend bool operator==(const SignalFrame&, const SignalFrame&) = default;
};

// The observable modules of a design (or of a saved track), by identity.
struct SignalModule {
    std::uint32_t id = 0;
    synth::NodeKind kind{synth::NodeKindCode::Performance};
    friend bool operator==(const SignalModule&, const SignalModule&) = default;
};
struct SignalCatalog {
    std::uint64_t identity = 0;
    std::vector<SignalModule> modules;
    const SignalModule* find(std::uint32_t id) const noexcept;
    friend bool operator==(const SignalCatalog&, const SignalCatalog&) = default;
};
// The design's modules in design order.
SignalCatalog design_catalog(const synth::Patch& design, std::uint64_t identity);

struct ReplayProgress {
    std::uint64_t source_done = 0;
    std::uint64_t source_total = 0;
    std::uint64_t output_done = 0;
    std::uint64_t output_total = 0;
    std::uint64_t missing_output = 0;
    bool source_complete = false;
    friend bool operator==(const ReplayProgress&, const ReplayProgress&) = default;
};
struct SavedTrack {
    std::uint32_t voices = 0;
    std::optional<SignalCatalog> catalog;  // none: the instrument is not modular
    friend bool operator==(const SavedTrack&, const SavedTrack&) = default;
};
struct SavedSource {
    std::vector<SavedTrack> tracks;
    std::optional<ReplayProgress> progress;  // none while the source opens
    friend bool operator==(const SavedSource&, const SavedSource&) = default;
};

// What the front end observed for the window, copied each frame.
struct SignalsObservation {
    SignalsStatus status;
    // The slots and catalog the observation serves; none when unknown.
    std::optional<ProbeSlots> slots;
    std::optional<std::uint64_t> catalog;
    // The source: a frozen copy no longer matches once it changes.
    std::uint64_t source = 0;
    std::optional<SignalFrame> frame;  // the latest
    std::vector<SignalFrame> history;  // oldest first, at most 256
    std::optional<SavedSource> saved;
    friend bool operator==(const SignalsObservation&, const SignalsObservation&) = default;
};

// What the window draws every frame, kept so that a steady frame lays its
// texts and plots out in the storage of the frame before.
struct SignalsScratch {
    struct Slot {
        std::optional<synth::ProbeRow> named;  // the row `name` was written for
        std::string name;
        std::string value;
        std::string base_target;
    };
    // The catalog the names were written from; another one rewrites them.
    std::optional<std::uint64_t> catalog;
    std::string heading;
    std::string voice;
    std::array<Slot, workbench::kMaxSignals> slots;
    // The history as the signal plot reads it.
    std::vector<std::optional<workbench::SignalFrameView>> history;
    // The watched rows' endpoint names, each with the entry it was written for.
    std::array<std::pair<std::optional<WatchedParameter>, std::string>, workbench::kMaxSignals> watched;
};

// ---- The window's state ----

// A selection a plug-in host asks for, with the marker that tells a new one.
struct HostSelection {
    std::uint64_t marker = 0;
    std::uint8_t mode = SignalSelection::kModuleOutputs;
    std::uint32_t module = 0;
    std::vector<std::uint8_t> outputs;
    std::vector<WatchedParameter> watched;
    workbench::VoiceChoice voice;
    std::uint8_t track = 0;
};

struct LiveSignalsState {
    std::uint64_t design_identity = 0;
    std::optional<SignalsObservation> frozen;
    SignalSelection live;
    SignalSelection saved;
    std::string notice;
    bool open = false;
    bool user_changed = false;
    std::optional<std::uint64_t> host_marker;
    SignalsScratch scratch;
};

// The module context menu's entry: opens the window, drops the frozen copy,
// puts the parameter's name into the filter and toggles it in the live
// list (the refusal becomes the notice). True when the slots changed.
bool watch_parameter(LiveSignalsState& state, std::uint32_t node, synth::ParameterId parameter);
bool is_watched(const LiveSignalsState& state, std::uint32_t node, synth::ParameterId parameter) noexcept;

// The selected module's first min(8, outputs) ports.
std::vector<std::uint8_t> first_outputs(const synth::NodeKind& kind);
// Takes a host's selection over: track and voice; in watched mode its
// parameters, the first one's name as the filter; in outputs mode its module
// and ports. Entries the catalog does not have are dropped one by one, and at
// most eight of each are kept (the first eight).
void take_host_selection(SignalSelection& selection, const HostSelection& host, const SignalCatalog& catalog);
// Each frame: the shown module is the selected one if the catalog has it,
// else the first (then its first ports are selected); ports the kind lacks
// and watched parameters the catalog lacks are dropped.
void correct_selection(SignalSelection& selection, const SignalCatalog& catalog);

// ---- Texts ----

// "Slot {s} · note {k} · identity Some(NoteId({id}))" or "… identity None",
// then " · activation {a}".
std::string voice_source_label(std::uint8_t slot, std::uint8_t note, std::optional<std::uint64_t> note_id,
                               std::uint64_t activation);
// Into a kept text (replaced): "{rate} Hz · X1 · source frame {n} · generation {g}".
void frame_heading_into(std::string& out, const SignalFrame& frame);
// The source label, " · releasing" while releasing, " · dropped {d}".
void frame_voice_line_into(std::string& out, const SignalFrame& frame);
std::string_view status_text(const SignalsStatus& status);

// Which text (or the frame) the observation part of the window shows.
struct SignalsDisplay {
    // The observation whose frame is shown; null when a text is shown.
    const SignalsObservation* shown = nullptr;
    std::string text;
};
struct DisplayInputs {
    const std::optional<ProbeSlots>& slots;
    const SignalsObservation& observation;
    const SignalsObservation* frozen;
    std::optional<std::uint64_t> catalog;  // the catalog the selection refers to
    bool saved_complete = false;
    bool in_host = false;
};
SignalsDisplay live_signals_display(const DisplayInputs& in);

// ---- The window ----

struct LiveSignalsContext {
    const SignalsObservation& observation;
    const synth::Patch& design;
    const SignalCatalog& catalog;  // the design's
    std::optional<std::uint32_t> selected_module;
    ulvar::gui::Rect area;
    std::uint64_t design_identity = 0;
    bool saved_source = false;
    bool in_host = false;
    bool mpe_tracks = false;
    const HostSelection* host_selection = nullptr;
};

// The window's body below the selection: the control row, the notice and
// the observation, over the storage of the frame before.
void live_signals_status(ulvar::gui::Ui& ui, const DisplayInputs& in, const SignalCatalog& catalog,
                         SignalsScratch& scratch, workbench::NamedElementList& elements);
// The module drop-down over a catalog ("Module #{id}" / "Saved module").
void signals_module_catalog(ulvar::gui::Ui& ui, const SignalCatalog& catalog, SignalSelection& selection,
                            workbench::NamedElementList& elements);

// Draws the window while open and returns the slots to observe.
std::optional<ProbeSlots> live_signals_panel(ulvar::gui::Context& ctx, const LiveSignalsContext& context,
                                             LiveSignalsState& state, workbench::NamedElementList& elements);

}  // namespace orrin::vale::views
